// The file operations of saving and loading: each turns a system failure into a RunError with the
// program's error number, and each can be run again from its start after a failure.
#pragma once

#include <string>
#include <string_view>

#include "console/error_numbers.h"

namespace korvala {

// Writes a roster file so that the previous file of that name is never destroyed: a regular file (or a
// name not yet taken) is written to a temporary file in the same directory, synced, and renamed over the
// name only by Finish. A device or other special file (/dev/full) is written directly.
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
  void Discard();
  std::string name_;       // as given, for the messages
  std::string target_;     // the file the temporary file replaces
  std::string temporary_;  // empty when the file is written directly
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

// Tests only: the next `count` file operations of this kind fail with the errno, for the failures no
// real setup can make (EIO). A count of 0 ends it.
void FailNextFileSteps(FileStep step, int errnoValue, int count);

}  // namespace korvala
