// The Printer: 80-column line rules, and each finished line appended to the printout file.
#include "console/printer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "console/run_error.h"

namespace korvala {

namespace {

// Appends the bytes to the file; gives false on any failure (nothing is retried here). A line that a
// regular file took only in part is cut off again, so that printing it once more gives it exactly once.
bool AppendToFile(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  struct stat status {};
  const bool regular = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
  size_t done = 0;
  bool ok = true;
  while (done < bytes.size()) {
    const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(written);
  }
  if (!ok && regular && done > 0) (void)::ftruncate(fd, status.st_size);
  if (::close(fd) != 0) {
    if (ok && regular) (void)::truncate(path.c_str(), status.st_size);
    ok = false;
  }
  return ok;
}

}  // namespace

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

// A printer that cannot take the line is a device that is not ready, whatever the file system said.
void Printer::EndLine() {
  pending_ += "\r\n";
  column_ = 0;
  std::string bytes;
  bytes.swap(pending_);
  if (!AppendToFile(path_, bytes)) throw RunError(ERROR_DEVICE_IO, "printing to " + path_);
}

}  // namespace korvala
