// The file layer of saving and loading, on the POSIX calls.
#include "rosterfile/file_layer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "console/run_error.h"
#include "rosterfile/roster_file.h"

namespace korvala {

namespace {

struct InjectedFailure {
  FileStep step = FileStep::Opening;
  int errnoValue = 0;
  int count = 0;
};
InjectedFailure injected;

// True (with errno set) when a test asked this operation to fail.
bool Injected(FileStep step) {
  if (injected.count <= 0 || injected.step != step) return false;
  --injected.count;
  errno = injected.errnoValue;
  return true;
}

[[noreturn]] void Fail(FileStep step, std::string_view doing, int errnoValue) {
  throw RunError(ErrorNumberOf(errnoValue, step), FailurePlace(doing, errnoValue));
}

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// Writes all bytes at the offset (or, with offset -1, at the current position of a special file);
// gives how many were written before a failure, with errno set.
bool WriteAll(int fd, const char* data, size_t size, off_t offset, size_t& done, FileStep step) {
  while (done < size) {
    if (Injected(step)) return false;
    const ssize_t written = offset < 0 ? ::write(fd, data + done, size - done)
                                       : ::pwrite(fd, data + done, size - done, offset + static_cast<off_t>(done));
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return false;
    if (written == 0) {
      errno = ENOSPC;
      return false;
    }
    done += static_cast<size_t>(written);
  }
  return true;
}

}  // namespace

void FailNextFileSteps(FileStep step, int errnoValue, int count) { injected = InjectedFailure{step, errnoValue, count}; }

RosterFileWriter::~RosterFileWriter() { Discard(); }

void RosterFileWriter::Discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

void RosterFileWriter::Open(const std::string& name) {
  Discard();
  name_ = name;
  target_ = name;
  offset_ = lineDone_ = 0;
  written_.clear();
  rewrite_ = false;
  const std::string doing = "opening " + name + " for writing";
  if (Injected(FileStep::Opening)) Fail(FileStep::Opening, doing, errno);
  if (name.empty()) Fail(FileStep::Opening, doing, ENOENT);  // as opening "" would say

  struct stat status {};
  bool exists = ::lstat(name.c_str(), &status) == 0;
  if (!exists && errno != ENOENT) Fail(FileStep::Opening, doing, errno);
  if (exists && S_ISLNK(status.st_mode)) {
    // Replace the file the link points to, and keep the link.
    char resolved[PATH_MAX];
    if (::realpath(name.c_str(), resolved) == nullptr) Fail(FileStep::Opening, doing, errno);
    target_ = resolved;
    if (::stat(target_.c_str(), &status) != 0) Fail(FileStep::Opening, doing, errno);
  }
  if (exists && S_ISDIR(status.st_mode)) Fail(FileStep::Opening, doing, EISDIR);

  if (exists && !S_ISREG(status.st_mode)) {
    // A device or other special file takes the bytes directly; O_NONBLOCK only so that a FIFO without
    // a reader fails instead of waiting for ever.
    fd_ = ::open(target_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) Fail(FileStep::Opening, doing, errno);
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    return;
  }
  // A file that may not be written is not replaced either.
  if (exists && ::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) Fail(FileStep::Opening, doing, errno);

  std::string pattern = DirectoryOf(target_) + "/.korvala-save-XXXXXX";
  std::vector<char> path(pattern.begin(), pattern.end());
  path.push_back('\0');
  fd_ = ::mkostemp(path.data(), O_CLOEXEC);
  if (fd_ < 0) Fail(FileStep::Opening, doing, errno);
  temporary_ = path.data();
  if (exists) {
    ::fchmod(fd_, status.st_mode & 07777);
    if (::fchown(fd_, status.st_uid, status.st_gid) != 0) {
      // Only the owner changes; the contents are what matters.
    }
  } else {
    ::fchmod(fd_, NewFileMode());
  }
}

void RosterFileWriter::WriteLine(std::string_view line) {
  const off_t at = temporary_.empty() ? -1 : static_cast<off_t>(offset_);
  if (!WriteAll(fd_, line.data(), line.size(), at, lineDone_, FileStep::Writing))
    Fail(FileStep::Writing, "writing " + name_, errno);
  offset_ += line.size();
  lineDone_ = 0;
  written_.append(line);
}

void RosterFileWriter::Finish() {
  const std::string doing = "closing " + name_;
  if (temporary_.empty()) {
    if (fd_ < 0) return;  // a close that failed has released the file all the same
    const int fd = fd_;
    fd_ = -1;
    if (Injected(FileStep::Closing) || ::close(fd) != 0) {
      if (errno != EINTR) Fail(FileStep::Closing, doing, errno);
    }
    return;
  }
  if (rewrite_) {
    // Data that failed to reach the disk is not trusted: write the whole file again.
    size_t done = 0;
    if (!WriteAll(fd_, written_.data(), written_.size(), 0, done, FileStep::Writing))
      Fail(FileStep::Writing, "writing " + name_, errno);
    if (::ftruncate(fd_, static_cast<off_t>(written_.size())) != 0) Fail(FileStep::Writing, "writing " + name_, errno);
  }
  if (Injected(FileStep::Closing) || ::fsync(fd_) != 0) {
    rewrite_ = true;
    Fail(FileStep::Closing, doing, errno);
  }
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) Fail(FileStep::Closing, doing, errno);
  temporary_.clear();
  ::close(fd_);
  fd_ = -1;
  // The new name is made durable with its directory.
  const int directory = ::open(DirectoryOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory >= 0) {
    ::fsync(directory);
    ::close(directory);
  }
}

RosterFileReader::~RosterFileReader() {
  if (fd_ >= 0) ::close(fd_);
}

void RosterFileReader::Open(const std::string& name) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  name_ = name;
  read_.clear();
  const std::string doing = "opening " + name + " for reading";
  if (Injected(FileStep::Opening)) Fail(FileStep::Opening, doing, errno);
  // O_NONBLOCK: a FIFO without a writer or a terminal device gives what it has instead of waiting.
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) Fail(FileStep::Opening, doing, errno);
  struct stat status {};
  if (::fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
    const int error = S_ISDIR(status.st_mode) ? EISDIR : errno;
    ::close(fd);
    Fail(FileStep::Opening, doing, error);
  }
  fd_ = fd;
  seekable_ = S_ISREG(status.st_mode);
}

std::string RosterFileReader::ReadAll() {
  if (seekable_) read_.clear();
  std::vector<char> buffer(64 * 1024);
  while (read_.size() < MAX_ROSTER_FILE_BYTES) {
    if (Injected(FileStep::Reading)) Fail(FileStep::Reading, "reading " + name_, errno);
    const size_t wanted = std::min(buffer.size(), MAX_ROSTER_FILE_BYTES - read_.size());
    const ssize_t got = seekable_ ? ::pread(fd_, buffer.data(), wanted, static_cast<off_t>(read_.size()))
                                  : ::read(fd_, buffer.data(), wanted);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (got < 0) Fail(FileStep::Reading, "reading " + name_, errno);
    if (got == 0) break;
    read_.append(buffer.data(), static_cast<size_t>(got));
  }
  return read_;
}

void RosterFileReader::Close() {
  if (fd_ < 0) return;
  const int fd = fd_;
  fd_ = -1;
  ::close(fd);
}

}  // namespace korvala
