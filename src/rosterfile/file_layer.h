// The file operations of saving and loading: each turns a system failure into a RunError with the
// program's error number, and each can be run again from its start after a failure.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "console/error_numbers.h"

namespace korvala {

// A file name as it is typed and shown (code page 437) in the bytes the system names files with (UTF-8):
// each character by the screen's own table, so that ASCII stays byte for byte.
std::string SystemFileName(std::string_view typed);

// Writes a roster file under a name so that the file stays what it was (its owner, group, mode, extended
// attributes, access list and inode flags, its other links, the link the name may be) and a failing disk
// never destroys it. The name is opened as the kernel resolves it, by the kernel's rules for links; what
// was opened decides the way:
//  - a regular file under its own name, with one link, in a folder that takes a new file which can be
//    given all that the old one is (owner, group, mode, extended attributes, access list, flags), is
//    replaced: the roster goes to an unnamed file in the folder (where the file system has none, a named
//    temporary file), is synced, and takes the name by a rename, so a save cut short at any moment leaves
//    the old file whole;
//  - every other regular file (reached through a link, with other links, another user's, in a folder this
//    user may not write, one whose folder has no room for a second copy, or one whose attributes or flags
//    this user may not give a new file) is written in place at Finish, under its lock (flock: a second
//    copy of the program saving it waits for the first). Nothing of it is given up before the room for
//    the whole roster is reserved, so a disk too full or a quota too small leaves it as it was; and where
//    the folder takes one, a backup of the old roster stays beside it until the new one is synced. Its
//    first byte becomes a zero byte before anything else is written and is written last, so that a file
//    cut short by a kill is refused on load, never loaded with a wrong number. A failure it sees puts the
//    old bytes back;
//  - a name not yet taken gets the new file's name only when it is whole (no half file under it);
//  - a device or other special file (/dev/full) is written directly.
// A kill can leave a temporary file (between the naming and the rename, or of a named one) or a backup;
// neither is locked by a living save any more, and the next save in that folder removes them (a backup
// only once its file holds a whole roster again).
class RosterFileWriter {
 public:
  RosterFileWriter() = default;
  // An unfinished save leaves nothing new behind: the temporary file is closed and removed, and a file
  // being written in place gets its old bytes back.
  ~RosterFileWriter();
  RosterFileWriter(const RosterFileWriter&) = delete;
  RosterFileWriter& operator=(const RosterFileWriter&) = delete;

  // Opens the file for writing, creating it or (on Finish) replacing or rewriting it.
  void Open(const std::string& name);
  // Writes one line, line end included. After a failure the same call goes on where the line stopped.
  void WriteLine(std::string_view line);
  // Flushes to the disk and puts the file in place under its name; then nothing is left open. After a
  // failure the same call begins again.
  void Finish();

 private:
  enum class Way { Direct, InPlace, Unnamed, Named };
  enum class Naming { Named, NeedsNamedFile, RefusedHere };
  void Discard();
  // Opens what the name is into target_, or leaves target_ at -1 for a name not yet taken.
  void OpenTarget(const std::string& doing);
  // Opens the name's folder into directory_; false when it cannot be opened.
  bool OpenDirectory();
  // Begins the new file that replaces the target or takes the free name; false when the target is to be
  // written in place instead.
  bool BeginNewFile(const std::string& doing);
  // Writes to a named temporary file instead (closing the unnamed one once it is open); false when the
  // target is to be written in place instead.
  bool OpenNamedTemporary(FileStep step, const std::string& doing);
  bool TakeWhatTheOldFileIs();
  // Syncs the new file and gives it the name; false when the target is to be written in place instead.
  bool PutNewFileUnderName(const std::string& doing);
  Naming GiveName(const std::string& doing);
  // Returns (for the target to be written in place) when the folder refused to replace it; otherwise
  // the failure's RunError.
  void FailUnlessRefusedHere(FileStep step, const std::string& doing, int errnoValue);
  void SwitchToInPlace();
  void DropNewFile();
  void FinishDirect(const std::string& doing);

  // Writing in place, in its order; each step is done once, and a failure repeats Finish from the first
  // step not yet done.
  void WriteInPlace(const std::string& doing);
  void LockTarget();
  void ReadOldFile();
  void ReserveRoom();
  void KeepBackup();
  void ExtendForRoom();
  void RewriteTarget(const std::string& doing);
  // Puts the old bytes back after a failure; true when the old file is whole again.
  bool PutOldBytesBack();
  // Gives back the room reserved beyond the old file's end (when nothing of it was written).
  void ReleaseRoom();
  void EndInPlace();

  std::string name_;    // as given, for the messages
  std::string base_;    // the name's last part, as its folder holds it
  int directory_ = -1;  // the name's folder
  int target_ = -1;     // the existing regular file, as the kernel opened it under the name
  bool throughLink_ = false;
  struct stat old_ {};     // of the target
  std::string temporary_;  // the name of a named temporary file
  Way way_ = Way::Direct;
  int fd_ = -1;            // the new file, or the special file written directly
  size_t offset_ = 0;      // bytes of the finished lines
  size_t lineDone_ = 0;    // bytes of the current line already written
  std::string written_;    // the finished lines: for writing in place, and to write again when syncing failed
  bool rewrite_ = false;

  // The state of writing in place.
  struct InPlace {
    bool locked = false;
    bool oldRead = false;
    std::optional<std::string> oldBytes;  // nothing when the old file could not be read whole
    bool reserved = false;
    bool byExtending = false;  // a file system without fallocate: the room is taken by writing zero bytes
    bool backupTried = false;
    int backup = -1;  // the backup, open and locked
    std::string backupName;
    bool begun = false;  // the old file is no longer whole: it starts with a zero byte
  } inPlace_;
};

// Reads a roster file whole (at most MAX_ROSTER_FILE_BYTES).
class RosterFileReader {
 public:
  RosterFileReader() = default;
  ~RosterFileReader();
  RosterFileReader(const RosterFileReader&) = delete;
  RosterFileReader& operator=(const RosterFileReader&) = delete;

  // Opens the file for reading; a directory cannot be opened as a roster file (error 75). Where no file
  // of that name is there, the earlier name, when given, is opened instead (a typed name as earlier
  // versions of the program saved it: its code page 437 bytes themselves).
  void Open(const std::string& name, const std::string& earlierName = "");
  // Reads the file from its start (a pipe or device from where it stopped). A save of the file in place by
  // another copy of the program ends first.
  std::string ReadAll();
  void Close();

 private:
  std::string name_;
  int fd_ = -1;
  bool seekable_ = true;
  std::string read_;
};

}  // namespace korvala
