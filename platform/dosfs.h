// The DOS view of the host file system: drive letters standing for host
// directories, 8.3 names for host names (an alias depends on the host name
// alone, so it names the same file in every run), and the translation of
// paths both ways. Lookups ignore case.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine.h"

namespace tav {

// DOS error numbers the file services give.
constexpr int kErrFileNotFound = 2;
constexpr int kErrPathNotFound = 3;
constexpr int kErrTooManyOpen = 4;
constexpr int kErrAccessDenied = 5;
constexpr int kErrInvalidDrive = 15;

// Attribute bits of a directory entry.
constexpr uint8_t kAttrReadOnly = 0x01;
constexpr uint8_t kAttrHidden = 0x02;
constexpr uint8_t kAttrSystem = 0x04;
constexpr uint8_t kAttrVolume = 0x08;
constexpr uint8_t kAttrDirectory = 0x10;
constexpr uint8_t kAttrArchive = 0x20;

void dosfs_reset(const std::vector<DriveMapping>& drives);

// Drive numbers from 0 (A:).
bool dosfs_drive_mapped(int drive);
const std::string& dosfs_drive_root(int drive);

// The host path of name in the host directory dir.
std::string dosfs_join(const std::string& dir, std::string_view name);

// "C:\DIR\NAME.EXT" for an absolute host path; empty when no drive holds it.
std::string dosfs_host_to_dos(const std::string& host_path);

// The same for many paths at once (a PATH), each directory on the way
// asked about once.
std::vector<std::string> dosfs_host_to_dos_all(const std::vector<std::string>& host_paths);

// One call's look at the host. While one lives, each host path's status
// and each directory's listing are asked for once and stand for the rest
// of it, as one DOS call reads a directory once. Only calls that change
// nothing on the host take one, since a change of their own would be
// hidden behind it. Lookups nest: the outermost one ends it.
class DosfsLookup {
 public:
  DosfsLookup();
  ~DosfsLookup();
  DosfsLookup(const DosfsLookup&) = delete;
  DosfsLookup& operator=(const DosfsLookup&) = delete;

 private:
  bool outermost_;
};
// The current lookup forgets what it has seen: the user may have changed
// things while a critical error waited for an answer.
void dosfs_look_again();
// Whether a host path is a directory (following links).
bool dosfs_is_dir(const std::string& host_path);
// Forgets which files show with .EXE: a started program may have changed
// their modes, which leaves their directories' times as they were.
void dosfs_forget_modes();

// The host names in a host directory that spell name ignoring case, in
// byte order: the first shows as the name, the others under aliases.
std::vector<std::string> dosfs_spellings(const std::string& host_dir, const std::string& name);

// The host path of an absolute, normalised DOS path ("C:\A\B" or "C:\").
// 0, or the DOS error. With last_may_be_new a missing last component is
// taken by its DOS name as given, for files about to be made. In a
// directory that may be passed through but not read, a name is looked for
// as DOS spells it and in lower case.
int dosfs_dos_to_host(const std::string& dos_path, std::string* host_path, bool last_may_be_new = false);

// Whether a text is a valid 8.3 name (upper case).
bool dosfs_valid_83(const std::string& name);

// An entry of a host directory under its DOS name.
struct DosDirEntry {
  std::string dos_name;
  std::string host_name;
};
// The entries of a host directory as they are now, in byte order of their
// host names. 0, or the host's errno when the directory cannot be read.
int dosfs_list(const std::string& host_dir, std::vector<DosDirEntry>* out);
// The same for the one entry that shows as dos_name (upper case, no
// wildcards), asking the host only about the entries that could show as
// it; none when no entry does.
int dosfs_list_named(const std::string& host_dir, const std::string& dos_name, std::vector<DosDirEntry>* out);

// What a directory entry shows of a host file: attributes (directory;
// read-only when the user cannot write it, never for a directory; hidden
// for a name beginning with "."; archive on regular files; system for
// devices, FIFOs and sockets), size (0 for directories, at most 4 GB - 1)
// and the mtime as DOS words. 0, or the host's errno (a dangling link
// gives ENOENT).
struct DosFileInfo {
  uint8_t attr = 0;
  uint32_t size = 0;
  uint16_t time = 0, date = 0;
};
int dosfs_stat(const std::string& host_path, DosFileInfo* out);

// Local time as DOS date and time words, clamped to 1980-2107, and back.
void dosfs_time_words(int64_t unix_time, uint16_t* time, uint16_t* date);
int64_t dosfs_unix_time(uint16_t time, uint16_t date);

// The 11-character form DOS matches names in ("*.EXE" is "????????EXE",
// "A" is "A          "): '*' fills the rest of its part with '?', parts
// longer than 8 and 3 are cut, "." and ".." stay themselves.
std::string dosfs_fcb_form(const std::string& name);
// Whether a DOS name matches a pattern in that form; '?' also matches the
// blanks after a short name.
bool dosfs_wild_match(const std::string& pattern11, const std::string& name);
bool dosfs_has_wildcards(const std::string& s);

// The name DOS gives a new entry: upper case, stem cut to 8 and extension
// to 3. False for one it refuses (empty, two dots, wildcards, characters
// not legal in a DOS name).
bool dosfs_new_name(const std::string& name, std::string* out);
// Whether a DOS name stands for a character device whatever its
// extension (CON, NUL, AUX, PRN): a host file of such a name shows by an
// alias, so that opening it never reaches the device instead.
bool dosfs_device_name(const std::string& name);

// "X:\A\B" from any DOS path spelling: drive letter upper-cased, '/' as
// '\', "." and ".." resolved, relative paths taken from cur_dir of that
// drive (cur_dirs[drive] without drive and leading backslash).
// Returns an empty string for a path that climbs above the root.
std::string dosfs_normalise(const std::string& path, int cur_drive, const std::vector<std::string>& cur_dirs);

}  // namespace tav
