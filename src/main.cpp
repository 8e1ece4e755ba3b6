// Builds the program state, opens the terminal and runs the main program.
#include <cstdio>

#include "app/main_program.h"
#include "app/program.h"
#include "console/terminal.h"

int main(int argc, char**) {
  if (argc > 1) {
    std::fputs("usage: korvala (it takes no arguments)\n", stderr);
    return 2;
  }
  korvala::Program program;
  int status = 0;
  std::string message;
  {
    korvala::Terminal terminal;
    program.console.AttachTerminal(&terminal);
    try {
      korvala::MainProgram(program);
    } catch (const korvala::ProgramEnd& end) {
      status = end.exitStatus;
      message = end.message;
    }
  }
  if (!message.empty()) std::fprintf(stderr, "%s\n", message.c_str());
  return status;
}
