// The file layer of saving and loading, on the POSIX calls.
#include "rosterfile/file_layer.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "console/code_page_437.h"
#include "console/run_error.h"
#include "rosterfile/file_layer_test_seams.h"
#include "rosterfile/roster_file_format.h"
#include "rosterfile/temporary_files.h"

namespace korvala {

namespace {

struct InjectedFailure {
  FileStep step = FileStep::Opening;
  int errnoValue = 0;
  int passing = 0;
  int count = 0;
};
InjectedFailure injected;
bool reservationRefused = false;
// Bytes the file layer may still write before the process gets the signal; unlimited when negative.
long long bytesBeforeSignal = -1;
int signalAfterBytes = SIGKILL;

// True (with errno set) when a test asked this operation to fail.
bool Injected(FileStep step) {
  if (injected.count <= 0 || injected.step != step) return false;
  if (injected.passing > 0) {
    --injected.passing;
    return false;
  }
  --injected.count;
  errno = injected.errnoValue;
  return true;
}

[[noreturn]] void Fail(FileStep step, std::string_view doing, int errnoValue) {
  throw RunError(ErrorNumberOf(errnoValue, step), FailurePlace(doing, errnoValue));
}

// Writes the bytes from `done` on, at the offset (or, with offset -1, at the current position of a
// special file); `done` counts what was written. False, with errno set, when a write fails.
bool WriteAll(int fd, const char* data, size_t size, off_t offset, size_t& done, FileStep step) {
  while (done < size) {
    if (Injected(step)) return false;
    if (bytesBeforeSignal == 0) {
      bytesBeforeSignal = -1;
      ::raise(signalAfterBytes);
    }
    const size_t wanted =
        bytesBeforeSignal < 0 ? size - done : std::min(size - done, static_cast<size_t>(bytesBeforeSignal));
    const ssize_t written = offset < 0 ? ::write(fd, data + done, wanted)
                                       : ::pwrite(fd, data + done, wanted, offset + static_cast<off_t>(done));
    if (written > 0 && bytesBeforeSignal > 0 && (bytesBeforeSignal -= written) == 0) {
      bytesBeforeSignal = -1;
      ::raise(signalAfterBytes);
    }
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

// Writes the bytes at the offset of a regular file; false, with errno set, when a write fails.
bool WriteAt(int fd, std::string_view bytes, off_t offset) {
  size_t done = 0;
  return WriteAll(fd, bytes.data(), bytes.size(), offset, done, FileStep::Writing);
}

bool Sync(int fd) { return !Injected(FileStep::Closing) && ::fsync(fd) == 0; }

// The bytes and the size on the disk, without the times: what the order of writing in place needs.
bool SyncData(int fd) { return !Injected(FileStep::Closing) && ::fdatasync(fd) == 0; }

void CloseIfOpen(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// The refusals of a folder that will not take a new file (not writable, full) or will not let it replace
// the old one: the old file itself can still be written in place.
bool RefusedHere(int errnoValue) {
  return errnoValue == EACCES || errnoValue == EPERM || errnoValue == ENOSPC || errnoValue == EDQUOT;
}

// The folder part and the last part of a name: "a/b/c" is "a/b" and "c", "c" is "." and "c".
std::pair<std::string, std::string> SplitName(const std::string& name) {
  const size_t slash = name.rfind('/');
  if (slash == std::string::npos) return {".", name};
  return {slash == 0 ? "/" : name.substr(0, slash), name.substr(slash + 1)};
}

// The answers of a file system that has no such thing at all.
bool Unsupported(int errnoValue) {
  return errnoValue == ENOTSUP || errnoValue == EOPNOTSUPP || errnoValue == ENOTTY || errnoValue == ENOSYS ||
         errnoValue == EINVAL;
}

// A file's extended attributes with their values, the access list among them (system.posix_acl_access),
// as far as this user may see them; nothing when they cannot be read.
using ExtendedAttributes = std::map<std::string, std::string>;
std::optional<ExtendedAttributes> ExtendedAttributesOf(int fd) {
  std::string names;
  for (;;) {
    const ssize_t size = ::flistxattr(fd, nullptr, 0);
    if (size < 0 && Unsupported(errno)) return ExtendedAttributes{};
    if (size < 0) return std::nullopt;
    names.assign(static_cast<size_t>(size), '\0');
    const ssize_t listed = ::flistxattr(fd, names.data(), names.size());
    if (listed >= 0) {
      names.resize(static_cast<size_t>(listed));
      break;
    }
    if (errno != ERANGE) return std::nullopt;
  }
  ExtendedAttributes attributes;
  for (size_t start = 0; start < names.size();) {
    const std::string name(names.c_str() + start);
    start += name.size() + 1;
    if (name.empty()) continue;
    std::string value;
    for (;;) {
      const ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
      if (size < 0) return std::nullopt;
      value.assign(static_cast<size_t>(size), '\0');
      const ssize_t got = ::fgetxattr(fd, name.c_str(), value.data(), value.size());
      if (got >= 0) {
        value.resize(static_cast<size_t>(got));
        break;
      }
      if (errno != ERANGE) return std::nullopt;
    }
    attributes.emplace(name, std::move(value));
  }
  return attributes;
}

// Makes the new file's extended attributes exactly the old file's: those it took from its folder (a
// default access list, above all) go, the old ones are copied. False when one cannot be.
bool CopyExtendedAttributes(int fd, const ExtendedAttributes& old) {
  const std::optional<ExtendedAttributes> made = ExtendedAttributesOf(fd);
  if (!made) return false;
  for (const auto& [name, value] : *made)
    if (!old.contains(name) && ::fremovexattr(fd, name.c_str()) != 0) return false;
  for (const auto& [name, value] : old) {
    const auto found = made->find(name);
    if (found != made->end() && found->second == value) continue;
    if (::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0) return false;
  }
  return true;
}

// A file's inode flags (chattr: +d no dump, +A no access times, ...); 0 on a file system without them,
// nothing when they cannot be read.
std::optional<int> InodeFlagsOf(int fd) {
  int flags = 0;
  if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) return flags;
  if (Unsupported(errno)) return 0;
  return std::nullopt;
}

// The deadline for a lock that another save of the file holds: such a save takes milliseconds.
constexpr std::chrono::seconds LOCK_DEADLINE{3};

// Takes the lock on the file (exclusive, or shared), waiting while another save of it holds it, up to
// LOCK_DEADLINE. True when it is taken, or when the file system has no locks; false with errno set at
// the deadline.
bool AwaitLock(int fd, int kind) {
  const auto deadline = std::chrono::steady_clock::now() + LOCK_DEADLINE;
  for (;;) {
    if (::flock(fd, kind | LOCK_NB) == 0) return true;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return true;
    if (std::chrono::steady_clock::now() >= deadline) {
      errno = EWOULDBLOCK;
      return false;
    }
    const timespec pause{0, 5'000'000};
    ::nanosleep(&pause, nullptr);
  }
}

}  // namespace

void FailNextFileSteps(FileStep step, int errnoValue, int count) { FailFileStepsAfter(step, errnoValue, 0, count); }

void FailFileStepsAfter(FileStep step, int errnoValue, int passing, int count) {
  injected = InjectedFailure{step, errnoValue, passing, count};
}

void RefuseSpaceReservation(bool refuse) { reservationRefused = refuse; }

void SignalAfterWrittenBytes(long long bytes, int signalNumber) {
  bytesBeforeSignal = bytes;
  signalAfterBytes = signalNumber;
}

RosterFileWriter::~RosterFileWriter() { Discard(); }

void RosterFileWriter::Discard() {
  DropNewFile();
  EndInPlace();
  CloseIfOpen(target_);
  CloseIfOpen(directory_);
  way_ = Way::Direct;
}

void RosterFileWriter::DropNewFile() {
  // Only the holder of a named temporary file's lock removes its name; closing an unnamed one removes it.
  if (way_ == Way::Named && !temporary_.empty()) ::unlinkat(directory_, temporary_.c_str(), 0);
  temporary_.clear();
  CloseIfOpen(fd_);
}

std::string SystemFileName(std::string_view typed) { return Utf8Of(typed); }

void RosterFileWriter::Open(const std::string& name) {
  Discard();
  name_ = name;
  throughLink_ = false;
  offset_ = lineDone_ = 0;
  written_.clear();
  rewrite_ = false;
  const std::string doing = "opening " + name + " for writing";
  if (Injected(FileStep::Opening)) Fail(FileStep::Opening, doing, errno);
  if (name.empty()) Fail(FileStep::Opening, doing, ENOENT);  // as opening "" would say

  OpenTarget(doing);
  if (target_ >= 0) {
    if (::fstat(target_, &old_) != 0) Fail(FileStep::Opening, doing, errno);
    if (!S_ISREG(old_.st_mode)) {
      // A device or other special file takes the bytes directly.
      std::swap(fd_, target_);
      return;
    }
    way_ = Way::InPlace;
  }
  if (!OpenDirectory()) {
    const int error = errno;
    if (target_ < 0) Fail(FileStep::Opening, doing, error);
    return;
  }
  RemoveAbandonedFiles(directory_);
  // A new file keeps the old one what it was only under its own name, as its one link; and the name
  // must still be the file opened.
  if (target_ >= 0 && (throughLink_ || old_.st_nlink != 1 || !IsNameOf(target_, directory_, base_))) return;
  if (!BeginNewFile(doing)) SwitchToInPlace();
}

void RosterFileWriter::OpenTarget(const std::string& doing) {
  // Without O_CREAT and O_TRUNC: an existing file is only opened here, and written at Finish. O_NONBLOCK
  // only so that a FIFO without a reader fails instead of waiting for ever.
  constexpr int FLAGS = O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd = ::open(name_.c_str(), FLAGS | O_NOFOLLOW);
  if (fd < 0 && errno == ELOOP) {
    // The name is a symbolic link: the kernel follows it by its own rules (in a sticky folder, for
    // instance, only a link of this user or of the folder's owner), and one that leads nowhere yet
    // creates the file it names, as opening the name for writing does.
    throughLink_ = true;
    fd = ::open(name_.c_str(), FLAGS);
    if (fd < 0 && errno == ENOENT) fd = ::open(name_.c_str(), FLAGS | O_CREAT, 0666);
  }
  if (fd < 0 && errno == ENOENT && !throughLink_) return;  // a name not yet taken
  if (fd < 0) Fail(FileStep::Opening, doing, errno);
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  target_ = fd;
}

bool RosterFileWriter::OpenDirectory() {
  const auto [folder, base] = SplitName(name_);
  base_ = base;
  if (base_.empty()) {
    errno = EISDIR;  // "name/" names a folder
    return false;
  }
  directory_ = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  return directory_ >= 0;
}

bool RosterFileWriter::BeginNewFile(const std::string& doing) {
  // A new file for a free name is made as opening the name would make it; one that replaces a file is
  // kept to this user until it has taken all that file is.
  const int fd = OpenUnnamedFile(directory_, target_ >= 0 ? 0600 : 0666);
  if (fd < 0 && NoUnnamedFiles(errno)) return OpenNamedTemporary(FileStep::Opening, doing);
  if (fd < 0) {
    FailUnlessRefusedHere(FileStep::Opening, doing, errno);
    return false;
  }
  fd_ = fd;
  way_ = Way::Unnamed;
  return target_ < 0 || TakeWhatTheOldFileIs();
}

bool RosterFileWriter::OpenNamedTemporary(FileStep step, const std::string& doing) {
  std::string temporary;
  const int fd = CreateTemporaryFile(directory_, target_ >= 0 ? 0600 : 0666, temporary);
  if (fd < 0) {
    FailUnlessRefusedHere(step, doing, errno);
    return false;
  }
  CloseIfOpen(fd_);
  fd_ = fd;
  temporary_ = temporary;
  way_ = Way::Named;
  return target_ < 0 || TakeWhatTheOldFileIs();
}

// The new file takes the old file's owner, group, extended attributes (its access list, or none where it
// had none), inode flags and mode, or the old file is written in place: another user's file, a group
// this user is not in (the kernel then drops set-group-ID without a word), attributes this user may not
// read or give, flags only root may set.
bool RosterFileWriter::TakeWhatTheOldFileIs() {
  struct stat made {};
  if (::fstat(fd_, &made) != 0) return false;
  if ((made.st_uid != old_.st_uid || made.st_gid != old_.st_gid) && ::fchown(fd_, old_.st_uid, old_.st_gid) != 0)
    return false;
  const std::optional<ExtendedAttributes> attributes = ExtendedAttributesOf(target_);
  if (!attributes || !CopyExtendedAttributes(fd_, *attributes)) return false;
  const std::optional<int> flags = InodeFlagsOf(target_);
  const std::optional<int> madeFlags = InodeFlagsOf(fd_);
  if (!flags || !madeFlags) return false;
  int wanted = *flags;
  if (*madeFlags != wanted && ::ioctl(fd_, FS_IOC_SETFLAGS, &wanted) != 0) return false;
  if (::fchmod(fd_, old_.st_mode & 07777) != 0 || ::fstat(fd_, &made) != 0) return false;
  return made.st_uid == old_.st_uid && made.st_gid == old_.st_gid && (made.st_mode & 07777) == (old_.st_mode & 07777) &&
         ExtendedAttributesOf(fd_) == attributes && InodeFlagsOf(fd_) == flags;
}

void RosterFileWriter::FailUnlessRefusedHere(FileStep step, const std::string& doing, int errnoValue) {
  if (target_ < 0 || !RefusedHere(errnoValue)) Fail(step, doing, errnoValue);
}

void RosterFileWriter::SwitchToInPlace() {
  DropNewFile();
  way_ = Way::InPlace;
}

void RosterFileWriter::WriteLine(std::string_view line) {
  if (way_ != Way::InPlace) {
    const off_t at = way_ == Way::Direct ? -1 : static_cast<off_t>(offset_);
    if (!WriteAll(fd_, line.data(), line.size(), at, lineDone_, FileStep::Writing)) {
      const int error = errno;
      if (way_ == Way::Direct) Fail(FileStep::Writing, "writing " + name_, error);
      // A folder too full for a second copy: the old file takes the roster where it is, at Finish.
      FailUnlessRefusedHere(FileStep::Writing, "writing " + name_, error);
      SwitchToInPlace();
    }
  }
  offset_ += line.size();
  lineDone_ = 0;
  written_.append(line);
}

void RosterFileWriter::Finish() {
  const std::string doing = "closing " + name_;
  if (way_ == Way::Direct) return FinishDirect(doing);
  if (way_ != Way::InPlace && !PutNewFileUnderName(doing)) SwitchToInPlace();
  const bool renamed = way_ != Way::InPlace;
  if (!renamed) WriteInPlace(doing);
  const int directory = renamed ? ::openat(directory_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
  Discard();
  // The new name is made durable with its folder.
  if (directory >= 0) {
    ::fsync(directory);
    ::close(directory);
  }
}

void RosterFileWriter::FinishDirect(const std::string& doing) {
  if (fd_ < 0) return;  // a close that failed has released the file all the same
  const int fd = fd_;
  fd_ = -1;
  if (Injected(FileStep::Closing) || ::close(fd) != 0) {
    if (errno != EINTR) Fail(FileStep::Closing, doing, errno);
  }
}

bool RosterFileWriter::PutNewFileUnderName(const std::string& doing) {
  for (;;) {
    if (rewrite_) {
      // Data that failed to reach the disk is not trusted: write the whole file again.
      size_t done = 0;
      if (!WriteAll(fd_, written_.data(), written_.size(), 0, done, FileStep::Writing) ||
          ::ftruncate(fd_, static_cast<off_t>(written_.size())) != 0) {
        const int error = errno;
        FailUnlessRefusedHere(FileStep::Writing, "writing " + name_, error);
        return false;
      }
      rewrite_ = false;
    }
    if (!Sync(fd_)) {
      rewrite_ = true;
      FailUnlessRefusedHere(FileStep::Closing, doing, errno);
      return false;
    }
    if (way_ == Way::Named) {
      if (::renameat(directory_, temporary_.c_str(), directory_, base_.c_str()) != 0) {
        FailUnlessRefusedHere(FileStep::Closing, doing, errno);
        return false;
      }
      temporary_.clear();
      return true;
    }
    const Naming naming = GiveName(doing);
    if (naming != Naming::NeedsNamedFile) return naming == Naming::Named;
    // This kernel cannot name an unnamed file here: the roster goes to a named temporary file.
    if (!OpenNamedTemporary(FileStep::Closing, doing)) return false;
    rewrite_ = true;
  }
}

RosterFileWriter::Naming RosterFileWriter::GiveName(const std::string& doing) {
  // A name still free is taken at once: nothing to rename, so no moment with a second name.
  if (target_ < 0) {
    const int error = LinkUnnamedFile(fd_, directory_, base_);
    if (error == 0) return Naming::Named;
    if (error == ENOENT) return Naming::NeedsNamedFile;
    if (error != EEXIST) Fail(FileStep::Closing, doing, error);
  }
  for (int attempt = 1;; ++attempt) {
    const std::string temporary = TemporaryName();
    // The link and the rename follow each other with nothing between: a kill leaves the temporary
    // name only in that moment, and the file is locked all along.
    const int error = LinkUnnamedFile(fd_, directory_, temporary);
    if (error == 0 && ::renameat(directory_, temporary.c_str(), directory_, base_.c_str()) == 0) return Naming::Named;
    if (error == 0) {
      // The file now has the temporary name: a retry renames it, an abandoned save removes it.
      const int renameError = errno;
      temporary_ = temporary;
      way_ = Way::Named;
      FailUnlessRefusedHere(FileStep::Closing, doing, renameError);
      return Naming::RefusedHere;
    }
    if (error == ENOENT) return Naming::NeedsNamedFile;
    if (error != EEXIST || attempt == 100) {
      FailUnlessRefusedHere(FileStep::Closing, doing, error);
      return Naming::RefusedHere;
    }
  }
}

// Writing in place. At every moment the file under the name is the old file, the new one, or a file
// that loading refuses (it starts with a zero byte, or ends in zero bytes); from before the first byte
// changes until the new one is synced, a backup of the old one stays beside it wherever the folder takes
// one. Nothing of the old file is given up before the room for the new one is taken.
void RosterFileWriter::WriteInPlace(const std::string& doing) {
  LockTarget();
  ReadOldFile();
  ReserveRoom();
  KeepBackup();
  ExtendForRoom();
  RewriteTarget(doing);
  EndInPlace();
}

// Another copy of the program writing the same file in place holds its lock for milliseconds; this save
// waits for it, so that the file is one save's or the other's, never a mixture.
void RosterFileWriter::LockTarget() {
  if (inPlace_.locked) return;
  if (!AwaitLock(target_, LOCK_EX)) Fail(FileStep::Closing, "waiting for another save of " + name_ + " to end", errno);
  inPlace_.locked = true;
}

// The old bytes, for the backup and to put back after a failure: read through a second opening of the
// same file (the kernel's resolving of the name again, checked to be the same file), when this user may
// read it.
void RosterFileWriter::ReadOldFile() {
  if (inPlace_.oldRead) return;
  inPlace_.oldRead = true;
  struct stat now {};
  if (::fstat(target_, &now) != 0) return;
  old_ = now;
  if (static_cast<uint64_t>(now.st_size) > MAX_BACKUP_BYTES) return;
  const int reader =
      ::open(name_.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (throughLink_ ? 0 : O_NOFOLLOW));
  if (reader < 0) return;
  struct stat opened {};
  std::string bytes(static_cast<size_t>(now.st_size), '\0');
  size_t done = 0;
  bool whole = ::fstat(reader, &opened) == 0 && opened.st_dev == now.st_dev && opened.st_ino == now.st_ino;
  while (whole && done < bytes.size()) {
    const ssize_t got = ::pread(reader, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    whole = got > 0;
    if (whole) done += static_cast<size_t>(got);
  }
  ::close(reader);
  if (whole) inPlace_.oldBytes = std::move(bytes);
}

// The room for the whole new roster is taken before a byte of the old one is given up, by fallocate,
// which keeps the file's size and bytes: a disk or quota too small for it leaves the old file as it was.
void RosterFileWriter::ReserveRoom() {
  if (inPlace_.reserved || inPlace_.byExtending) return;
  int error = 0;
  if (Injected(FileStep::Writing)) {
    error = errno;
  } else if (reservationRefused) {
    error = EOPNOTSUPP;
  } else {
    while (::fallocate(target_, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(written_.size())) != 0 &&
           (error = errno) == EINTR)
      error = 0;
  }
  if (error != 0 && Unsupported(error)) {
    inPlace_.byExtending = true;  // after the backup, which then holds the old roster all along
    return;
  }
  if (error != 0) {
    ReleaseRoom();
    Fail(FileStep::Writing, "reserving room for " + name_, error);
  }
  inPlace_.reserved = true;
}

// Where the file system has no fallocate, the room is taken by zero bytes after the old end. When the
// backup took the room that this needs, the backup goes and this is tried again.
void RosterFileWriter::ExtendForRoom() {
  if (inPlace_.reserved) return;
  const auto size = static_cast<off_t>(written_.size());
  for (;;) {
    if (size <= old_.st_size) break;
    if (WriteAt(target_, std::string(static_cast<size_t>(size - old_.st_size), '\0'), old_.st_size) &&
        SyncData(target_))
      break;
    const int error = errno;
    ReleaseRoom();
    if ((error == ENOSPC || error == EDQUOT) && inPlace_.backup >= 0) {
      RemoveBackupFile(inPlace_.backup, directory_, inPlace_.backupName);
      continue;
    }
    Fail(FileStep::Writing, "reserving room for " + name_, error);
  }
  inPlace_.reserved = true;
}

// The old roster goes to a backup beside the file where the folder takes one. An earlier backup, left by
// a save that was killed, is replaced only when the file now holds a whole roster: otherwise the earlier
// one may hold the only one, and it stays.
void RosterFileWriter::KeepBackup() {
  if (inPlace_.backupTried) return;
  inPlace_.backupTried = true;
  if (!inPlace_.oldBytes || inPlace_.oldBytes->empty() || directory_ < 0) return;
  const EarlierBackup earlier =
      DecodeRosterFile(*inPlace_.oldBytes).refusal ? EarlierBackup::Keep : EarlierBackup::Replace;
  inPlace_.backupName = BackupName(base_);
  inPlace_.backup = WriteBackupFile(directory_, inPlace_.backupName, *inPlace_.oldBytes, old_, earlier);
}

void RosterFileWriter::RewriteTarget(const std::string& doing) {
  const std::string writing = "writing " + name_;
  // From the zero byte on until the first byte goes back, the file is refused on load.
  if (!WriteAt(target_, std::string_view("\0", 1), 0)) Fail(FileStep::Writing, writing, errno);
  inPlace_.begun = true;
  const auto size = static_cast<off_t>(written_.size());
  const auto failed = [&](FileStep step) {
    const int error = errno;
    PutOldBytesBack();
    Fail(step, step == FileStep::Closing ? doing : writing, error);
  };
  if (!SyncData(target_)) failed(FileStep::Closing);
  if (!WriteAt(target_, std::string_view(written_).substr(1), 1)) failed(FileStep::Writing);
  if (!SyncData(target_)) failed(FileStep::Closing);
  if (!WriteAt(target_, std::string_view(written_).substr(0, 1), 0)) failed(FileStep::Writing);
  // The old bytes after the new end go last: a file cut here still loads as the new roster, whose last
  // line ends before them.
  if (::ftruncate(target_, size) != 0) failed(FileStep::Writing);
  if (!SyncData(target_)) failed(FileStep::Closing);
  inPlace_.begun = false;
  inPlace_.reserved = false;
}

bool RosterFileWriter::PutOldBytesBack() {
  if (!inPlace_.begun) return true;
  if (!inPlace_.oldBytes) return false;
  const std::string_view old = *inPlace_.oldBytes;
  const bool back = old.empty() ? ::ftruncate(target_, 0) == 0 && SyncData(target_)
                                : WriteAt(target_, old.substr(1), 1) &&
                                      ::ftruncate(target_, static_cast<off_t>(old.size())) == 0 && SyncData(target_) &&
                                      WriteAt(target_, old.substr(0, 1), 0) && SyncData(target_);
  if (!back) return false;
  inPlace_.begun = inPlace_.reserved = inPlace_.byExtending = false;
  return true;
}

// The old file's size, and the room it held, again (what the reservation took beyond them goes back).
void RosterFileWriter::ReleaseRoom() {
  if (inPlace_.begun) return;
  struct stat now {};
  if (::fstat(target_, &now) == 0 && (now.st_size != old_.st_size || now.st_blocks > old_.st_blocks) &&
      ::ftruncate(target_, old_.st_size) != 0) {
    // The room stays taken; the bytes are the old ones all the same.
  }
  inPlace_.reserved = false;
}

// Ends writing in place, finished or given up: a file left half written gets its old bytes back where
// they were read, and the backup goes once the file is whole, old or new; otherwise it stays beside it.
void RosterFileWriter::EndInPlace() {
  if (target_ >= 0 && PutOldBytesBack() && inPlace_.reserved) ReleaseRoom();
  if (inPlace_.backup >= 0) {
    if (inPlace_.begun) {
      ::close(inPlace_.backup);
    } else {
      RemoveBackupFile(inPlace_.backup, directory_, inPlace_.backupName);
    }
  }
  inPlace_ = InPlace{};
}

RosterFileReader::~RosterFileReader() {
  if (fd_ >= 0) ::close(fd_);
}

void RosterFileReader::Open(const std::string& name, const std::string& earlierName) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  name_ = name;
  read_.clear();
  const std::string doing = "opening " + name + " for reading";
  if (Injected(FileStep::Opening)) Fail(FileStep::Opening, doing, errno);
  // O_NONBLOCK: a FIFO without a writer or a terminal device gives what it has instead of waiting.
  constexpr int FLAGS = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
  int fd = ::open(name.c_str(), FLAGS);
  if (fd < 0 && errno == ENOENT && !earlierName.empty() && earlierName != name) fd = ::open(earlierName.c_str(), FLAGS);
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
  // A save of this file in place by another copy of the program ends first (after the deadline the file
  // is read as it is).
  if (seekable_) AwaitLock(fd_, LOCK_SH);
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
  if (seekable_) ::flock(fd_, LOCK_UN);
  return read_;
}

void RosterFileReader::Close() {
  if (fd_ < 0) return;
  const int fd = fd_;
  fd_ = -1;
  ::close(fd);
}

}  // namespace korvala
