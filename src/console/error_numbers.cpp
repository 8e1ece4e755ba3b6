// The errno table and the names of the error numbers.
#include "console/error_numbers.h"

#include <cerrno>
#include <cstring>

#include "console/run_error.h"

namespace korvala {

// Only Opening is told apart: Writing, Reading and Closing give the same number for the same
// errno. EACCES, for example, is 75 on Opening and 70 in the other three steps.
int ErrorNumberOf(int errnoValue, FileStep step) {
  switch (errnoValue) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    // A file that cannot be opened as asked: a directory, a file that may not be written or read, a
    // device that is not there behind the name, a FIFO without a reader.
    case EACCES:
    case EPERM: return step == FileStep::Opening ? ERROR_PATH_FILE_ACCESS : ERROR_PERMISSION_DENIED;
    // These five share 75 with EACCES on Opening but part from it later: EBUSY while writing is
    // 57, not 70.
    case EISDIR:
    case ENXIO:
    case ENODEV:
    case ETXTBSY:
    case EBUSY: return step == FileStep::Opening ? ERROR_PATH_FILE_ACCESS : ERROR_DEVICE_IO;
    // A read-only file system gives 70 in every step, so even on Opening it differs from the 75 of
    // EACCES.
    case EROFS: return ERROR_PERMISSION_DENIED;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return ERROR_DISK_FULL;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_FILES;
    case ENAMETOOLONG:
    case EILSEQ:
    case ELOOP: return ERROR_BAD_FILE_NAME;
    // The name can be at fault only while the file is being opened; after that EINVAL counts as a
    // device error.
    case EINVAL: return step == FileStep::Opening ? ERROR_BAD_FILE_NAME : ERROR_DEVICE_IO;
    case EIO: return ERROR_DEVICE_IO;
    case ENOMEDIUM: return ERROR_DISK_NOT_READY;
    case EMEDIUMTYPE: return ERROR_DISK_MEDIA;
    case ETIMEDOUT: return ERROR_DEVICE_TIMEOUT;
    default: return ERROR_DEVICE_IO;
  }
}

// The views point at string literals, so they stay valid after the call. The case labels must
// differ, so two constants with one value would not compile.
std::string_view ErrorName(int number) {
  switch (number) {
    case ERROR_NUMERIC_OVERFLOW: return "numeric overflow";
    case ERROR_POSITION_OUT_OF_RANGE: return "position out of range";
    case ERROR_DEVICE_TIMEOUT: return "device timeout";
    case ERROR_DEVICE_FAULT: return "device fault";
    case ERROR_OUT_OF_PAPER: return "out of paper";
    case ERROR_FILE_NOT_FOUND: return "file not found";
    case ERROR_DEVICE_IO: return "device input/output error";
    case ERROR_DISK_FULL: return "disk full";
    case ERROR_PAST_END_OF_FILE: return "reading past the end of a file";
    case ERROR_BAD_FILE_NAME: return "bad file name";
    case ERROR_TOO_MANY_FILES: return "too many files";
    case ERROR_DEVICE_UNAVAILABLE: return "device unavailable";
    case ERROR_PERMISSION_DENIED: return "permission denied";
    case ERROR_DISK_NOT_READY: return "disk not ready";
    case ERROR_DISK_MEDIA: return "disk-media error";
    case ERROR_PATH_FILE_ACCESS: return "path or file access error";
    case ERROR_PATH_NOT_FOUND: return "path not found";
    default: return "unknown error";
  }
}

std::string FailurePlace(std::string_view doing, int errnoValue) {
  // strerror may reuse its buffer on a later call, so its words are copied into the result at
  // once. ENOSPC with "writing" gives "writing (No space left on device)" in the C locale.
  return std::string(doing) + " (" + std::strerror(errnoValue) + ")";
}

}  // namespace korvala
