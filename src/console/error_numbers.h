// The program's error numbers: the one table from system failures (errno) to them, and their names.
#pragma once

#include <string>
#include <string_view>

namespace korvala {

// The error numbers the error trap tells apart.
constexpr int ERROR_DEVICE_TIMEOUT = 24;
constexpr int ERROR_DEVICE_FAULT = 25;
constexpr int ERROR_OUT_OF_PAPER = 27;
constexpr int ERROR_FILE_NOT_FOUND = 53;
constexpr int ERROR_DISK_FULL = 61;
constexpr int ERROR_PAST_END_OF_FILE = 62;
constexpr int ERROR_BAD_FILE_NAME = 64;
constexpr int ERROR_TOO_MANY_FILES = 67;
constexpr int ERROR_DEVICE_UNAVAILABLE = 68;
constexpr int ERROR_PERMISSION_DENIED = 70;
constexpr int ERROR_DISK_NOT_READY = 71;
constexpr int ERROR_DISK_MEDIA = 72;
constexpr int ERROR_PATH_FILE_ACCESS = 75;
constexpr int ERROR_PATH_NOT_FOUND = 76;

// The file operation that failed: the same errno can mean different things on opening and later.
enum class FileStep { Opening, Writing, Reading, Closing };

// The error number for a failed file operation with this errno. Unknown failures count as a device
// input/output error (57), which the trap lets the user retry or abandon.
int ErrorNumberOf(int errnoValue, FileStep step);

// A short name of the error number ("disk full"); "unknown error" for numbers without one.
std::string_view ErrorName(int number);

// The text of "where" for a failed file operation: what was done, then the system's words for errno.
std::string FailurePlace(std::string_view doing, int errnoValue);

}  // namespace korvala
