// For tests only: file-system failures that no real setup can make, injected into the file layer.
#pragma once

#include "console/error_numbers.h"

namespace korvala {

// The next `count` file operations of this kind fail with the errno, for the failures no real setup can
// make (EIO, EDQUOT). A count of 0 ends it. Writing a file in place counts as its operations of writing:
// reserving the room, then each write; every sync is one of closing.
void FailNextFileSteps(FileStep step, int errnoValue, int count);
// The same after the next `passing` operations of that kind have succeeded.
void FailFileStepsAfter(FileStep step, int errnoValue, int passing, int count);

// Behave as a file system or kernel without unnamed files would, until called with 0, 0: opening one
// fails with `openingErrno` (EOPNOTSUPP, EISDIR, EINVAL), or naming one fails with `namingErrno` (ENOENT,
// as for a user without /proc on an older kernel). 0 is no failure.
void RefuseUnnamedFiles(int openingErrno, int namingErrno);

// Behave as a file system without fallocate (EOPNOTSUPP) would, until called with false.
void RefuseSpaceReservation(bool refuse);

// The process gets the signal once the file layer has written this many bytes, in the middle of the write
// where they end there: SIGKILL as a kill at an exact moment of the writing, which no real kill can aim
// at, or SIGSTOP to hold a save there. Once only; a negative count ends it.
void SignalAfterWrittenBytes(long long bytes, int signalNumber);

}  // namespace korvala
