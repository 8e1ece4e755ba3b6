// The Printer: 80-column line rules, each finished line appended to the printout file, and whole
// printouts sent to the print spooler.
#include "console/printer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "console/error_numbers.h"
#include "console/run_error.h"

namespace korvala {

namespace {

// Appends the bytes to the file, after a form feed when asked for and the file already holds an earlier
// printout. Gives nothing when it worked, otherwise what failed (nothing is retried here). A line that a
// regular file took only in part is cut off again, so that printing it once more gives it exactly once;
// when even that fails, the failure says so.
std::optional<std::string> AppendToFile(const std::string& path, std::string_view bytes, bool newPageAfterEarlier) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return FailurePlace("opening " + path, errno);
  struct stat status {};
  const bool regular = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
  std::string withFormFeed;
  if (newPageAfterEarlier && regular && status.st_size > 0) {
    withFormFeed.reserve(bytes.size() + 1);
    withFormFeed += FORM_FEED;
    withFormFeed += bytes;
    bytes = withFormFeed;
  }
  std::optional<std::string> failure;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      failure = FailurePlace("writing to " + path, written < 0 ? errno : ENOSPC);
      break;
    }
    done += static_cast<size_t>(written);
  }
  if (failure && regular && done > 0 && ::ftruncate(fd, status.st_size) != 0)
    *failure += "; " + FailurePlace("taking back the part of the line written", errno);
  if (::close(fd) != 0 && !failure) {
    failure = FailurePlace("closing " + path, errno);
    if (regular && ::truncate(path.c_str(), status.st_size) != 0)
      *failure += "; " + FailurePlace("taking back the line written", errno);
  }
  return failure;
}

}  // namespace

void Printer::BeginPrintout() {
  inPrintout_ = true;
  atPrintoutStart_ = true;
  destination_.reset();
  job_.clear();
}

// A spooler that does not take the job is a device that is not ready, whatever it said.
void Printer::EndPrintout() {
  if (inPrintout_ && destination_ == PrintDestination::Spooler && !job_.empty()) {
    if (const auto failure = SubmitPrintJob(PrintJobText(job_)))
      throw RunError(ERROR_DEVICE_IO, "sending the printout to the print spooler: " + *failure);
  }
  inPrintout_ = false;
  atPrintoutStart_ = false;
  destination_.reset();
  job_.clear();
}

void Printer::PrintText(std::string_view text) {
  const int length = static_cast<int>(text.size());
  if (column_ + length > PRINTER_COLUMNS && length <= PRINTER_COLUMNS) {
    pending_ += "\r\n";
    column_ = 0;
  }
  pending_.append(text);
  column_ += length;
}

void Printer::TabTo(int n) {
  const int target = (n >= 1 && n <= 256) ? ((n - 1) % PRINTER_COLUMNS) + 1 : 1;
  if (column_ + 1 > target) {
    pending_ += "\r\n";
    column_ = 0;
  }
  pending_.append(static_cast<size_t>(target - 1 - column_), ' ');
  column_ = target - 1;
}

void Printer::EndLine() {
  pending_ += "\r\n";
  column_ = 0;
  std::string bytes;
  bytes.swap(pending_);
  // Lines outside a printout go to the file, as they always did.
  if (inPrintout_ && !destination_)
    destination_ = output_ == PrinterOutput::SpoolerWhenThereIsOne ? FindPrintDestination() : PrintDestination::File;
  if (inPrintout_ && destination_ == PrintDestination::Spooler) {
    job_ += bytes;
    return;
  }
  WriteToFile(bytes);
}

// A printer that cannot take the line is a device that is not ready, whatever the file system said.
void Printer::WriteToFile(const std::string& bytes) {
  if (const auto failure = AppendToFile(path_, bytes, inPrintout_ && atPrintoutStart_))
    throw RunError(ERROR_DEVICE_IO, "printing: " + *failure);
  atPrintoutStart_ = false;
}

}  // namespace korvala
