// The print spooler: the choice of destination, the UTF-8 form of a printout, and the CUPS client run
// directly (never through a shell) with fixed arguments.
#include "console/print_spooler.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "console/code_page_437.h"
#include "console/console.h"
#include "console/error_numbers.h"
#include "console/run_error.h"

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

// A child process of the CUPS client while it runs: its end can be waited for in poll (a pidfd) beside
// the keyboard. One that is still running when this goes (a deadline, Esc, a lost terminal) is killed and
// reaped, so that none is left behind.
class ClientProcess {
 public:
  // The system call itself: the C library's wrapper is newer than some of the systems the program runs on.
  explicit ClientProcess(pid_t pid) : pid_(pid), pidFd_(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))) {}
  ~ClientProcess() {
    if (pidFd_ >= 0) ::close(pidFd_);
    if (running_) {
      ::kill(pid_, SIGKILL);
      while (::waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
      }
    }
  }
  ClientProcess(const ClientProcess&) = delete;
  ClientProcess& operator=(const ClientProcess&) = delete;

  // Waits until the process has ended (Ready: Status and Lost tell how), the deadline passes or Esc is
  // typed. Without a pidfd (an old kernel) it looks every few milliseconds.
  WaitEnd AwaitEnd(Clock::time_point deadline, Console* keyboard) {
    for (;;) {
      if (!Running()) return WaitEnd::Ready;
      if (Clock::now() >= deadline) return WaitEnd::Deadline;
      const auto until = pidFd_ >= 0 ? deadline : std::min(deadline, Clock::now() + std::chrono::milliseconds(5));
      if (keyboard == nullptr) {
        AwaitDescriptor(pidFd_, POLLIN, until);
      } else if (keyboard->AwaitDescriptorOrEsc(pidFd_, POLLIN, until) == WaitEnd::Esc) {
        return WaitEnd::Esc;
      }
    }
  }
  int Status() const { return status_; }
  // The process could not be waited for (it is no child of ours any more).
  bool Lost() const { return lost_; }

 private:
  bool Running() {
    while (running_) {
      const pid_t done = ::waitpid(pid_, &status_, WNOHANG);
      if (done == 0) return true;
      if (done < 0 && errno == EINTR) continue;
      running_ = false;
      lost_ = done < 0;
    }
    return false;
  }
  pid_t pid_;
  int pidFd_;
  bool running_ = true;
  bool lost_ = false;
  int status_ = 0;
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

}  // namespace

// A program of the CUPS client that was started: its input, where its output is kept, and its process.
struct PendingPrintJob::Client {
  std::string program;
  MemoryFile in;
  MemoryFile out;
  MemoryFile errors;
  std::unique_ptr<ClientProcess> process;
};

PendingPrintJob::PendingPrintJob() = default;
PendingPrintJob::~PendingPrintJob() = default;
PendingPrintJob::PendingPrintJob(const PendingPrintJob&) {}
PendingPrintJob& PendingPrintJob::operator=(const PendingPrintJob& other) {
  if (this != &other) Drop();
  return *this;
}
PendingPrintJob::PendingPrintJob(PendingPrintJob&&) noexcept = default;
PendingPrintJob& PendingPrintJob::operator=(PendingPrintJob&&) noexcept = default;
void PendingPrintJob::Drop() { client_.reset(); }

namespace {

// Starts a program of the CUPS client, found on the search path as execvp finds it, with the input on its
// standard input. Gives it, or nothing with the reason in `failure`.
std::unique_ptr<PendingPrintJob::Client> StartClient(std::vector<std::string> arguments, std::string_view input,
                                                     bool cLocale, std::string& failure) {
  auto client = std::make_unique<PendingPrintJob::Client>();
  client->program = arguments[0];
  if (client->in.fd() < 0 || client->out.fd() < 0 || client->errors.fd() < 0 || !client->in.Write(input)) {
    failure = std::string("no memory file for ") + arguments[0] + " (" + std::strerror(errno) + ")";
    return nullptr;
  }
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::string localeSetting;
  std::vector<char*> environment = ChildEnvironment(cLocale, localeSetting);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, client->in.fd(), STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, client->out.fd(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, client->errors.fd(), STDERR_FILENO);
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
    failure = arguments[0] + " could not be run (" + std::strerror(spawned) + ")";
    return nullptr;
  }
  client->process = std::make_unique<ClientProcess>(child);
  return client;
}

// Waits for the started client to end, at most PRINT_SYSTEM_DEADLINE, watching the keyboard when given:
// Esc throws OperationAbandoned; at the deadline the caller decides (Deadline).
WaitEnd AwaitClient(PendingPrintJob::Client& client, Console* keyboard) {
  const WaitEnd end = client.process->AwaitEnd(Clock::now() + PRINT_SYSTEM_DEADLINE, keyboard);
  if (end == WaitEnd::Esc) throw OperationAbandoned{};
  return end;
}

RunError NoAnswerWithinDeadline(const std::string& program) {
  return RunError(ERROR_DEVICE_TIMEOUT,
                  program + " did not answer within " + std::to_string(PRINT_SYSTEM_DEADLINE.count()) + " seconds");
}

// How the client that has ended ended, and what it said.
ClientRun ResultOf(PendingPrintJob::Client& client) {
  ClientRun run;
  if (client.process->Lost()) {
    run.failure = client.program + " was lost (" + std::strerror(ECHILD) + ")";
    return run;
  }
  const int status = client.process->Status();
  if (!WIFEXITED(status)) {
    run.failure = client.program + " was stopped by signal " + std::to_string(WTERMSIG(status));
    return run;
  }
  run.exitStatus = WEXITSTATUS(status);
  run.output = client.out.ReadAll();
  run.errors = client.errors.ReadAll();
  return run;
}

// Runs a program of the CUPS client with the input and waits for it to end; at the deadline it is stopped.
ClientRun RunClient(std::vector<std::string> arguments, std::string_view input, bool cLocale, Console* keyboard) {
  std::string failure;
  const auto client = StartClient(std::move(arguments), input, cLocale, failure);
  if (!client) return ClientRun{failure, -1, "", ""};
  if (AwaitClient(*client, keyboard) == WaitEnd::Deadline) throw NoAnswerWithinDeadline(client->program);
  return ResultOf(*client);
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

std::optional<std::string> AskDefaultDestination(Console* keyboard) {
  const ClientRun run = RunClient({"lpstat", "-d"}, {}, true, keyboard);
  if (!run.failure.empty() || run.exitStatus != 0) return std::nullopt;
  return run.output;
}

PrintDestination FindPrintDestination(Console* keyboard) {
  return ChoosePrintDestination(AskDefaultDestination(keyboard));
}

std::string PrintJobText(std::string_view codePage437) { return Utf8Of(codePage437); }

std::optional<std::string> SubmitPrintJob(std::string_view utf8Text, const std::string& title, Console* keyboard,
                                          PendingPrintJob* pending) {
  std::unique_ptr<PendingPrintJob::Client> client;
  if (pending != nullptr && pending->client_ != nullptr) {
    // lp is still sending this job: its answer, not a second job, says whether it was taken.
    client = std::move(pending->client_);
  } else {
    // -s: no "request id" message; the format is named, so that a queue with a driver prints it as text.
    // The title names the job in the queue (and the file a PDF printer writes).
    std::vector<std::string> arguments = {"lp", "-s", "-o", "document-format=text/plain"};
    if (!title.empty()) arguments.insert(arguments.end(), {"-t", title});
    std::string failure;
    client = StartClient(std::move(arguments), utf8Text, false, failure);
    if (!client) return failure;
  }
  if (AwaitClient(*client, keyboard) == WaitEnd::Deadline) {
    const RunError late = NoAnswerWithinDeadline(client->program);
    if (pending != nullptr) pending->client_ = std::move(client);
    throw late;
  }
  const ClientRun run = ResultOf(*client);
  if (!run.failure.empty()) return run.failure;
  if (run.exitStatus == 0) return std::nullopt;
  const std::string said = FirstLine(run.errors);
  return "lp refused the job (exit status " + std::to_string(run.exitStatus) + (said.empty() ? "" : ": " + said) +
         ")";
}

}  // namespace korvala
