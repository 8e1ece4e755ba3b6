// Builds the program state, opens the terminal and runs the main program; says why it ended only after the
// terminal is restored.
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "app/main_program.h"
#include "console/terminal.h"
#include "program/program.h"

namespace {

constexpr const char* USAGE_TEXT =
    "Usage: korvala [-h | --help | -V | --version]\n"
    "Keeps a roster of players with ratings and divides them fairly: groups of\n"
    "nearly equal players, teams of nearly equal strength. A full-screen program\n"
    "for a terminal of at least 80 x 25.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "  -V, --version  show the version and exit\n"
    "\n"
    "The keys, the roster files and printing are described in \"man korvala\".\n";

// Prints the help or the version on standard output; a failed write (a full disk, a closed pipe) is
// reported, as a script that reads the text must not take it for complete.
int PrintAndEnd(std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    std::fputs("korvala: cannot write to standard output\n", stderr);
    return 1;
  }
  return 0;
}

// The two options every program answers, each with its short form; anything else is a usage error.
// Neither touches the terminal. The result is the exit status, or -1 to go on and start the program.
int HandleArguments(int argc, char** argv) {
  if (argc <= 1) return -1;
  const bool isHelp = std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0;
  const bool isVersion = std::strcmp(argv[1], "--version") == 0 || std::strcmp(argv[1], "-V") == 0;
  if (argc == 2 && isHelp) return PrintAndEnd(USAGE_TEXT);
  if (argc == 2 && isVersion) return PrintAndEnd(std::string(korvala::PROGRAM_TITLE) + "\n");
  const char* unexpected = isHelp || isVersion ? argv[2] : argv[1];
  std::fprintf(stderr, "korvala: unexpected argument \"%s\"\n%s", unexpected, USAGE_TEXT);
  return 2;
}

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

int main(int argc, char** argv) {
  if (const int status = HandleArguments(argc, argv); status >= 0) return status;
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
