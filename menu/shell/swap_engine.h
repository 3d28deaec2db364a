// The swap engine: while a started program runs, the menu program keeps
// only a 560h-byte stub (its PSP included) in conventional memory. The rest
// of its program block and every other block it owns go to XMS, EMS or a
// swap file, and come back byte for byte at their old segments afterwards.
#pragma once
#include <cstddef>
#include <cstdint>

namespace tav {

// What prepare_swap reserved (SwapParams::method).
constexpr int kSwapEms = 1;
constexpr int kSwapXms = 2;
constexpr int kSwapFile = 4;
constexpr int kSwapNone = -1;

// Result codes of spawn_swapped besides the word of function 4Dh.
constexpr uint16_t kSwapDosErrorBase = 0x0300;   // + the DOS error of EXEC
constexpr uint16_t kSwapChainChanged = 0x0501;
constexpr uint16_t kSwapWriteFailed = 0x0502;

// Exit codes when the image cannot come back (the menu is gone by then).
constexpr int kSwapExitLost = 255;      // EMS, file, or the block will not grow back
constexpr int kSwapExitXmsLost = 0;     // XMS read-back failure

// The resident stub, in paragraphs and at offsets in the menu's PSP segment.
constexpr uint16_t kStubParagraphs = 0x56;
constexpr uint16_t kStubBytes = 0x560;
namespace stub {
constexpr uint16_t kCallerStack = 0x05C;   // 4: SS, SP of the caller
constexpr uint16_t kFcb1 = 0x060;          // 16
constexpr uint16_t kFcb2 = 0x070;          // 16
constexpr uint16_t kOwnTail = 0x080;       // 2: 00h, 0Dh
constexpr uint16_t kExecBlock = 0x082;     // 14
constexpr uint16_t kStubSp = 0x090;        // 2
constexpr uint16_t kInt0 = 0x092;          // 4
constexpr uint16_t kJft = 0x096;           // 20 handles, size (2), far address (4)
constexpr uint16_t kJftSize = 0x0AA;
constexpr uint16_t kJftPtr = 0x0AC;
constexpr uint16_t kPath = 0x0B0;          // 82
constexpr uint16_t kTail = 0x102;          // 128: length, text, CR
constexpr uint16_t kStack = 0x182;         // 256
constexpr uint16_t kStackTop = 0x282;
constexpr uint16_t kParams = 0x283;        // SwapParams
constexpr uint16_t kDescriptor = 0x2E7;    // the current BlockDescriptor
constexpr uint16_t kXmsMove = 0x2F7;       // 16
constexpr uint16_t kExecResult = 0x307;    // AX (2), flags (2)
constexpr uint16_t kRebuildAddr = 0x30B;   // 2: offset of the rebuilding routine
constexpr uint16_t kCode = 0x30E;          // 420: rebuilding routine, IRET, entry, EXEC logic
constexpr uint16_t kIret = 0x3F9;
constexpr uint16_t kEntry = 0x3FA;
constexpr uint16_t kReadBack = 0x4B3;      // 168: the chosen method's read-back routine
constexpr uint16_t kEnvironment = 0x560;   // strings handed to the started program
constexpr uint16_t kSavedFrom = 0x05C;     // the bytes kept aside while the stub is in place
constexpr uint16_t kSavedBytes = 0x504;
}  // namespace stub

// Copied into the stub before the swap. Byte arrays: it sits at an odd
// offset in the image.
struct SwapParams {
  uint8_t xms_entry[4];       // far address of the XMS driver's entry
  uint8_t first_mcb[2];       // first MCB; while reading back, where the next search starts
  uint8_t program_mcb[2];     // PSP - 1
  uint8_t env_mcb[2];         // environment segment - 1
  uint8_t kept_env_mcb[2];    // env_mcb when no environment is handed over, else 0
  uint8_t ems_frame[2];
  uint8_t handle[2];          // EMS, XMS or file handle; FFFFh once the file is closed
  uint8_t block_count[2];     // owned blocks besides the program block (and the kept environment)
  int8_t method;              // kSwapEms, kSwapXms, kSwapFile, kSwapNone
  char swap_file_name[81];
};
static_assert(sizeof(SwapParams) == 100);
static_assert(offsetof(SwapParams, first_mcb) == 4 && offsetof(SwapParams, program_mcb) == 6);
static_assert(offsetof(SwapParams, env_mcb) == 8 && offsetof(SwapParams, kept_env_mcb) == 10);
static_assert(offsetof(SwapParams, ems_frame) == 12 && offsetof(SwapParams, handle) == 14);
static_assert(offsetof(SwapParams, block_count) == 16 && offsetof(SwapParams, method) == 18);
static_assert(offsetof(SwapParams, swap_file_name) == 19);
static_assert(stub::kParams + sizeof(SwapParams) == stub::kDescriptor);

// One block of the image. The program block's is {program MCB, size,
// 0570h, size - 56h, count}; every other block's {MCB, size, 0, size + 1,
// count still following}, saved with its own MCB header.
struct BlockDescriptor {
  uint8_t seg[2];        // the MCB's segment
  uint8_t size[2];       // as the MCB gives it
  uint8_t start[2];      // bytes from the MCB segment where the saved data begins
  uint8_t paragraphs[2]; // saved
  uint8_t follow[2];     // blocks that follow
  uint8_t unused[6];
};
static_assert(sizeof(BlockDescriptor) == 16);
static_assert(offsetof(BlockDescriptor, size) == 2 && offsetof(BlockDescriptor, start) == 4);
static_assert(offsetof(BlockDescriptor, paragraphs) == 6 && offsetof(BlockDescriptor, follow) == 8);
static_assert(stub::kDescriptor + sizeof(BlockDescriptor) == stub::kXmsMove);

// Measures the image and reserves room for it, trying XMS, EMS, then the
// file swap_file_name (made for the user alone, and only where no entry of
// that name exists). with_environment: spawn_swapped will hand over an
// environment block, so the menu's own need not stay. kSwapXms, kSwapEms,
// kSwapFile, or kSwapNone.
int prepare_swap(const char* swap_file_name, bool with_environment);

// The DOS error with which the last prepare_swap could not make its file
// (kErrFileExists: something already has that name); 0 when it made one or
// did not get that far.
int swap_file_error();

// After a successful prepare_swap: writes the image out, leaves the stub,
// starts program_path with command_line (DOS EXEC) and reads the image back.
// environment: env_length bytes (its strings with their NULs and the final
// NUL), or nullptr and 0 for a copy of the menu's own. Returns
// kSwapChainChanged or kSwapWriteFailed (swap space released, menu intact),
// kSwapDosErrorBase + the DOS error of EXEC, or function 4Dh's word. When
// the image cannot come back the menu program ends (kSwapExitLost,
// kSwapExitXmsLost).
uint16_t spawn_swapped(const char* program_path, const char* command_line, uint16_t env_length,
                       const char* environment);

}  // namespace tav
