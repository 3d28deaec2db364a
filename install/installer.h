// The installer: copies every ordinary file of a source directory into a
// destination directory (made when missing), offers to add the lines that
// start the menu program to C:\AUTOEXEC.BAT, and says when it is done.
// Three windows over a patterned background; device errors go to the
// critical-error box and Ctrl-C and Ctrl-Break are ignored for the run.
#pragma once

namespace tav {

int tainst_main(int argc, char** argv);

// The destination as typed, checked and mended in place: cut at its first
// blank, given a final backslash, and a drive that can be selected.
// 0, or -1 after an error box.
int check_destination(char* path);
// Makes the checked destination the current directory of its drive,
// creating its last level when missing. 0, or -1 after an error box.
int enter_destination();
// Copies the source directory's ordinary files into destination (ending
// in a backslash). 0, or -1 after an error box when there is none or one
// of them was not copied.
int copy_all_files(const char* destination);
// One file, keeping its date and time; an old file of its name is
// replaced once the copy is whole, and stays as it was when the copy
// fails. 0, or -1 after an error box.
int copy_file(const char* name, const char* destination);
void offer_autoexec_change(const char* drive, const char* directory_name);
// Restores the DOS screen, shows the cursor and ends with exit code 1.
[[noreturn]] void leave_installer();

}  // namespace tav
