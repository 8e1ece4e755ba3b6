// The file layer of saving and loading, on the POSIX calls.
#include "rosterfile/file_layer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "console/run_error.h"
#include "rosterfile/file_layer_test_seams.h"
#include "rosterfile/roster_file_format.h"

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

// Beside the target, as a kill can leave it with the fallback, or between the link and the rename.
constexpr char TEMPORARY_PREFIX[] = ".korvala-save-";

struct RefusedUnnamed {
  int openingErrno = 0;
  int namingErrno = 0;
};
RefusedUnnamed refusedUnnamed;

// An unnamed file in the directory, which disappears when closed until it is given a name; -1 with
// errno set when it cannot be made.
int OpenUnnamed(const std::string& directory) {
  if (refusedUnnamed.openingErrno != 0) {
    errno = refusedUnnamed.openingErrno;
    return -1;
  }
  return ::open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
}

// The answers of a file system (EOPNOTSUPP) or of a kernel (EISDIR, EINVAL) without unnamed files.
bool NoUnnamedFiles(int errnoValue) { return errnoValue == EOPNOTSUPP || errnoValue == EISDIR || errnoValue == EINVAL; }

// Links the unnamed file to the path; gives 0 or the errno. ENOENT means it cannot be named at all
// (or the directory has gone, which the named temporary file then reports).
int LinkUnnamed(int fd, const std::string& path) {
  if (refusedUnnamed.namingErrno != 0) return refusedUnnamed.namingErrno;
  if (::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) return 0;
  if (errno != ENOENT) return errno;
  // Older kernels link by descriptor only for privileged users; the link in /proc serves everyone.
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  return errno;
}

// Six letters or digits, different at each call; a name already taken is simply tried again.
std::string RandomSuffix() {
  static constexpr std::string_view LETTERS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static uint64_t counter = 0;
  timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  uint64_t bits = static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(now.tv_sec) << 30) ^
                  (static_cast<uint64_t>(::getpid()) << 40) ^ (++counter * 0x9E3779B97F4A7C15u);
  bits = (bits ^ (bits >> 31)) * 0xBF58476D1CE4E5B9u;
  bits ^= bits >> 29;
  std::string suffix;
  for (int letter = 0; letter < 6; ++letter, bits /= LETTERS.size()) suffix += LETTERS[bits % LETTERS.size()];
  return suffix;
}

// The new file takes the old file's owner (where this user may give it) and its mode.
void TakeOwnerAndMode(int fd, uid_t owner, gid_t group, mode_t mode, bool keepOwner) {
  if (keepOwner && ::fchown(fd, owner, group) != 0) {
    // Only the owner changes; the contents are what matters.
  }
  ::fchmod(fd, mode);
}

}  // namespace

void FailNextFileSteps(FileStep step, int errnoValue, int count) { injected = InjectedFailure{step, errnoValue, count}; }

void RefuseUnnamedFiles(int openingErrno, int namingErrno) { refusedUnnamed = RefusedUnnamed{openingErrno, namingErrno}; }

RosterFileWriter::~RosterFileWriter() { Discard(); }

void RosterFileWriter::Discard() {
  // Closing an unnamed file is all it takes to remove it.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (way_ == Way::Named) ::unlink(temporary_.c_str());
  temporary_.clear();
  way_ = Way::Direct;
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
  targetExists_ = ::lstat(name.c_str(), &status) == 0;
  if (!targetExists_ && errno != ENOENT) Fail(FileStep::Opening, doing, errno);
  if (targetExists_ && S_ISLNK(status.st_mode)) {
    // Replace the file the link points to, and keep the link.
    char resolved[PATH_MAX];
    if (::realpath(name.c_str(), resolved) == nullptr) Fail(FileStep::Opening, doing, errno);
    target_ = resolved;
    if (::stat(target_.c_str(), &status) != 0) Fail(FileStep::Opening, doing, errno);
  }
  if (targetExists_ && S_ISDIR(status.st_mode)) Fail(FileStep::Opening, doing, EISDIR);

  if (targetExists_ && !S_ISREG(status.st_mode)) {
    // A device or other special file takes the bytes directly; O_NONBLOCK only so that a FIFO without
    // a reader fails instead of waiting for ever.
    fd_ = ::open(target_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) Fail(FileStep::Opening, doing, errno);
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    return;
  }
  // A file that may not be written is not replaced either.
  if (targetExists_ && ::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0)
    Fail(FileStep::Opening, doing, errno);
  mode_ = targetExists_ ? status.st_mode & 07777 : NewFileMode();
  owner_ = status.st_uid;
  group_ = status.st_gid;

  const int fd = OpenUnnamed(DirectoryOf(target_));
  if (fd < 0 && !NoUnnamedFiles(errno)) Fail(FileStep::Opening, doing, errno);
  if (fd < 0) {
    OpenNamedTemporary(FileStep::Opening, doing);
    return;
  }
  fd_ = fd;
  way_ = Way::Unnamed;
  TakeOwnerAndMode(fd_, owner_, group_, mode_, targetExists_);
}

void RosterFileWriter::OpenNamedTemporary(FileStep step, const std::string& doing) {
  std::string pattern = DirectoryOf(target_) + "/" + TEMPORARY_PREFIX + "XXXXXX";
  std::vector<char> path(pattern.begin(), pattern.end());
  path.push_back('\0');
  const int fd = ::mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0) Fail(step, doing, errno);
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  temporary_ = path.data();
  way_ = Way::Named;
  TakeOwnerAndMode(fd_, owner_, group_, mode_, targetExists_);
}

void RosterFileWriter::WriteLine(std::string_view line) {
  const off_t at = way_ == Way::Direct ? -1 : static_cast<off_t>(offset_);
  if (!WriteAll(fd_, line.data(), line.size(), at, lineDone_, FileStep::Writing))
    Fail(FileStep::Writing, "writing " + name_, errno);
  offset_ += line.size();
  lineDone_ = 0;
  written_.append(line);
}

void RosterFileWriter::Finish() {
  const std::string doing = "closing " + name_;
  if (way_ == Way::Direct) {
    if (fd_ < 0) return;  // a close that failed has released the file all the same
    const int fd = fd_;
    fd_ = -1;
    if (Injected(FileStep::Closing) || ::close(fd) != 0) {
      if (errno != EINTR) Fail(FileStep::Closing, doing, errno);
    }
    return;
  }
  for (;;) {
    if (rewrite_) {
      // Data that failed to reach the disk is not trusted: write the whole file again.
      size_t done = 0;
      if (!WriteAll(fd_, written_.data(), written_.size(), 0, done, FileStep::Writing))
        Fail(FileStep::Writing, "writing " + name_, errno);
      if (::ftruncate(fd_, static_cast<off_t>(written_.size())) != 0) Fail(FileStep::Writing, "writing " + name_, errno);
      rewrite_ = false;
    }
    if (Injected(FileStep::Closing) || ::fsync(fd_) != 0) {
      rewrite_ = true;
      Fail(FileStep::Closing, doing, errno);
    }
    if (way_ == Way::Named) {
      if (::rename(temporary_.c_str(), target_.c_str()) != 0) Fail(FileStep::Closing, doing, errno);
      temporary_.clear();
      break;
    }
    if (GiveName(doing)) break;
    // This kernel cannot name an unnamed file here: the roster goes to a named temporary file.
    OpenNamedTemporary(FileStep::Closing, doing);
    rewrite_ = true;
  }
  ::close(fd_);
  fd_ = -1;
  way_ = Way::Direct;
  // The new name is made durable with its directory.
  const int directory = ::open(DirectoryOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory >= 0) {
    ::fsync(directory);
    ::close(directory);
  }
}

bool RosterFileWriter::GiveName(const std::string& doing) {
  // A name still free is taken at once: nothing to rename, so no moment with a second name.
  if (!targetExists_) {
    const int error = LinkUnnamed(fd_, target_);
    if (error == 0) return true;
    if (error == ENOENT) return false;
    if (error != EEXIST) Fail(FileStep::Closing, doing, error);
  }
  const std::string directory = DirectoryOf(target_) + "/" + TEMPORARY_PREFIX;
  for (int attempt = 1;; ++attempt) {
    const std::string temporary = directory + RandomSuffix();
    // The link and the rename follow each other with nothing between: a kill leaves the temporary
    // name only in that moment.
    const int error = LinkUnnamed(fd_, temporary);
    if (error == 0 && ::rename(temporary.c_str(), target_.c_str()) == 0) return true;
    if (error == 0) {
      // The file now has the temporary name: a retry renames it, an abandoned save removes it.
      const int renameError = errno;
      temporary_ = temporary;
      way_ = Way::Named;
      Fail(FileStep::Closing, doing, renameError);
    }
    if (error == ENOENT) return false;
    if (error != EEXIST || attempt == 100) Fail(FileStep::Closing, doing, error);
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
