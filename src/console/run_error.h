// RunError: a failure of the running program, carrying its error number and where it arose.
#pragma once

#include <stdexcept>
#include <string>

namespace korvala {

// Error numbers the program raises itself (the file layer maps system failures to the others).
constexpr int ERROR_NUMERIC_OVERFLOW = 6;
constexpr int ERROR_POSITION_OUT_OF_RANGE = 9;
constexpr int ERROR_DEVICE_IO = 57;

struct RunError : std::runtime_error {
  RunError(int errorNumber, std::string place)
      : std::runtime_error("error " + std::to_string(errorNumber) + " in " + place),
        number(errorNumber),
        where(std::move(place)) {}
  int number;
  std::string where;
};

// Thrown when the user gives up an operation with Esc: at a retry message, or while the program waits
// for the print system; the main menu catches it.
struct OperationAbandoned {};

}  // namespace korvala
