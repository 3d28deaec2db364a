// Starting a program when the machine comes up. On a PC the lines a
// program adds to C:\AUTOEXEC.BAT do that alone. On this host the machine
// comes up for a user at each login, so the wish is also kept in the
// user's login profile, as one marked block that starts the program on an
// interactive login at a terminal and never inside the menu program's own
// DOS prompt (TAVELLO5 set). Asking again replaces the block, so there is
// only ever one; deleting the block undoes it.
#pragma once
#include <string>

namespace tav {

// The lines that open and close the block in the profile.
extern const char* const kLoginBlockBegin;
extern const char* const kLoginBlockEnd;

// program: the DOS path of the program to start, which must exist. The
// profile is the one the user's login shell ($SHELL) reads in $HOME (the
// root of drive C: when HOME is not set): .zprofile for zsh; for bash
// .bash_profile or .bash_login when one is there, else .profile; .profile
// for every other shell. A profile that is a symbolic link is changed
// where it points. The new profile is written beside the old one and then
// put in its place, so a full disk or a failure leaves the old one. Only
// a regular file is ever changed.
// 0, or the DOS error: 2 no such program, 5 the profile cannot be written,
// is no regular file (a device, a FIFO, a socket, a directory) or is a
// link that points nowhere (each left as it is).
int dos_start_at_login(const char* program);

// The profile dos_start_at_login would change, as a host path.
std::string login_profile_path();

}  // namespace tav
