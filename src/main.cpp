// Builds the program state, opens the terminal and runs the main program; says why it ended only after the
// terminal is restored.
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "app/main_program.h"
#include "console/terminal.h"
#include "program/program.h"

namespace {

struct Ending {
  int status = 0;
  std::string message;
};

Ending Run(korvala::Program& program) {
  try {
    korvala::MainProgram(program);
  } catch (const korvala::ProgramEnd& end) {
    program.console.Refresh();  // the last screen (Exit program leaves it cleared) before the terminal goes
    return {end.exitStatus, end.message};
  } catch (const korvala::TerminalLost& lost) {
    return {1, lost.what()};
  } catch (const std::exception& exception) {
    return {1, std::string("korvala: stopped by an unexpected error: ") + exception.what()};
  } catch (...) {
    return {1, "korvala: stopped by an unexpected error of unknown type"};
  }
  return {};
}

}  // namespace

int main(int argc, char**) {
  if (argc > 1) {
    std::fputs("usage: korvala (it takes no arguments)\n", stderr);
    return 2;
  }
  korvala::Program program;
  std::unique_ptr<korvala::Terminal> terminal;
  try {
    terminal = std::make_unique<korvala::Terminal>();
  } catch (const korvala::TerminalUnavailable& unavailable) {
    std::fprintf(stderr, "%s\n", unavailable.what());
    return 1;
  }
  program.console.AttachTerminal(terminal.get());
  const Ending ending = Run(program);
  program.console.AttachTerminal(nullptr);
  terminal->Close();
  if (!ending.message.empty()) std::fprintf(stderr, "%s\n", ending.message.c_str());
  return ending.status;
}
