// Running a program on Linux: the machine's configuration taken from the
// host (drives, environment, display) and the terminal adapter.
#pragma once
#include <string>
#include <vector>

#include "platform/machine.h"

namespace tav::host {

// C: is $HOME, Z: is /, and TAVELLO_DRIVES="A=/media/floppy;D=/srv/data"
// adds or overrides letters. Entries that do not parse are skipped.
std::vector<DriveMapping> drive_map(const char* home, const char* tavello_drives);

// The program's own directory always has a DOS path its files can be
// named by: when it lies outside every drive, or its DOS path after the
// drive would be longer than kOwnDirMax ("\\A\\B"), it becomes the root of a drive of its own, the
// first free letter from D:; with always set it does in any case (the
// per-user directory, whose DOS path would be an alias). Resets the DOS
// view to the drives; true when a drive was added.
constexpr size_t kOwnDirMax = 64;
bool own_drive(std::vector<DriveMapping>* drives, const std::string& program_dir, bool always = false);

// A variable the platform put into DOS form, and what the host had.
struct HostForm {
  std::string name;
  std::string dos_value;    // as the DOS environment got it
  bool host_had = false;
  std::string host_value;
  bool left_out = false;    // too long for the DOS environment: not in it
};

// The DOS environment from the host's (call after the drive map is in
// place): PATH in DOS form, TMP and TEMP from the user's temporary
// directory, COMSPEC as the DOS name of the user's shell unless set.
// forms gets each variable made that way. A variable that would not leave
// the environment within DOS's 32 KB (a long PATH among them) is left out
// of it, and forms gets it too, as left out.
std::vector<std::string> dos_environment_from(const std::vector<std::string>& host_env,
                                              std::vector<HostForm>* forms = nullptr);

// The envp of a Linux child from its DOS environment strings: a variable
// the platform made keeps the host's value while the DOS value is still
// the one made (and is left out when the host had none); a changed one is
// passed as the program set it. A variable left out for its length comes
// back with the host's value unless the program set one.
std::vector<std::string> host_environment_from(const std::vector<std::string>& dos_env,
                                               const std::vector<HostForm>& forms);

// Whether the host can start host_path (0), or why not as the DOS error:
// kErrAccessDenied when it may not be run, kErrBadFormat when it is no
// program of this machine (a DOS program). *sh_script: it is text without a
// #! line, which /bin/sh is to read when the kernel refuses it.
int probe_program(const std::string& host_path, bool* sh_script);

// Where a Linux child starts: the current DOS directory's host directory,
// except that a directory of the host PATH (/usr/bin, where DOS's rule of
// starting a program in its own directory puts the shell or an editor, and
// where no program keeps its work) gives the user's home.
std::string child_working_dir(const std::string& dir, const char* host_path, const char* home);

// DOS text (code page 437) as the host's: UTF-8, or, with eight_bit (an
// 8-bit locale's characters from 80h), that locale's bytes, "?" for a
// character it has not got.
std::string host_text(const std::string& dos, const char32_t* eight_bit);

// The argv of a Linux child. The command interpreter (COMSPEC's file):
// a tail beginning with /C (any case) gives {shell, "-c", rest}, the first
// word of rest replaced by its quoted host path when it names a DOS file
// (or is a DOS path, there or not), and a batch file without execute bits
// by the shell reading it;
// an empty tail the shell alone, to run interactively. Any other program,
// or other options for the interpreter: the tail split as a DOS C
// start-up splits it.
std::vector<std::string> host_command_line(const std::string& host_program, const std::string& tail,
                                           bool interpreter);

// The language a shell reads PS1 in: parameters expanded (bash, dash,
// ksh), or zsh's own % escapes, since zsh expands no parameters there.
enum class PromptStyle { Posix, Zsh };
PromptStyle prompt_style(const std::string& shell_path);

// A DOS PROMPT as a shell's PS1: $P the working directory, $G >,
// $L <, $B |, $Q =, $$ $, $_ a new line, $E escape, $N the drive C; the
// clock, date and version codes give nothing.
std::string ps1_from_prompt(const std::string& prompt, PromptStyle style = PromptStyle::Posix);

// A DOS PROMPT for an interactive Linux shell: its first line (up to the
// first $_) as a line to show once as the shell starts, with $P the
// directory cwd, and the rest as PS1. A prompt of one line is PS1 alone.
struct PromptParts {
  std::string banner;   // "" or ending in CR LF
  std::string ps1;      // "" when nothing is left
};
PromptParts split_prompt(const std::string& prompt, const std::string& cwd, PromptStyle style = PromptStyle::Posix);

// Runs entry with argument 0 the DOS form of the running binary; returns
// the program's exit code. A program that keeps_own_files gets its own
// directory from own_directory (platform/host/own_dir.h): argument 0 then
// names the program in that directory, and the release directory stands
// behind it for what the program reads.
int run_program(ProgramEntry entry, int argc, char** argv, bool keeps_own_files = false);

}  // namespace tav::host
