// The temporary files of a save: unnamed ones, named ones under their writer's lock, and the removal of
// those whose writer has gone.
#include "rosterfile/temporary_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <string_view>
#include <vector>

#include "rosterfile/file_layer_test_seams.h"

namespace korvala {

namespace {

constexpr std::string_view TEMPORARY_PREFIX = ".korvala-save-";
constexpr std::string_view LETTERS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t SUFFIX_LENGTH = 6;

struct RefusedUnnamed {
  int openingErrno = 0;
  int namingErrno = 0;
};
RefusedUnnamed refusedUnnamed;

enum class Lock { Taken, HeldElsewhere, Unavailable };

// An exclusive lock that never waits. A file system without locks (Unavailable) has them for no one, so
// there no save ever takes another's temporary file for abandoned.
Lock TryLock(int fd) {
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return Lock::Taken;
    if (errno == EINTR) continue;
    return errno == EWOULDBLOCK ? Lock::HeldElsewhere : Lock::Unavailable;
  }
}

bool IsTemporaryName(std::string_view name) {
  if (name.size() != TEMPORARY_PREFIX.size() + SUFFIX_LENGTH || !name.starts_with(TEMPORARY_PREFIX)) return false;
  return name.find_first_not_of(LETTERS, TEMPORARY_PREFIX.size()) == std::string_view::npos;
}

// Only the holder of a temporary file's lock ever removes or renames its name: its writer, or a save
// that found it abandoned. So once the lock is taken here and the name is still on the locked file, the
// name can go; a writer that made the file but had not locked it yet finds it gone and makes another.
void RemoveIfAbandoned(int directory, const std::string& name) {
  struct stat status {};
  if (::fstatat(directory, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode)) return;
  const int fd = ::openat(directory, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  if (TryLock(fd) == Lock::Taken && IsNameOf(fd, directory, name)) ::unlinkat(directory, name.c_str(), 0);
  ::close(fd);
}

}  // namespace

void RefuseUnnamedFiles(int openingErrno, int namingErrno) {
  refusedUnnamed = RefusedUnnamed{openingErrno, namingErrno};
}

bool IsNameOf(int fd, int directory, const std::string& name) {
  struct stat opened {};
  struct stat named {};
  return ::fstat(fd, &opened) == 0 && ::fstatat(directory, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

int OpenUnnamedFile(int directory, mode_t mode) {
  if (refusedUnnamed.openingErrno != 0) {
    errno = refusedUnnamed.openingErrno;
    return -1;
  }
  const int fd = ::openat(directory, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
  // Nobody else can reach the file yet: the lock is always this save's, held before it has a name.
  if (fd >= 0) TryLock(fd);
  return fd;
}

bool NoUnnamedFiles(int errnoValue) { return errnoValue == EOPNOTSUPP || errnoValue == EISDIR || errnoValue == EINVAL; }

int LinkUnnamedFile(int fd, int directory, const std::string& name) {
  if (refusedUnnamed.namingErrno != 0) return refusedUnnamed.namingErrno;
  if (::linkat(fd, "", directory, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
  if (errno != ENOENT) return errno;
  // Older kernels link by descriptor only for privileged users; the link in /proc serves everyone.
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, self.c_str(), directory, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  return errno;
}

std::string TemporaryName() {
  static uint64_t counter = 0;
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  uint64_t bits = static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(now.tv_sec) << 30) ^
                  (static_cast<uint64_t>(::getpid()) << 40) ^ (++counter * 0x9E3779B97F4A7C15u);
  bits = (bits ^ (bits >> 31)) * 0xBF58476D1CE4E5B9u;
  bits ^= bits >> 29;
  std::string name(TEMPORARY_PREFIX);
  for (size_t letter = 0; letter < SUFFIX_LENGTH; ++letter, bits /= LETTERS.size())
    name += LETTERS[bits % LETTERS.size()];
  return name;
}

int CreateTemporaryFile(int directory, mode_t mode, std::string& name) {
  for (int attempt = 1; attempt <= 100; ++attempt) {
    const std::string candidate = TemporaryName();
    const int fd = ::openat(directory, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0 && errno == EEXIST) continue;  // a name already taken is simply tried again
    if (fd < 0) return -1;
    // A save cleaning the folder may have taken the file for abandoned before it was locked here: then
    // that save holds the lock or has removed the name, and this one makes another file.
    if (TryLock(fd) != Lock::HeldElsewhere && IsNameOf(fd, directory, candidate)) {
      name = candidate;
      return fd;
    }
    ::close(fd);
  }
  errno = EEXIST;
  return -1;
}

void RemoveAbandonedTemporaryFiles(int directory) {
  const int listing = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return;  // a folder that may not be read keeps what it holds
  DIR* entries = ::fdopendir(listing);
  if (entries == nullptr) {
    ::close(listing);
    return;
  }
  std::vector<std::string> found;
  while (const dirent* entry = ::readdir(entries))
    if (IsTemporaryName(entry->d_name)) found.emplace_back(entry->d_name);
  ::closedir(entries);
  for (const std::string& name : found) RemoveIfAbandoned(directory, name);
}

}  // namespace korvala
