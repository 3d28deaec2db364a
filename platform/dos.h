// DOS services of the running program: version, Ctrl-Break checking, its
// environment, console output, drives and current directories.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tav {

struct DosVersion {
  uint8_t major, minor;
};
// Function 30h.
DosVersion dos_get_version();

// Function 33h, AL = 0 and 1.
bool dos_get_break_check();
void dos_set_break_check(bool on);

// The program's environment, as its C library keeps it: read a variable
// (nullptr when absent; names match without regard to case, as DOS
// stores them upper case), set one, or remove it with an empty value.
const char* dos_getenv(const char* name);
void dos_setenv(const char* name, const char* value);
// "NAME=value" entries in their order.
const std::vector<std::string>& dos_environment();
// Whether the running program set this "NAME=value" entry's variable
// itself (dos_setenv) rather than finding it in its environment: a block
// for a child that has not room for everything keeps such entries first.
bool dos_env_set_by_program(const std::string& entry);

// Output to standard output (handle 1) and standard error (2): the console.
void dos_write_console(const char* s, size_t n);
void dos_print(const char* s);

// Function 0Eh: selects a drive (0 = A); returns the number of drives
// (LASTDRIVE). An unmapped drive is not selected.
int dos_select_drive(int drive);
// Function 19h.
int dos_current_drive();
// Not a DOS function: the drive (0 = A) whose root is the host's root
// directory, where a path as Linux writes it (/usr/bin/vim) lies; -1
// when no drive has it.
int dos_host_root_drive();
// Function 3Bh: 0 or a DOS error (3 path not found).
int dos_chdir(const char* path);
// Function 47h: the current directory of drive (0 = default, 1 = A)
// without the drive and the leading backslash, at most 64 bytes.
// 0, or 15 for an invalid drive.
int dos_getcwd(int drive, std::string* out);

// The absolute DOS form of a path, from the current drive and directory;
// empty when it cannot be formed.
std::string dos_full_path(const char* path);

// Function 60h: the canonical form of a path, the one name DOS knows the
// file or directory by however it is reached: with the host's links
// followed and under the most specific drive that holds it, so that two
// spellings of one file (C:\TAMENU and Z:\HOME\USER\TAMENU when C: is
// the home directory) give the same text. A last part that does not exist
// yet is taken as given. 0, or 3.
int dos_truename(const char* path, std::string* out);

// The host path of a DOS path (0, or the DOS error) - for the file
// services and the adapters.
int dos_host_path(const char* path, std::string* host, bool may_be_new = false);

// Power-on state from the machine's configuration.
void dos_reset();

}  // namespace tav
