// The file operations of saving and loading: each turns a system failure into a RunError with the
// program's error number, and each can be run again from its start after a failure.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "console/error_numbers.h"

namespace korvala {

// Writes a roster file so that the previous file of that name is never destroyed and a save cut short
// at any moment, even by SIGKILL, leaves no file behind. A regular file (or a name not yet taken) is
// written to an unnamed temporary file in the same directory, synced, and given its name only by
// Finish: linked to the name when it is free, otherwise linked to a temporary name and at once renamed
// over the old file. A kill between those two calls (tens of microseconds) is the one moment that leaves
// a ".korvala-save-XXXXXX" holding the new roster beside the old file. Where the file system has no
// unnamed files, a named temporary file is written instead, which a kill before its rename leaves. A
// device or other special file (/dev/full) is written directly.
class RosterFileWriter {
 public:
  RosterFileWriter() = default;
  // An unfinished save leaves nothing behind: the temporary file is closed and removed.
  ~RosterFileWriter();
  RosterFileWriter(const RosterFileWriter&) = delete;
  RosterFileWriter& operator=(const RosterFileWriter&) = delete;

  // Opens the file for writing, creating it or (on Finish) replacing it.
  void Open(const std::string& name);
  // Writes one line, line end included. After a failure the same call goes on where the line stopped.
  void WriteLine(std::string_view line);
  // Flushes to the disk and puts the file in place under its name; then nothing is left open.
  void Finish();

 private:
  enum class Way { Direct, Unnamed, Named };
  void Discard();
  // Writes to a named temporary file instead (closing the unnamed one once it is open).
  void OpenNamedTemporary(FileStep step, const std::string& doing);
  // Puts the synced unnamed file under the target's name; false when it cannot be named at all.
  bool GiveName(const std::string& doing);
  std::string name_;       // as given, for the messages
  std::string target_;     // the file the temporary file replaces
  std::string temporary_;  // the name of a named temporary file
  Way way_ = Way::Direct;
  bool targetExists_ = false;
  mode_t mode_ = 0;        // of the new file: the old file's, or the default for a new one
  uid_t owner_ = 0;       // of the old file
  gid_t group_ = 0;
  int fd_ = -1;
  size_t offset_ = 0;      // bytes of the finished lines
  size_t lineDone_ = 0;    // bytes of the current line already written
  std::string written_;    // the finished lines, to write again when syncing failed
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
