// Starting programs: DOS EXEC (4B00h) with its parameter block, the
// child's return code (4Dh), the ways a child ends (4Ch, 31h, Ctrl-C, a
// critical-error abort), and parsing a file name into an FCB (29h).
//
// EXEC loads the child as DOS does: a copy of the environment (the
// parent's when the block gives segment 0), then the largest free block
// for its PSP and image, so "not enough memory" is what the chain says;
// the job file table gets the parent's handles that were not opened
// no-inherit; vectors 22h-24h are kept in the child's PSP. The adapter
// runs the child: a registered function on the test machine, a Linux
// process on the host. When it ends its files are closed, vectors 23h and
// 24h put back from its PSP, its blocks freed (not when it stays
// resident) and the parent is the current PSP again.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/memory.h"

namespace tav {

constexpr int kErrBadEnvironment = 10;
constexpr int kErrBadFormat = 11;

// Termination types in the high byte of function 4Dh's word.
constexpr uint8_t kEndNormal = 0;
constexpr uint8_t kEndCtrlC = 1;
constexpr uint8_t kEndCriticalError = 2;
constexpr uint8_t kEndResident = 3;

// The EXEC parameter block (ES:BX of 4B00h).
struct ExecBlock {
  uint8_t env[2];    // environment segment; 0 = a copy of the parent's
  uint8_t tail[4];   // far pointer: length byte, text, CR
  uint8_t fcb1[4];   // far pointers to the FCBs copied to PSP:5Ch and 6Ch
  uint8_t fcb2[4];
};
static_assert(sizeof(ExecBlock) == 14);
static_assert(offsetof(ExecBlock, tail) == 2 && offsetof(ExecBlock, fcb1) == 6 && offsetof(ExecBlock, fcb2) == 10);

void exec_block_set(ExecBlock* b, uint16_t env, FarAddr tail, FarAddr fcb1, FarAddr fcb2);

// What the adapter is given to run.
struct ExecChild {
  std::string dos_path;    // full DOS path of the program file
  std::string host_path;   // the host file behind it
  std::string tail;        // the command tail's text, without length and CR
  uint16_t psp = 0;
  uint16_t env_seg = 0;
  // Strings of the environment given that DOS's 32 KB had no room for, in
  // their order: a host child still gets them.
  std::vector<std::string> env_left_out;
};

struct ExecEnd {
  uint8_t type = kEndNormal;
  uint8_t code = 0;
};

// Function 4B00h: DS:DX the program path, ES:BX the parameter block.
// 0 or the DOS error: 2 file not found, 3 path not found, 5 access denied
// (a directory, a file the host will not run), 8 not enough memory, 10 bad
// environment (no end within 32 KB), 11 bad format (not a program).
int dos_exec(const char* path, FarAddr param_block);

// Function 4Dh: termination type << 8 | return code of the last child.
// Given once, as DOS gives it; 0 after that.
uint16_t dos_get_return_code();

// Function 31h: the running program stays resident with its PSP block cut
// to paragraphs (at least the PSP); its other blocks stay as they are.
[[noreturn]] void dos_keep_resident(int code, uint16_t paragraphs);
// The end DOS gives a program when Ctrl-C (or Ctrl-Break) is answered by
// aborting: termination type 1, return code 0.
[[noreturn]] void dos_terminate_ctrl_c();

// Function 29h: parses a file name at text into the FCB's drive, name and
// extension (bytes 0-11). flags (AL): 1 skip leading separators, 2 keep
// the drive, 4 the name, 8 the extension when the text gives none. *next
// (SI) is where parsing stopped. Returns AL: 0 no wildcards, 1 wildcards,
// FFh invalid drive.
uint8_t dos_parse_filename(const char* text, uint8_t flags, uint8_t* fcb, const char** next);

// The command tail split into arguments as a DOS C start-up splits it:
// blanks and tabs separate, double quotes group (and are dropped), a
// backslash run before a quote is halved and an odd one makes the quote
// literal.
std::vector<std::string> dos_split_tail(const std::string& tail);

// Power-on: no return code.
void exec_reset();

}  // namespace tav
