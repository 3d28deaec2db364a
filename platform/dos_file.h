// DOS file services of the running program: handles through the job file
// table in its PSP (PSP:18h) and the system file table behind it,
// directories, find first/next over a DTA, attributes, file times and free
// space. Every result is 0 or the DOS error number, outputs by pointer.
//
// A drive that fails raises a critical error for the program's handler
// (platform/critical_error.h) where DOS would raise one: a mapped drive
// whose host directory is missing is not ready, a read-only mount is
// write-protected, a host I/O error is a read or write fault. Retry
// repeats the operation; fail gives error 83; without a handler the call
// gives the error that matches (21, 19, 29, 30 ...). Ignore is allowed for
// reading and writing file data only: a read then gives the bytes asked
// for up to the end of the file as zeros, a write reports every byte
// written, and the position moves on as if they had been. For every other
// call ignore counts as fail.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/critical_error.h"
#include "platform/dosfs.h"

namespace tav {

constexpr int kErrInvalidFunction = 1;
constexpr int kErrInvalidHandle = 6;
constexpr int kErrInvalidAccess = 12;
constexpr int kErrCurrentDirectory = 16;
constexpr int kErrNotSameDevice = 17;
constexpr int kErrNoMoreFiles = 18;
constexpr int kErrFileExists = 80;

// dos_create: not a DOS attribute bit. The file is made for the user alone
// (0600 on the host), for files that hold passwords; an existing file
// loses its group and other permissions. Without it a new file gets 0666
// less the umask.
constexpr uint16_t kCreatePrivate = 0x8000;

// dos_open modes: access in bits 0-2 (sharing bits 4-6 are taken and
// ignored), and bit 7 keeps the handle from a started program.
constexpr uint8_t kOpenRead = 0;
constexpr uint8_t kOpenWrite = 1;
constexpr uint8_t kOpenReadWrite = 2;
constexpr uint8_t kOpenNoInherit = 0x80;

// The standard handles every program starts with.
constexpr int kStdIn = 0;
constexpr int kStdOut = 1;
constexpr int kStdErr = 2;
constexpr int kStdAux = 3;
constexpr int kStdPrn = 4;

constexpr uint8_t kSeekSet = 0;
constexpr uint8_t kSeekCur = 1;
constexpr uint8_t kSeekEnd = 2;

// Function 3Ch: makes the file, or empties an existing one (not a
// read-only file or a directory: 5), opened for reading and writing. A
// new file has the DOS name as given (upper case, cut to 8.3). Attribute
// read-only makes the file read-only but the handle may still write, as
// on DOS; volume and directory bits give 5. The devices CON, NUL, AUX and
// PRN are opened as devices.
int dos_create(const char* path, uint16_t attrs, int* handle);
// Function 5Bh: as 3Ch, but a name that exists (a symbolic link on the
// host included, even one that points nowhere) gives 80 and is left alone.
int dos_create_new(const char* path, uint16_t attrs, int* handle);
// Function 5Ah: a new file under a name that nothing in the directory has,
// made as 5Bh makes one. path holds the directory ("C:\WORK\", "C:", or
// empty for the current one); the name, eight hex digits, is added to it.
// size is path's buffer, which needs room for 13 more characters (else 3,
// as for a path that is not there). Two programs asking at once never get
// the same file. 0, or the DOS error with path as it was.
int dos_create_temp(char* path, size_t size, uint16_t attrs, int* handle);
// Not a DOS function: the file from (a finished temporary) takes the
// place of to in one step, so that to is at no moment missing or half
// written, as the host's rename does it. A name that is there keeps its
// host name and is replaced, a symbolic link itself and not what it
// points at; a new name is named as 3Ch names a new file. Either way the
// file gets the permissions 3Ch gives a new file of that name made with
// attrs (a program stays one). 0, or the DOS error with both files as
// they were: 17 across drives, 5 for a directory, a read-only file or a
// device's name at to.
int dos_replace(const char* from, const char* to, uint16_t attrs);
// Function 3Dh. A file opened for reading by a bare name (no drive, no
// directory) that the current directory lacks is looked for in the
// machine's append directories, as under DOS's APPEND.
int dos_open(const char* path, uint8_t mode, int* handle);
// The host path of the file a bare name finds in the append directories:
// 0, or 2 (also for a name with a drive or a directory).
int dos_append_find(const char* name, std::string* host);
// Function 3Eh.
int dos_close(int handle);
// Function 3Fh. Handle 0 on the console reads a line with echo, ending in
// CR LF, as DOS's cooked input does.
int dos_read(int handle, void* buf, uint16_t count, uint16_t* got);
// Function 40h. A count of 0 sets the end of the file at the position.
// A full disk writes fewer bytes without an error, as DOS does.
int dos_write(int handle, const void* buf, uint16_t count, uint16_t* written);
// Function 42h: from the start (offset taken unsigned), the position or
// the end. The position is DOS's 32 bits and may lie beyond the end.
int dos_seek(int handle, int32_t offset, uint8_t whence, uint32_t* new_pos);
// Functions 45h and 46h: a second handle on the same open file, sharing
// its position.
int dos_dup(int handle, int* new_handle);
int dos_dup2(int handle, int target);
// Function 41h: no wildcards; a read-only file or a directory gives 5.
int dos_delete(const char* path);
// Function 56h: renames or moves a file within a drive (17 across
// drives; 5 when the new name exists, also when another program makes it
// at the same moment). A directory may be renamed but not moved.
int dos_rename(const char* from, const char* to);
// Function 43h. Read-only set clears the host's write bits, cleared gives
// the user write permission again (and group and other as the umask
// lets); hidden, system and archive are accepted and not kept. Volume and
// directory bits give 5. Directories are never read-only.
int dos_get_attr(const char* path, uint16_t* attrs);
int dos_set_attr(const char* path, uint16_t attrs);
// Function 57h: the file's time as DOS words (local time; seconds in
// twos).
int dos_get_ftime(int handle, uint16_t* time, uint16_t* date);
int dos_set_ftime(int handle, uint16_t time, uint16_t date);
// Not a DOS function: whether the open file is kept from other users (the
// world may not read it), so that a copy of it is made with
// kCreatePrivate and is never more open than the file. False for devices
// and unknown handles.
bool dos_file_private(int handle);
// Not a DOS function: the open file handle gets the permissions of the
// open file like (read, write and execute for the user, the group and
// others; never a set-id bit), for a file made to stand in for another
// and never more open than it. 0, 6 when either handle is no file's, or
// 5.
int dos_match_access(int like, int handle);
// Functions 39h and 3Ah. rmdir of a directory that is not empty gives 5,
// of the current directory of its drive 16.
int dos_mkdir(const char* path);
int dos_rmdir(const char* path);

// The disk transfer area of find first/next, in DOS's layout.
struct Dta {
  uint8_t reserved[21];   // 00h the search in progress (ours)
  uint8_t attr;           // 15h
  uint8_t time[2];        // 16h
  uint8_t date[2];        // 18h
  uint8_t size[4];        // 1Ah
  char name[13];          // 1Eh ASCIIZ
};
static_assert(sizeof(Dta) == 43);
static_assert(offsetof(Dta, attr) == 0x15 && offsetof(Dta, time) == 0x16 && offsetof(Dta, date) == 0x18);
static_assert(offsetof(Dta, size) == 0x1A && offsetof(Dta, name) == 0x1E);

inline uint16_t dta_time(const Dta& d) { return static_cast<uint16_t>(d.time[0] | d.time[1] << 8); }
inline uint16_t dta_date(const Dta& d) { return static_cast<uint16_t>(d.date[0] | d.date[1] << 8); }
inline uint32_t dta_size(const Dta& d) {
  return static_cast<uint32_t>(d.size[0] | d.size[1] << 8 | d.size[2] << 16) | static_cast<uint32_t>(d.size[3]) << 24;
}

// Functions 1Ah and 2Fh. The default DTA is at PSP:80h of the running program.
void dos_set_dta(Dta* dta);
Dta* dos_get_dta();

// Functions 4Eh and 4Fh, into dta or, when it is null, the current DTA.
// An entry is found when each of its hidden, system and directory bits is
// in attrs; "." and ".." come first in every directory but a root. Volume
// label (08h) alone finds nothing, as the host has no labels; with other
// bits it is not looked at. Wildcards match as DOS matches 8.3 names: a
// pattern without a dot finds only names without an extension, "*.*"
// every name. 2 or 3 when find first finds nothing or no such directory;
// 18 when find next is at the end.
int dos_find_first(const char* pattern, uint16_t attrs, Dta* dta = nullptr);
int dos_find_next(Dta* dta = nullptr);

// Function 36h for drive (0 = default, 1 = A): 512-byte sectors, the
// smallest cluster that keeps the count within 16 bits up to 64 sectors,
// counts cut at 65535 as DOS reports big disks. 0, or 15.
struct DiskFree {
  uint16_t sectors_per_cluster = 0;
  uint16_t free_clusters = 0;
  uint16_t bytes_per_sector = 0;
  uint16_t total_clusters = 0;
};
int dos_get_free_space(int drive, DiskFree* out);

// The files of path's directory whose host names spell its last part and
// differ in case alone (a Linux directory can hold TAVELLO5.CNF and
// tavello5.cnf, DOS cannot), in byte order; the first is the one path
// designates. Fewer than two when there is no such clash.
std::vector<std::string> dos_same_name_files(const char* path);

// Whether a drive letter (0 = A) is there, as selecting it and reading the
// current drive back tells a program (functions 0Eh and 19h). A drive that
// is there may still not be ready.
bool dos_drive_exists(int drive);
// What DOS finds when it goes to a drive's disk for a directory (function
// 3Bh): 0 when it is ready; a mapped drive whose host directory is missing
// raises the critical error "not ready" and gives what the answer makes of
// it (retry looks again). 15 for a drive that is not there.
int dos_drive_ready(int drive);

// EXEC and terminate: the child gets the parent's handles that were not
// opened no-inherit; a program ending closes all of its handles.
void dos_files_inherit(uint16_t parent_psp, uint16_t child_psp);
void dos_files_close_all(uint16_t psp);

// Forgets every byte the handles have read ahead of their files, for when
// something else may change them (a started program).
void dos_files_drop_read_ahead();

// Power-on: every file closed, no search, the default DTA, no handler.
void dos_files_reset();

}  // namespace tav
