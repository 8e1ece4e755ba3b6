// Helpers for file tests: a fresh temporary directory as the current directory, and whole-file bytes.
#pragma once

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "console/run_error.h"
#include "rosterfile/file_layer.h"
#include "support/temp_directory.h"

namespace korvala::testing {

inline std::string ReadBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream content;
  content << file.rdbuf();
  return content.str();
}

inline void WriteBytes(const std::string& path, std::string_view bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file) throw std::runtime_error("cannot write " + path);
}

// The names in a directory, sorted.
inline std::vector<std::string> DirectoryEntries(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

inline bool FileExists(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

// The permission bits of a file (0 when it is not there).
inline mode_t ModeOf(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// Two users without rights of their own, for saves by one user over another user's files.
inline constexpr uid_t SAVING_USER = 65534;
inline constexpr uid_t OTHER_USER = 65533;

// Becomes the user (group too, without supplementary groups) for the rest of the process: for a child.
inline bool BecomeUser(uid_t user) {
  return ::setgroups(0, nullptr) == 0 && ::setresgid(user, user, user) == 0 && ::setresuid(user, user, user) == 0;
}

// Runs the check in a child process and gives what it reported: empty when all went well. The child's
// own failures of the test framework stay in the child; what matters comes back as text.
inline std::string InChildProcess(const std::function<std::string()>& check) {
  int ends[2];
  if (::pipe(ends) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ends[0]);
    const std::string problem = check();
    const bool sent = ::write(ends[1], problem.data(), problem.size()) == static_cast<ssize_t>(problem.size());
    ::_exit(sent ? 0 : 1);
  }
  ::close(ends[1]);
  std::string report;
  char buffer[256];
  for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    report.append(buffer, static_cast<size_t>(got));
  }
  ::close(ends[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return report + " (the child did not end normally)";
  return report;
}

// The bytes of the three-player example: Ann 12.5, Bob -3, Carl Jr 0.25.
inline constexpr std::string_view EXAMPLE_FILE = " 3 \r\nAnn\r\n 12.5 \r\nBob\r\n-3 \r\nCarl Jr\r\n .25 \r\n";

// Saves the example roster under the name with the file layer alone, a line at a time: empty, or the
// error number and where it arose.
inline std::string SaveExample(const std::string& name) {
  try {
    RosterFileWriter writer;
    writer.Open(name);
    for (size_t start = 0; start < EXAMPLE_FILE.size();) {
      const size_t end = EXAMPLE_FILE.find('\n', start) + 1;
      writer.WriteLine(EXAMPLE_FILE.substr(start, end - start));
      start = end;
    }
    writer.Finish();
    return "";
  } catch (const RunError& error) {
    return "error " + std::to_string(error.number) + " in " + error.where;
  }
}

}  // namespace korvala::testing
