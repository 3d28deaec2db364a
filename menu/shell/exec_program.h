// Program execution: the one way the menu program starts another program.
// Finds the program file (current directory, then PATH, trying .COM, .EXE
// and .BAT), sends batch files and the empty name to the command
// interpreter named by COMSPEC, builds the command line and the
// environment block, picks the swap file's place and lets the swap engine
// run the program with the menu program swapped out.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tav {

// Room for one DOS path: drive, a directory of up to 66 characters with
// its backslashes, name and extension, and the NUL.
constexpr int kPathSize = 81;

// parse_path flags. The attribute byte of what was found sits in bits
// 8-14, but without the directory bit: its place, 1000h, says that the
// name given names a directory only.
constexpr int kPathWild = 0x0001;
constexpr int kPathExt = 0x0002;
constexpr int kPathName = 0x0004;
constexpr int kPathDir = 0x0008;
constexpr int kPathDrive = 0x0010;
constexpr int kPathFile = 0x0020;
constexpr int kPathReadOnly = 0x0100;
constexpr int kPathDirOnly = 0x1000;

// parse_path and find_program errors.
constexpr int kPathBadDrive = -1;
constexpr int kPathBadPath = -2;
constexpr int kPathBadName = -3;
constexpr int kPathBadLetter = -4;
constexpr int kPathTooLong = -5;
constexpr int kPathNotReady = -6;

// find_program results besides those.
constexpr int kProgNotFound = 0;
constexpr int kProgFile = 1;
constexpr int kProgBatch = 2;
constexpr int kProgInterpreter = 3;
constexpr int kProgNoInterpreter = -7;
constexpr int kProgNoMemory = -8;

// exec_program's result: bits 8-11 the class, the low byte the detail.
constexpr uint16_t kExecNoSwapSpace = 0x0101;
constexpr uint16_t kExecFileBase = 0x0200;      // + the negated find_program result
constexpr uint16_t kExecNotFound = 0x0200;
constexpr uint16_t kExecNoCommand = 0x0207;
constexpr uint16_t kExecNoBuffer = 0x0208;
constexpr uint16_t kExecDosError = 0x0300;      // + the DOS error of EXEC
constexpr uint16_t kExecNoEnvironment = 0x0400;
constexpr uint16_t kExecChainChanged = 0x0501;
constexpr uint16_t kExecSwapOutFailed = 0x0502;
// The endings other than a normal one. DOS gives them as termination
// types 1-3 in the high byte, where they would read as the classes of
// our own failures; they get classes of their own.
constexpr uint16_t kExecCtrlC = 0x0600;         // + return code; Ctrl-C, or SIGINT on Linux
constexpr uint16_t kExecAborted = 0x0700;       // critical-error abort; + n: ended by signal n
constexpr uint16_t kExecResident = 0x0800;      // + return code
// A command line longer than DOS takes: not started, since the line cut
// short would be another command.
constexpr uint16_t kExecLineTooLong = 0x0900;

extern char comspec_path[kPathSize];
extern char comspec_args[kPathSize];
extern char swap_file_name[kPathSize];

// Splits and checks a file name. drive gets 3 bytes, directory
// 70, name 9, extension 5, out kPathSize: drive + directory + name +
// extension in canonical form (upper case, the directory absolute with its
// backslashes), emptied on an error. out may be the input itself.
// Flags, or an error.
int parse_path(const char* input, char* drive, char* directory, char* name, char* extension, char* out);

// Searches for a program file; name (kPathSize) is rewritten to the full
// path found. On an error it is left as it was.
int find_program(char* name);

// Starts program with the parameter line, with environment ("NAME=value"
// strings) as its environment block, or a copy of the menu program's own
// when it is none. The result code.
uint16_t exec_program(const char* program, const char* parameters, const std::vector<std::string>* environment);

// Built-in values at the program's entry: no command interpreter found yet.
void exec_program_reset();

}  // namespace tav
