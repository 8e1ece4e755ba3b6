// For tests only: file-system failures that no real setup can make, injected into the file layer.
#pragma once

#include "console/error_numbers.h"

namespace korvala {

// The next `count` file operations of this kind fail with the errno, for the failures no real setup can
// make (EIO). A count of 0 ends it.
void FailNextFileSteps(FileStep step, int errnoValue, int count);

// Behave as a file system or kernel without unnamed files would, until called with 0, 0: opening one
// fails with `openingErrno` (EOPNOTSUPP, EISDIR, EINVAL), or naming one fails with `namingErrno` (ENOENT,
// as for a user without /proc on an older kernel). 0 is no failure.
void RefuseUnnamedFiles(int openingErrno, int namingErrno);

}  // namespace korvala
