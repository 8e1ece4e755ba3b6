// Runs the built program under tmux.
#include "e2e/tmux_session.h"

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace korvala::e2e {

namespace {

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string Run(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("cannot run " + command);
  std::array<char, 4096> buffer;
  size_t got = 0;
  while ((got = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) output.append(buffer.data(), got);
  pclose(pipe);
  return output;
}

std::atomic<int> sessionNumber{0};

}  // namespace

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream content;
  content << file.rdbuf();
  return content.str();
}

TmuxSession::TmuxSession(int columns, int rows, const std::string& command) {
  char pattern[] = "/tmp/korvala-e2e-XXXXXX";
  if (mkdtemp(pattern) == nullptr) throw std::runtime_error("cannot make a temporary directory");
  directory_ = pattern;
  name_ = "korvala-e2e-" + std::to_string(getpid()) + "-" + std::to_string(sessionNumber++);
  // The program's exit status and standard error are kept in the directory for the tests to read.
  const std::string shell = "cd " + Quote(directory_) + " && " + command + " 2>" + Quote(directory_ + "/stderr.txt") +
                            "; echo $? > " + Quote(directory_ + "/status.txt") + "; sleep 600";
  Tmux("-f /dev/null new-session -d -s " + name_ + " -x " + std::to_string(columns) + " -y " + std::to_string(rows) +
       " -e TERM=xterm-256color " + Quote(shell));
  Tmux("set-option -t " + name_ + " status off");
}

TmuxSession::~TmuxSession() {
  Tmux("kill-session -t " + name_);
  Run("rm -rf " + Quote(directory_));
}

std::string TmuxSession::Tmux(const std::string& arguments) const {
  return Run("tmux -L korvala-e2e " + arguments + " 2>/dev/null");
}

void TmuxSession::SendKeys(const std::string& keys) { Tmux("send-keys -t " + name_ + " " + keys); }

void TmuxSession::SendText(const std::string& text) { Tmux("send-keys -t " + name_ + " -l " + Quote(text)); }

std::string TmuxSession::Capture() const { return Tmux("capture-pane -p -t " + name_); }

std::string TmuxSession::CaptureWithColors() const { return Tmux("capture-pane -p -e -t " + name_); }

bool TmuxSession::WaitFor(const std::string& text, std::chrono::milliseconds deadline) const {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (std::chrono::steady_clock::now() < end) {
    if (Capture().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

bool TmuxSession::WaitForExit(std::chrono::milliseconds deadline) const {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (std::chrono::steady_clock::now() < end) {
    if (!ReadFile(directory_ + "/status.txt").empty()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

int TmuxSession::ExitStatus() const {
  const std::string status = ReadFile(directory_ + "/status.txt");
  return status.empty() ? -1 : std::atoi(status.c_str());
}

void TmuxSession::Resize(int columns, int rows) {
  Tmux("resize-window -t " + name_ + " -x " + std::to_string(columns) + " -y " + std::to_string(rows));
}

std::string TmuxSession::Stderr() const { return ReadFile(directory_ + "/stderr.txt"); }

}  // namespace korvala::e2e
