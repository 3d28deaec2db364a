// The DOS view of the host file system: drive letters standing for host
// directories, 8.3 names for host names (aliases kept for the run), and
// the translation of paths both ways. Lookups ignore case.
#pragma once
#include <string>
#include <vector>

#include "platform/machine.h"

namespace tav {

// DOS error numbers the file services give.
constexpr int kErrFileNotFound = 2;
constexpr int kErrPathNotFound = 3;
constexpr int kErrTooManyOpen = 4;
constexpr int kErrAccessDenied = 5;
constexpr int kErrInvalidDrive = 15;

void dosfs_reset(const std::vector<DriveMapping>& drives);

// Drive numbers from 0 (A:).
bool dosfs_drive_mapped(int drive);
const std::string& dosfs_drive_root(int drive);

// "C:\DIR\NAME.EXT" for an absolute host path; empty when no drive holds it.
std::string dosfs_host_to_dos(const std::string& host_path);

// The host path of an absolute, normalised DOS path ("C:\A\B" or "C:\").
// 0, or the DOS error. With last_may_be_new a missing last component is
// taken by its DOS name as given, for files about to be made.
int dosfs_dos_to_host(const std::string& dos_path, std::string* host_path, bool last_may_be_new = false);

// Whether a text is a valid 8.3 name (upper case).
bool dosfs_valid_83(const std::string& name);

// "X:\A\B" from any DOS path spelling: drive letter upper-cased, '/' as
// '\', "." and ".." resolved, relative paths taken from cur_dir of that
// drive (cur_dirs[drive] without drive and leading backslash).
// Returns an empty string for a path that climbs above the root.
std::string dosfs_normalise(const std::string& path, int cur_drive, const std::vector<std::string>& cur_dirs);

}  // namespace tav
