// The temporary files of a save, made in the folder of the file they become: unnamed where the file
// system has them, otherwise named ".korvala-save-XXXXXX". A temporary file is locked (flock) by its
// writer from the moment it has a name until the name is gone, so one that nobody holds locked has been
// abandoned by a save that was killed, and any later save in the folder may remove it.
#pragma once

#include <sys/types.h>

#include <string>

namespace korvala {

// An unnamed file in the folder (a descriptor opened with O_PATH or for reading), already locked, which
// disappears when closed until it is given a name; -1 with errno set when it cannot be made.
int OpenUnnamedFile(int directory, mode_t mode);

// The answers of a file system (EOPNOTSUPP) or of a kernel (EISDIR, EINVAL) without unnamed files.
bool NoUnnamedFiles(int errnoValue);

// Links the unnamed file to the name in the folder; gives 0 or the errno. ENOENT means it cannot be named
// at all (or the folder has gone, which a named temporary file then reports).
int LinkUnnamedFile(int fd, int directory, const std::string& name);

// A name for a temporary file: ".korvala-save-" and six letters or digits, different at each call.
std::string TemporaryName();

// Makes a new named temporary file in the folder, locked and still under its name, and gives its
// descriptor (open for writing) and name; -1 with errno set when none can be made.
int CreateTemporaryFile(int directory, mode_t mode, std::string& name);

// True when the name in the folder is the open file itself (not another file put there since).
bool IsNameOf(int fd, int directory, const std::string& name);

// Removes the temporary files in the folder whose writers have gone; those being written stay.
void RemoveAbandonedTemporaryFiles(int directory);

}  // namespace korvala
