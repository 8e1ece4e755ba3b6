// The files a save makes beside the file it writes: unnamed and named temporary files under their writer's
// lock, the backup of an old roster, and the removal of those that killed saves left.
#include "rosterfile/temporary_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <ctime>
#include <string_view>
#include <vector>

#include "rosterfile/file_layer_test_seams.h"
#include "rosterfile/roster_file_format.h"

namespace korvala {

namespace {

constexpr std::string_view TEMPORARY_PREFIX = ".korvala-save-";
constexpr std::string_view BACKUP_INFIX = ".korvala-backup-";
constexpr std::string_view LETTERS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t RANDOM_LENGTH = 8;
constexpr size_t CHECK_LENGTH = 4;

struct RefusedUnnamed {
  int openingErrno = 0;
  int namingErrno = 0;
};
RefusedUnnamed refusedUnnamed;

enum class Lock { Taken, HeldElsewhere, Unavailable };

// An exclusive lock that never waits. A file system without locks (Unavailable) has them for no one, so
// there no save ever takes another's file for abandoned.
Lock TryLock(int fd) {
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return Lock::Taken;
    if (errno == EINTR) continue;
    return errno == EWOULDBLOCK ? Lock::HeldElsewhere : Lock::Unavailable;
  }
}

// Four letters or digits that check a text (FNV-1a, folded): a name a person gave a file passes by chance
// about once in fourteen million.
std::string CheckLetters(std::string_view kind, std::string_view text) {
  uint64_t hash = 0xCBF29CE484222325u;
  for (const std::string_view part : {kind, text})
    for (const char character : part) hash = (hash ^ static_cast<unsigned char>(character)) * 0x100000001B3u;
  hash ^= hash >> 29;
  std::string letters;
  for (size_t letter = 0; letter < CHECK_LENGTH; ++letter, hash /= LETTERS.size())
    letters += LETTERS[hash % LETTERS.size()];
  return letters;
}

bool IsTemporaryName(std::string_view name) {
  if (name.size() != TEMPORARY_PREFIX.size() + RANDOM_LENGTH + CHECK_LENGTH || !name.starts_with(TEMPORARY_PREFIX))
    return false;
  const std::string_view random = name.substr(TEMPORARY_PREFIX.size(), RANDOM_LENGTH);
  return random.find_first_not_of(LETTERS) == std::string_view::npos &&
         name.substr(TEMPORARY_PREFIX.size() + RANDOM_LENGTH) == CheckLetters(TEMPORARY_PREFIX, random);
}

// The last part of the file a backup name keeps; empty when the name is no backup's.
std::string_view BackupOf(std::string_view name) {
  if (name.size() <= BACKUP_INFIX.size() + CHECK_LENGTH) return {};
  const std::string_view base = name.substr(0, name.size() - BACKUP_INFIX.size() - CHECK_LENGTH);
  if (name.substr(base.size(), BACKUP_INFIX.size()) != BACKUP_INFIX) return {};
  if (name.substr(name.size() - CHECK_LENGTH) != CheckLetters(BACKUP_INFIX, base)) return {};
  return base;
}

// A regular file with one link and no more bytes than a save writes beside a file (the largest backup):
// what a save makes.
bool MadeBySave(int fd) {
  struct stat status {};
  return ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_nlink == 1 &&
         static_cast<uint64_t>(status.st_size) <= MAX_BACKUP_BYTES;
}

// True when the file of that name in the folder holds a whole roster, as loading it would find.
bool HoldsWholeRoster(int directory, const std::string& name) {
  struct stat named {};
  if (::fstatat(directory, name.c_str(), &named, 0) != 0 || !S_ISREG(named.st_mode)) return false;
  const int fd = ::openat(directory, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat status {};
  std::string bytes;
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
    std::vector<char> buffer(64 * 1024);
    while (bytes.size() < MAX_ROSTER_FILE_BYTES) {
      const ssize_t got = ::read(fd, buffer.data(), std::min(buffer.size(), MAX_ROSTER_FILE_BYTES - bytes.size()));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      bytes.append(buffer.data(), static_cast<size_t>(got));
    }
  }
  ::close(fd);
  return !bytes.empty() && !DecodeRosterFile(bytes).refusal;
}

// Only the holder of such a file's lock ever removes or renames its name: its writer, or a save that
// found it abandoned. So once the lock is taken here and the name is still on the locked file, the name
// can go; a writer that made the file but had not locked it yet finds it gone and makes another.
void RemoveIfAbandoned(int directory, const std::string& name, std::string_view backupOf) {
  struct stat status {};
  if (::fstatat(directory, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode)) return;
  const int fd = ::openat(directory, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  const bool abandoned = MadeBySave(fd) && TryLock(fd) == Lock::Taken && IsNameOf(fd, directory, name);
  if (abandoned && (backupOf.empty() || HoldsWholeRoster(directory, std::string(backupOf))))
    ::unlinkat(directory, name.c_str(), 0);
  ::close(fd);
}

bool WriteWhole(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

// Gives the written backup its name: a free name at once, an earlier backup's by a rename over it only
// when it is to be replaced. False when it has none (the named temporary file is then still there).
bool NameBackup(int fd, int directory, const std::string& temporary, const std::string& name, EarlierBackup earlier) {
  if (temporary.empty()) {
    const int error = LinkUnnamedFile(fd, directory, name);
    if (error == 0) return true;
    if (error != EEXIST || earlier == EarlierBackup::Keep) return false;
    const std::string between = TemporaryName();
    if (LinkUnnamedFile(fd, directory, between) != 0) return false;
    if (::renameat(directory, between.c_str(), directory, name.c_str()) == 0) return true;
    ::unlinkat(directory, between.c_str(), 0);
    return false;
  }
  if (earlier == EarlierBackup::Replace) return ::renameat(directory, temporary.c_str(), directory, name.c_str()) == 0;
  if (::linkat(directory, temporary.c_str(), directory, name.c_str(), 0) != 0) return false;
  ::unlinkat(directory, temporary.c_str(), 0);
  return true;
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
  std::string random;
  for (size_t letter = 0; letter < RANDOM_LENGTH; ++letter, bits /= LETTERS.size())
    random += LETTERS[bits % LETTERS.size()];
  return std::string(TEMPORARY_PREFIX) + random + CheckLetters(TEMPORARY_PREFIX, random);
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

std::string BackupName(std::string_view base) {
  if (base.size() + BACKUP_INFIX.size() + CHECK_LENGTH > NAME_MAX) return "";
  return std::string(base) + std::string(BACKUP_INFIX) + CheckLetters(BACKUP_INFIX, base);
}

int WriteBackupFile(int directory, const std::string& name, std::string_view bytes, const struct stat& old,
                    EarlierBackup earlier) {
  if (name.empty() || bytes.size() > MAX_BACKUP_BYTES) return -1;
  std::string temporary;
  int fd = OpenUnnamedFile(directory, 0600);
  if (fd < 0 && NoUnnamedFiles(errno)) fd = CreateTemporaryFile(directory, 0600, temporary);
  if (fd < 0) return -1;
  // The old file's owner may read it (where this user may give it to them), nobody else.
  if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
    // Then it stays this user's, who could read the old file.
  }
  if (!WriteWhole(fd, bytes) || ::fsync(fd) != 0 || !NameBackup(fd, directory, temporary, name, earlier)) {
    if (!temporary.empty()) ::unlinkat(directory, temporary.c_str(), 0);
    ::close(fd);
    return -1;
  }
  // The name is on the disk before the old file is touched.
  const int folder = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return fd;
}

void RemoveBackupFile(int& fd, int directory, const std::string& name) {
  if (fd < 0) return;
  if (IsNameOf(fd, directory, name)) ::unlinkat(directory, name.c_str(), 0);
  ::close(fd);
  fd = -1;
}

void RemoveAbandonedFiles(int directory) {
  const int listing = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return;  // a folder that may not be read keeps what it holds
  DIR* entries = ::fdopendir(listing);
  if (entries == nullptr) {
    ::close(listing);
    return;
  }
  std::vector<std::string> found;
  int lookedAt = 0;
  while (lookedAt < MAX_ENTRIES_LOOKED_AT && found.size() < static_cast<size_t>(MAX_FILES_EXAMINED)) {
    const dirent* entry = ::readdir(entries);
    if (entry == nullptr) break;
    ++lookedAt;
    if (IsTemporaryName(entry->d_name) || !BackupOf(entry->d_name).empty()) found.emplace_back(entry->d_name);
  }
  ::closedir(entries);
  for (const std::string& name : found) RemoveIfAbandoned(directory, name, BackupOf(name));
}

}  // namespace korvala
