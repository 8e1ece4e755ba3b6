// The files a save makes beside the file it writes, in that file's folder: its temporary files, and the
// backup of the old roster that a save in place keeps until the new one is whole.
//  - A temporary file is unnamed where the file system has them, otherwise named ".korvala-save-" and
//    twelve letters or digits, the last four of which check the first eight.
//  - A backup is named after the file it keeps: "roster.txt" has "roster.txt.korvala-backup-" and four
//    letters or digits that check the name before them, so that it sorts beside its file.
// Each is locked (flock) by the save that made it from the moment it has a name until the name is gone,
// so one that nobody holds locked was left by a save that was killed. Only a name that checks, on a
// regular file with one link and no more bytes than a save writes, is ever taken for one of these.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <string_view>

namespace korvala {

// The most bytes of an old file that a save in place keeps a backup of (and can put back).
constexpr size_t MAX_BACKUP_BYTES = 16 * 1024 * 1024;

// An unnamed file in the folder (a descriptor opened with O_PATH or for reading), already locked, which
// disappears when closed until it is given a name; -1 with errno set when it cannot be made.
int OpenUnnamedFile(int directory, mode_t mode);

// The answers of a file system (EOPNOTSUPP) or of a kernel (EISDIR, EINVAL) without unnamed files.
bool NoUnnamedFiles(int errnoValue);

// Links the unnamed file to the name in the folder; gives 0 or the errno. ENOENT means it cannot be named
// at all (or the folder has gone, which a named temporary file then reports).
int LinkUnnamedFile(int fd, int directory, const std::string& name);

// A name for a temporary file, different at each call.
std::string TemporaryName();

// Makes a new named temporary file in the folder, locked and still under its name, and gives its
// descriptor (open for writing) and name; -1 with errno set when none can be made.
int CreateTemporaryFile(int directory, mode_t mode, std::string& name);

// True when the name in the folder is the open file itself (not another file put there since).
bool IsNameOf(int fd, int directory, const std::string& name);

// The name of the backup of the file with this last part; empty when the folder could not hold a name
// that long.
std::string BackupName(std::string_view base);

// What a backup does to an earlier backup of the same file that a killed save left.
enum class EarlierBackup { Replace, Keep };

// Writes the old file's bytes to a backup in the folder, synced, with its name (and the folder's entry)
// on the disk: readable by the old file's owner alone. Gives its descriptor, still locked, or -1 when the
// folder does not take it (no room, no right, an earlier backup to keep); then nothing is left of it.
int WriteBackupFile(int directory, const std::string& name, std::string_view bytes, const struct stat& old,
                    EarlierBackup earlier);

// Removes the backup (when the name is still the open file) and closes it.
void RemoveBackupFile(int& fd, int directory, const std::string& name);

// Removes what killed saves left in the folder: temporary files, and backups once the file they keep
// holds a whole roster again. Those of a save under way stay, and so does a backup whose file is refused
// on load (or gone): it may hold the only whole roster. At one call it reads no more than the first
// MAX_ENTRIES_LOOKED_AT entries of the folder and looks closer at no more than MAX_FILES_EXAMINED of
// them, so that however many look-alike names a shared folder holds, a save pays little for them.
constexpr int MAX_ENTRIES_LOOKED_AT = 10000;
constexpr int MAX_FILES_EXAMINED = 16;
void RemoveAbandonedFiles(int directory);

}  // namespace korvala
