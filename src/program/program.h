// The program-wide data: the console, the printer, the roster and the values the handlers share.
#pragma once

#include <string>

#include "console/console.h"
#include "console/printer.h"
#include "program/roster.h"

namespace korvala {

struct Program {
  Console console;
  Printer printer;
  Roster roster;
  bool isModified = false;  // the roster differs from what was last saved or loaded
  std::string entry;        // the text typed last at a name or file-name prompt
  bool hardCopy = false;    // the answer to the printed-copy question
  int printerLine = 0;      // lines printed on the current printer page
  int groupSize = 0;        // players in each group or team, as answered
  int groupNumber = 0;      // the group being shown
  int groupStart = 0;       // sorted players already placed in earlier groups
  int choice = 0;           // the main-menu choice, 1 to 9
};

// Thrown to end the program: by Exit program, and by the error trap's fatal branches. main restores the
// terminal, then writes the message (if any) to standard error and exits with the status.
struct ProgramEnd {
  int exitStatus = 0;
  std::string message;
};

}  // namespace korvala
