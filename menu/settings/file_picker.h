// The program path check and the " Select a File " dialog: a typed path
// that names a program is completed and taken, one that names nothing
// opens the dialog on its directory, where the user walks directories and
// picks a file with one of the allowed extensions.
#pragma once

namespace tav {

constexpr int kPickerExtensions = 3;
// The extensions the callers allow, without the dot, ended by none.
extern const char* const kProgramExtensions[];

// path holds at most max_len characters and its NUL; extensions: up to
// three texts without the dot, ended by none. 1 accepts: path holds the
// completed path of an existing program or the file picked. 0 rejects
// after a message or a cancelled dialog; path then holds the drive and
// directory the dialog opened on (when they fit), else what it held.
// A completed path longer than max_len is refused with " Path too long ".
int check_program_file(char* path, int max_len, const char* const* extensions);

// The dialog on path's directory, listing the extensions of the last
// check_program_file. 1: path holds the picked file's full path (never
// longer than max_len; a longer one is refused inside the dialog). 0:
// cancelled or nothing to list; path unchanged.
int pick_file(char* path, int max_len);

// A directory part of a lone "\" is dropped: "C:\COMMAND.COM" becomes
// "C:COMMAND.COM". The path never grows.
void drop_root_directory(char* path);

// At the program's entry: the callers' usual extensions.
void file_picker_reset();

}  // namespace tav
