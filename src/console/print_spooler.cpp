// The print spooler: the choice of destination, the UTF-8 form of a printout, and the CUPS client run
// directly (never through a shell) with fixed arguments.
#include "console/print_spooler.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "console/code_page_437.h"

extern char** environ;

namespace korvala {

namespace {

constexpr std::string_view DEFAULT_DESTINATION_PREFIX = "system default destination: ";

// An anonymous in-memory file: the child's standard input, or where its output is kept, so that no pipe
// can fill up or break while the program waits for the child.
class MemoryFile {
 public:
  MemoryFile() : fd_(::memfd_create("korvala-print", MFD_CLOEXEC)) {}
  ~MemoryFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  int fd() const { return fd_; }
  bool Write(std::string_view bytes) const {
    while (!bytes.empty()) {
      const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) return false;
      bytes.remove_prefix(static_cast<size_t>(written));
    }
    return ::lseek(fd_, 0, SEEK_SET) == 0;
  }
  std::string ReadAll() const {
    std::string bytes;
    if (::lseek(fd_, 0, SEEK_SET) != 0) return bytes;
    char buffer[4096];
    for (;;) {
      const ssize_t got = ::read(fd_, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return bytes;
      bytes.append(buffer, static_cast<size_t>(got));
    }
  }

 private:
  int fd_;
};

struct ClientRun {
  std::string failure;  // empty when the program ran and ended by itself
  int exitStatus = -1;
  std::string output;
  std::string errors;
};

// The environment of the program, with the C locale for the child when asked, so that its answers can be
// read whatever language the user has chosen.
std::vector<char*> ChildEnvironment(bool cLocale, std::string& localeSetting) {
  std::vector<char*> environment;
  for (char** variable = environ; variable != nullptr && *variable != nullptr; ++variable)
    if (!cLocale || std::strncmp(*variable, "LC_ALL=", 7) != 0) environment.push_back(*variable);
  if (cLocale) {
    localeSetting = "LC_ALL=C";
    environment.push_back(localeSetting.data());
  }
  environment.push_back(nullptr);
  return environment;
}

// Runs a program of the CUPS client, found on the search path as execvp finds it, with the input on its
// standard input; waits for it to end.
ClientRun RunClient(std::vector<std::string> arguments, std::string_view input, bool cLocale) {
  ClientRun run;
  const MemoryFile in;
  const MemoryFile out;
  const MemoryFile errors;
  if (in.fd() < 0 || out.fd() < 0 || errors.fd() < 0 || !in.Write(input)) {
    run.failure = std::string("no memory file for ") + arguments[0] + " (" + std::strerror(errno) + ")";
    return run;
  }
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::string localeSetting;
  std::vector<char*> environment = ChildEnvironment(cLocale, localeSetting);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in.fd(), STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out.fd(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, errors.fd(), STDERR_FILENO);
  // The child starts with no blocked signals and the default action for SIGPIPE, whatever the terminal
  // handling of this program has set.
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigset_t defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t child = -1;
  const int spawned = ::posix_spawnp(&child, argv[0], &actions, &attributes, argv.data(), environment.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) {
    run.failure = arguments[0] + " could not be run (" + std::strerror(spawned) + ")";
    return run;
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      run.failure = arguments[0] + " was lost (" + std::strerror(errno) + ")";
      return run;
    }
  }
  if (!WIFEXITED(status)) {
    run.failure = arguments[0] + " was stopped by signal " + std::to_string(WTERMSIG(status));
    return run;
  }
  run.exitStatus = WEXITSTATUS(status);
  run.output = out.ReadAll();
  run.errors = errors.ReadAll();
  return run;
}

void AppendUtf8(std::string& text, char32_t character) {
  const auto byte = [](char32_t bits) { return static_cast<char>(static_cast<unsigned char>(bits)); };
  if (character < 0x80) {
    text += byte(character);
  } else if (character < 0x800) {
    text += byte(0xC0 | (character >> 6));
    text += byte(0x80 | (character & 0x3F));
  } else {
    // Code page 437 has nothing beyond the Basic Multilingual Plane.
    text += byte(0xE0 | (character >> 12));
    text += byte(0x80 | ((character >> 6) & 0x3F));
    text += byte(0x80 | (character & 0x3F));
  }
}

// The first line of a text, without its line end.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

}  // namespace

PrintDestination ChoosePrintDestination(const std::optional<std::string>& defaultDestinationAnswer) {
  if (!defaultDestinationAnswer) return PrintDestination::File;
  const std::string line = FirstLine(*defaultDestinationAnswer);
  if (line.size() <= DEFAULT_DESTINATION_PREFIX.size() || !line.starts_with(DEFAULT_DESTINATION_PREFIX))
    return PrintDestination::File;
  return PrintDestination::Spooler;
}

std::optional<std::string> AskDefaultDestination() {
  const ClientRun run = RunClient({"lpstat", "-d"}, {}, true);
  if (!run.failure.empty() || run.exitStatus != 0) return std::nullopt;
  return run.output;
}

PrintDestination FindPrintDestination() { return ChoosePrintDestination(AskDefaultDestination()); }

std::string PrintJobText(std::string_view codePage437) {
  std::string text;
  text.reserve(codePage437.size() + codePage437.size() / 8);
  for (const char character : codePage437) {
    const auto byte = static_cast<unsigned char>(character);
    if (byte == '\r' || byte == '\n' || byte == '\f')
      text += character;
    else
      AppendUtf8(text, UnicodeOf(byte));
  }
  return text;
}

std::optional<std::string> SubmitPrintJob(std::string_view utf8Text) {
  // -s: no "request id" message; the format is named, so that a queue with a driver prints it as text.
  const ClientRun run = RunClient({"lp", "-s", "-o", "document-format=text/plain"}, utf8Text, false);
  if (!run.failure.empty()) return run.failure;
  if (run.exitStatus == 0) return std::nullopt;
  const std::string said = FirstLine(run.errors);
  return "lp refused the job (exit status " + std::to_string(run.exitStatus) + (said.empty() ? "" : ": " + said) +
         ")";
}

}  // namespace korvala
