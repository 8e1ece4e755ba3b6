// The Printer: 80-column line rules, each finished line appended to the printout file, and whole
// printouts sent to the print spooler.
#include "console/printer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "console/console.h"
#include "console/error_numbers.h"
#include "console/run_error.h"

namespace korvala {

namespace {

// The character devices of printers: the parallel port printers (major 6) and the USB printers (major
// 180, minors 0 to 15).
bool IsPrinterDevice(const struct stat& status) {
  if (!S_ISCHR(status.st_mode)) return false;
  const unsigned int majorNumber = major(status.st_rdev);
  return majorNumber == 6 || (majorNumber == 180 && minor(status.st_rdev) < 16);
}

struct PrintFailure {
  int number;
  std::string where;
};

// The printout file, opened for appending so that the opening can never block: a FIFO without a reader
// (or a device that is not there) fails at once instead. Closed when this goes.
class PrintoutFile {
 public:
  explicit PrintoutFile(const std::string& path)
      : fd_(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644)) {}
  ~PrintoutFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  PrintoutFile(const PrintoutFile&) = delete;
  PrintoutFile& operator=(const PrintoutFile&) = delete;

  int fd() const { return fd_; }
  // Closes the file; false (errno set) when closing failed.
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

// Writes all the bytes; a device that takes nothing waits for it, beside the keyboard when given, up to
// PRINT_SYSTEM_DEADLINE from its last progress. Gives the bytes written and the failure, if any.
size_t WriteAll(int fd, std::string_view bytes, const std::string& path, Console* keyboard,
                std::optional<PrintFailure>& failure) {
  size_t done = 0;
  auto deadline = Clock::now() + PRINT_SYSTEM_DEADLINE;
  while (done < bytes.size()) {
    const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (written > 0) {
      done += static_cast<size_t>(written);
      deadline = Clock::now() + PRINT_SYSTEM_DEADLINE;
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      WaitEnd end = WaitEnd::Deadline;
      if (keyboard != nullptr) {
        end = keyboard->AwaitDescriptorOrEsc(fd, POLLOUT, deadline);
      } else if (AwaitDescriptor(fd, POLLOUT, deadline)) {
        end = WaitEnd::Ready;
      }
      if (end == WaitEnd::Esc) throw OperationAbandoned{};
      if (end == WaitEnd::Deadline) {
        failure = PrintFailure{ERROR_DEVICE_TIMEOUT, path + " took nothing within " +
                                                         std::to_string(PRINT_SYSTEM_DEADLINE.count()) + " seconds"};
        return done;
      }
      continue;
    }
    failure = PrintFailure{ERROR_DEVICE_IO, FailurePlace("writing to " + path, written < 0 ? errno : ENOSPC)};
    return done;
  }
  return done;
}

// Appends the bytes to the file, after a form feed when asked for and the file already holds an earlier
// printout. Gives nothing when it worked, otherwise what failed (nothing is retried here). A line that a
// regular file took only in part is cut off again, so that printing it once more gives it exactly once;
// when even that fails, the failure says so.
std::optional<PrintFailure> AppendToFile(const std::string& path, std::string_view bytes, bool newPageAfterEarlier,
                                         Console* keyboard) {
  PrintoutFile file(path);
  if (file.fd() < 0) {
    // ENXIO: a FIFO that nobody reads, or a device file whose device is not there: switched off.
    const int number = errno == ENXIO ? ERROR_DEVICE_TIMEOUT : ERROR_DEVICE_IO;
    return PrintFailure{number, FailurePlace("opening " + path, errno)};
  }
  struct stat status {};
  if (::fstat(file.fd(), &status) != 0) return PrintFailure{ERROR_DEVICE_IO, FailurePlace("examining " + path, errno)};
  const bool regular = S_ISREG(status.st_mode);
  if (!regular && ::isatty(file.fd()) == 0 && !IsPrinterDevice(status))
    return PrintFailure{ERROR_DEVICE_FAULT, path + " is no regular file, terminal or printer"};
  std::string withFormFeed;
  if (newPageAfterEarlier && regular && status.st_size > 0) {
    withFormFeed.reserve(bytes.size() + 1);
    withFormFeed += FORM_FEED;
    withFormFeed += bytes;
    bytes = withFormFeed;
  }
  std::optional<PrintFailure> failure;
  const size_t done = WriteAll(file.fd(), bytes, path, keyboard, failure);
  if (failure && regular && done > 0 && ::ftruncate(file.fd(), status.st_size) != 0)
    failure->where += "; " + FailurePlace("taking back the part of the line written", errno);
  if (!file.Close() && !failure) {
    failure = PrintFailure{ERROR_DEVICE_IO, FailurePlace("closing " + path, errno)};
    if (regular && ::truncate(path.c_str(), status.st_size) != 0)
      failure->where += "; " + FailurePlace("taking back the line written", errno);
  }
  return failure;
}

}  // namespace

std::string PrintFileText(std::string_view codePage437) {
  std::string text(codePage437);
  for (char& character : text) {
    const auto byte = static_cast<unsigned char>(character);
    if (byte < 32 || byte == 127) character = CONTROL_BYTE_IN_FILE;
  }
  return text;
}

void Printer::BeginPrintout(Console& console, std::string title) {
  unanswered_.Drop();  // an earlier printout's, given up
  inPrintout_ = true;
  atPrintoutStart_ = true;
  destination_.reset();
  job_.clear();
  title_ = std::move(title);
  keyboard_ = &console;
}

// A spooler that does not take the job is a device that is not ready, whatever it said.
void Printer::EndPrintout() {
  if (inPrintout_ && destination_ == PrintDestination::Spooler && !job_.empty()) {
    if (const auto failure = SubmitPrintJob(job_, title_, keyboard_, &unanswered_))
      throw RunError(ERROR_DEVICE_IO, "sending the printout to the print spooler: " + *failure);
  }
  inPrintout_ = false;
  atPrintoutStart_ = false;
  destination_.reset();
  job_.clear();
  keyboard_ = nullptr;
}

void Printer::Append(std::string_view fileText, std::string_view jobText) {
  pendingFile_.append(fileText);
  pendingJob_.append(jobText);
}

void Printer::PrintText(std::string_view text) {
  const int length = static_cast<int>(text.size());
  if (column_ + length > PRINTER_COLUMNS && length <= PRINTER_COLUMNS) {
    Append("\r\n", "\r\n");
    column_ = 0;
  }
  Append(PrintFileText(text), PrintJobText(text));
  column_ += length;
}

void Printer::FormFeed() {
  if (column_ + 1 > PRINTER_COLUMNS) {
    Append("\r\n", "\r\n");
    column_ = 0;
  }
  const std::string formFeed(1, FORM_FEED);
  Append(formFeed, formFeed);
  column_ += 1;
}

void Printer::TabTo(int n) {
  const int target = (n >= 1 && n <= 256) ? ((n - 1) % PRINTER_COLUMNS) + 1 : 1;
  if (column_ + 1 > target) {
    Append("\r\n", "\r\n");
    column_ = 0;
  }
  const std::string blanks(static_cast<size_t>(target - 1 - column_), ' ');
  Append(blanks, blanks);
  column_ = target - 1;
}

void Printer::EndLine() {
  Append("\r\n", "\r\n");
  column_ = 0;
  std::string fileBytes;
  std::string jobBytes;
  fileBytes.swap(pendingFile_);
  jobBytes.swap(pendingJob_);
  // Lines outside a printout go to the file, as they always did.
  if (inPrintout_ && !destination_)
    destination_ =
        output_ == PrinterOutput::SpoolerWhenThereIsOne ? FindPrintDestination(keyboard_) : PrintDestination::File;
  if (inPrintout_ && destination_ == PrintDestination::Spooler) {
    job_ += jobBytes;
    return;
  }
  WriteToFile(fileBytes);
}

// A printer that cannot take the line is a device that is not ready, whatever the file system said.
void Printer::WriteToFile(const std::string& bytes) {
  if (const auto failure =
          AppendToFile(path_, bytes, inPrintout_ && atPrintoutStart_, inPrintout_ ? keyboard_ : nullptr))
    throw RunError(failure->number, "printing: " + failure->where);
  atPrintoutStart_ = false;
}

}  // namespace korvala
