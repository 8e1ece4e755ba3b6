// The file operations of saving and loading: each turns a system failure into a RunError with the
// program's error number, and each can be run again from its start after a failure.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <string_view>

#include "console/error_numbers.h"

namespace korvala {

// Writes a roster file under a name so that the file stays what it was (its owner, group, mode, its
// other links, the link the name may be) and a failing disk never destroys it. The name is opened as the
// kernel resolves it, by the kernel's rules for links; what was opened decides the way:
//  - a regular file under its own name, with one link and no access list, in a folder that takes a new
//    file which can be given the old one's owner, group and mode, is replaced: the roster goes to an
//    unnamed file in the folder (where the file system has none, a named ".korvala-save-XXXXXX"), is
//    synced, and takes the name by a rename, so a save cut short at any moment leaves the old file whole;
//  - every other regular file (reached through a link, with other links, another user's, in a folder this
//    user may not write, or one whose folder has no room for a second copy) is written in place at
//    Finish, and only when the roster fits into the old file's room and the free space: a disk too full
//    for it leaves the old file untouched;
//  - a name not yet taken gets the new file's name only when it is whole (no half file under it);
//  - a device or other special file (/dev/full) is written directly.
// A kill between the naming and the rename, or of a named temporary file, can leave a ".korvala-save-"
// file; it is not locked by a living save any more, and the next save in that folder removes it.
class RosterFileWriter {
 public:
  RosterFileWriter() = default;
  // An unfinished save leaves nothing new behind: the temporary file is closed and removed.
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
  bool TakeOwnerAndMode();
  // Syncs the new file and gives it the name; false when the target is to be written in place instead.
  bool PutNewFileUnderName(const std::string& doing);
  Naming GiveName(const std::string& doing);
  // Returns (for the target to be written in place) when the folder refused to replace it; otherwise
  // the failure's RunError.
  void FailUnlessRefusedHere(FileStep step, const std::string& doing, int errnoValue);
  void SwitchToInPlace();
  void DropNewFile();
  void WriteInPlace(const std::string& doing);
  void FinishDirect(const std::string& doing);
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
};

// Reads a roster file whole (at most MAX_ROSTER_FILE_BYTES).
class RosterFileReader {
 public:
  RosterFileReader() = default;
  ~RosterFileReader();
  RosterFileReader(const RosterFileReader&) = delete;
  RosterFileReader& operator=(const RosterFileReader&) = delete;

  // Opens the file for reading; a directory cannot be opened as a roster file (error 75).
  void Open(const std::string& name);
  // Reads the file from its start (a pipe or device from where it stopped).
  std::string ReadAll();
  void Close();

 private:
  std::string name_;
  int fd_ = -1;
  bool seekable_ = true;
  std::string read_;
};

}  // namespace korvala
