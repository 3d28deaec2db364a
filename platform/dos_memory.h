// DOS memory: DOS's own data with the list of lists, conventional memory as
// the MCB chain, the current PSP, and putting a program into memory with its
// environment block and PSP.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/memory.h"

namespace tav {

// DOS keeps an environment within 32 KB, strings and the program's name
// after them (a DOS path of at most 67 characters) together.
constexpr size_t kEnvMaxBytes = 0x8000;
constexpr size_t kEnvTrailerMax = 1 + 2 + 67 + 1;

constexpr int kErrMcbDestroyed = 7;
constexpr int kErrNoMemory = 8;
constexpr int kErrBadBlock = 9;

constexpr uint8_t kMcbMiddle = 0x4D;   // 'M'
constexpr uint8_t kMcbLast = 0x5A;     // 'Z'
constexpr uint16_t kOwnerFree = 0;
constexpr uint16_t kOwnerDos = 8;

// Where DOS keeps its data: the list of lists (function 52h) sits in DOS's
// data segment, and the word just before it holds the first MCB's segment.
constexpr uint16_t kDosDataSeg = 0x0070;
constexpr uint16_t kListOfListsOff = 0x0026;
constexpr uint16_t kFirstMcbSeg = 0x0100;

// One memory control block, the paragraph before each block.
struct Mcb {
  uint8_t type;        // 'M', or 'Z' for the last
  uint8_t owner[2];    // PSP segment; 0 free, 8 DOS
  uint8_t size[2];     // paragraphs, not counting this one
  uint8_t reserved[3];
  char name[8];        // owner program's name, NUL-padded
};
static_assert(sizeof(Mcb) == 16);

// The program segment prefix.
struct Psp {
  uint8_t int20[2];          // 00h CD 20
  uint8_t mem_top[2];        // 02h first paragraph beyond the program's block
  uint8_t reserved1;
  uint8_t dispatch_call[5];  // 05h
  uint8_t terminate[4];      // 0Ah INT 22h at load time
  uint8_t ctrl_break[4];     // 0Eh INT 23h
  uint8_t crit_error[4];     // 12h INT 24h
  uint8_t parent[2];         // 16h
  uint8_t jft[20];           // 18h
  uint8_t env[2];            // 2Ch
  uint8_t ss_sp[4];          // 2Eh
  uint8_t jft_size[2];       // 32h
  uint8_t jft_ptr[4];        // 34h
  uint8_t prev_psp[4];       // 38h
  uint8_t reserved2[20];
  uint8_t int21_retf[3];     // 50h CD 21 CB
  uint8_t reserved3[9];
  uint8_t fcb1[16];          // 5Ch
  uint8_t fcb2[20];          // 6Ch
  uint8_t tail[128];         // 80h length, text, 0Dh
};
static_assert(sizeof(Psp) == 256);
static_assert(offsetof(Psp, parent) == 0x16 && offsetof(Psp, jft) == 0x18 && offsetof(Psp, env) == 0x2C);
static_assert(offsetof(Psp, jft_size) == 0x32 && offsetof(Psp, jft_ptr) == 0x34);
static_assert(offsetof(Psp, int21_retf) == 0x50 && offsetof(Psp, fcb1) == 0x5C && offsetof(Psp, fcb2) == 0x6C);
static_assert(offsetof(Psp, tail) == 0x80);
constexpr uint16_t kPspParagraphs = sizeof(Psp) / 16;

// Power-on: DOS's data, its own block, the command interpreter that the
// first program is started from (the current PSP until then), and the
// rest of conventional memory free up to the configured size.
void dos_memory_reset();

// First paragraph beyond conventional memory (A000h for 640 KB).
uint16_t dos_memory_top();

// Function 48h, first fit; the block belongs to the current PSP. 0, 7, or
// 8 with *largest set to the largest free block.
int dos_alloc(uint16_t paragraphs, uint16_t* seg, uint16_t* largest);
// Function 49h: 0, 7 or 9.
int dos_free(uint16_t seg);
// Function 4Ah: grows into the free blocks that follow or shrinks, giving
// the rest back. 0, 7, 9, or 8 with *largest set to the most the block
// can have; the block is then unchanged.
int dos_resize(uint16_t seg, uint16_t paragraphs, uint16_t* largest);

// Function 52h: ES:BX of the list of lists.
FarAddr dos_list_of_lists();
uint16_t dos_first_mcb();

// Functions 62h and 50h.
uint16_t dos_get_psp();
void dos_set_psp(uint16_t psp);

// The chain as it stands, without joining anything. 0, or 7 when it is
// broken (the entries up to the break are given).
struct McbInfo {
  uint16_t seg;   // of the MCB; the block starts at seg + 1
  uint8_t type;
  uint16_t owner, size;
  char name[9];
  bool operator==(const McbInfo&) const = default;
};
int dos_walk_mcbs(std::vector<McbInfo>* out);

// The current PSP's environment segment (PSP:2Ch).
uint16_t dos_env_segment();
// The strings of an environment block, and the program path DOS puts after
// them (empty when there is none).
std::vector<std::string> dos_env_block_strings(uint16_t seg);
std::string dos_env_block_program(uint16_t seg);

// Which environment strings fit in room bytes, each with its NUL: first
// those `first` picks, in their order, then the others from the shortest
// up, so that when some must stay out they are the longest (one big
// variable rather than many small ones). Empty strings never go in.
std::vector<char> dos_env_fitting(const std::vector<std::string>& strings, size_t room,
                                  const std::function<bool(const std::string&)>& first);

// An environment block for the current PSP: "NAME=value" strings, then the
// word 0001h and program when it is given. When they do not all fit in
// DOS's 32 KB, what the running program set itself keeps its room, and of
// the others the longest are left out until the rest fits (into
// left_out, when given, in their order). 0 or 8.
int dos_make_env_block(const std::vector<std::string>& strings, const char* program, uint16_t* seg,
                       std::vector<std::string>* left_out = nullptr);
// Lays out a PSP at psp: standard handles, vectors from the IVT, blank FCBs
// and the command tail (at most 126 characters).
void dos_build_psp(uint16_t psp, uint16_t mem_top, uint16_t parent, uint16_t env, const std::string& tail);
// The name DOS gives a program's blocks: the file name without its extension.
void dos_set_block_name(uint16_t seg, const std::string& program_path);

// Puts a program into memory as EXEC does: its environment block, then its
// PSP with an image of image_paragraphs after it, both owned by the new PSP,
// whose parent is the current one. The new PSP becomes current. 0 or 8.
int dos_load_program(const std::string& path, const std::string& tail, const std::vector<std::string>& env,
                     uint16_t image_paragraphs, uint16_t* psp);
// The machine starting its program: args[0] is the DOS path, the rest the
// command tail; the environment is DOS's. 0 or 8.
int dos_start_program(const std::vector<std::string>& args, uint16_t image_paragraphs);

}  // namespace tav
