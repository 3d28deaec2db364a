// The swap engine: measuring the image and reserving XMS, EMS or a swap
// file for it; writing it out; the resident stub in the PSP, which frees
// the memory, runs the program and rebuilds the blocks; reading it back.
//
// Two halves. The main code (prepare_swap, spawn_swapped up to the jump
// and after the return) is the menu program and may keep its state in its
// own data. The resident half (the stub_ functions) runs while the image is
// out: it knows only the PSP segment, as code running at PSP:3FAh would,
// and keeps everything it needs in the stub, in DOS memory.
#include "menu/shell/swap_engine.h"

#include <algorithm>
#include <cstring>

#include "platform/clock.h"
#include "platform/dos_file.h"
#include "platform/dos_memory.h"
#include "platform/dos.h"
#include "platform/ems.h"
#include "platform/exec.h"
#include "platform/far_heap.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/xms.h"

namespace tav {
namespace {

constexpr uint16_t kProgramStart = 0x0570;   // the program block's saved data, from its MCB
// Paragraphs per swap file transfer, each on a multiple of it in the file:
// the host's cache takes whole aligned pieces at twice the speed of ones
// that straddle them.
constexpr uint32_t kFilePiece = 0x800;
// The most the check before the read-back takes at a time: all the
// whole paragraphs one DOS read can move.
constexpr uint32_t kCheckPiece = 0xFFF;
constexpr uint16_t kEmsPageParas = 0x400;
constexpr uint16_t kNoHandle = 0xFFFF;
constexpr uint8_t kOpcodeNop = 0x90;
constexpr uint8_t kOpcodeIret = 0xCF;

// A swap file lies in a directory others may use (another copy of the
// menu program with the same TMP among them) and can be deleted and made
// again while the program runs. So nothing read back from it is used
// before it has been shown to be this image: a trailer paragraph after
// the stream names the image, and the read-back routine carries the
// image's identity, checksum and length as its own constants. XMS and EMS
// need none of it: their handles belong to this program's drivers and no
// other program can reach them.
constexpr char kTrailerTag[8] = {'T', 'A', 'V', '5', 'S', 'W', 'A', 'P'};
struct Trailer {
  char tag[8];
  uint8_t identity[4];
  uint8_t sum[4];
};
static_assert(sizeof(Trailer) == 16);
// In the read-back routine's area, after its method byte.
constexpr uint16_t kCheckIdentity = stub::kReadBack + 1;
constexpr uint16_t kCheckSum = stub::kReadBack + 5;
constexpr uint16_t kCheckParas = stub::kReadBack + 9;

constexpr uint32_t kSumStart = 2166136261u;
uint32_t sum_of(uint32_t h, const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 16777619u;
  return h;
}

// The stream's checksum, a paragraph at a time in eight independent
// lanes, paragraph n going to lane n modulo eight: each step mixes the
// lane, takes the paragraph's first word in through a multiplication and
// adds its second, a change of state for any change of the paragraph. One
// lane at a time, or a multiplication per word, cost more than writing
// and reading the file. The lanes follow the paragraph's place in the
// stream, so the pieces may be cut anywhere between paragraphs.
struct StreamSum {
  uint64_t lane[8] = {0x9E3779B97F4A7C15u, 0xC2B2AE3D27D4EB4Fu, 0x165667B19E3779F9u, 0x27D4EB2F165667C5u,
                      0x85EBCA77C2B2AE63u, 0xFF51AFD7ED558CCDu, 0xC4CEB9FE1A85EC53u, 0x94D049BB133111EBu};
  uint32_t paras = 0;
};
constexpr uint64_t kSumPrime = 0x100000001B3u;
uint64_t rotl(uint64_t v, int n) { return v << n | v >> (64 - n); }
void sum_one(uint64_t* a, const uint8_t* p) {
  uint64_t w0, w1;
  std::memcpy(&w0, p, 8);
  std::memcpy(&w1, p + 8, 8);
  *a = (rotl(*a, 27) ^ w0) * kSumPrime + w1;
}
void sum_paragraphs(StreamSum* s, const uint8_t* p, uint32_t paras) {
  uint64_t* l = s->lane;
  for (; paras && s->paras % 8; --paras, ++s->paras, p += 16) sum_one(&l[s->paras % 8], p);
  uint64_t a0 = l[0], a1 = l[1], a2 = l[2], a3 = l[3], a4 = l[4], a5 = l[5], a6 = l[6], a7 = l[7];
  for (; paras >= 8; paras -= 8, s->paras += 8, p += 128) {
    sum_one(&a0, p);
    sum_one(&a1, p + 16);
    sum_one(&a2, p + 32);
    sum_one(&a3, p + 48);
    sum_one(&a4, p + 64);
    sum_one(&a5, p + 80);
    sum_one(&a6, p + 96);
    sum_one(&a7, p + 112);
  }
  l[0] = a0, l[1] = a1, l[2] = a2, l[3] = a3, l[4] = a4, l[5] = a5, l[6] = a6, l[7] = a7;
  for (; paras; --paras, ++s->paras, p += 16) sum_one(&l[s->paras % 8], p);
}
uint32_t sum_value(const StreamSum& s) {
  uint64_t h = s.paras;
  for (const uint64_t v : s.lane) h = (rotl(h, 23) ^ v) * 0xFF51AFD7ED558CCDu;
  h ^= h >> 33;
  return static_cast<uint32_t>(h ^ h >> 32);
}

// --- MCBs -------------------------------------------------------------------

uint8_t mcb_type(uint16_t m) { return peek8(m, offsetof(Mcb, type)); }
uint16_t mcb_owner(uint16_t m) { return peek16(m, offsetof(Mcb, owner)); }
uint16_t mcb_size(uint16_t m) { return peek16(m, offsetof(Mcb, size)); }
void set_mcb(uint16_t m, uint8_t type, uint16_t owner, uint16_t size) {
  poke8(m, offsetof(Mcb, type), type);
  poke16(m, offsetof(Mcb, owner), owner);
  poke16(m, offsetof(Mcb, size), size);
}
bool mcb_valid(uint16_t m) { return mcb_type(m) == kMcbMiddle || mcb_type(m) == kMcbLast; }
// The MCB after m; false when there is none inside the image.
bool mcb_next(uint16_t m, uint16_t* next) {
  const uint32_t n = static_cast<uint32_t>(m) + mcb_size(m) + 1;
  if (mcb_type(m) != kMcbMiddle || n > 0xFFFF) return false;
  *next = static_cast<uint16_t>(n);
  return true;
}

// The blocks that go out besides the program block.
bool swapped_block(uint16_t m, uint16_t psp, uint16_t program_mcb, uint16_t kept_env_mcb) {
  return mcb_owner(m) == psp && m != program_mcb && m != kept_env_mcb;
}

// --- Records in the image -----------------------------------------------------

SwapParams* params_at(uint16_t psp) { return reinterpret_cast<SwapParams*>(far_ptr(psp, stub::kParams)); }
BlockDescriptor* descriptor_at(uint16_t psp) {
  return reinterpret_cast<BlockDescriptor*>(far_ptr(psp, stub::kDescriptor));
}

void set_descriptor(BlockDescriptor* d, uint16_t seg, uint16_t size, uint16_t start, uint16_t paragraphs,
                    uint16_t follow) {
  std::memset(d, 0, sizeof *d);
  put16(d->seg, seg);
  put16(d->size, size);
  put16(d->start, start);
  put16(d->paragraphs, paragraphs);
  put16(d->follow, follow);
}

// Where a descriptor's saved data starts (starts are whole paragraphs).
uint8_t* saved_data(const BlockDescriptor& d) {
  return far_ptr(static_cast<uint16_t>(get16(d.seg) + get16(d.start) / 16), 0);
}

FarAddr real_address(const uint8_t* p) {
  const auto lin = static_cast<uint32_t>(p - memory_base());
  return {static_cast<uint16_t>(lin >> 4), static_cast<uint16_t>(lin & 15)};
}

// --- Transfers, shared by both halves ---------------------------------------
//
// A position in the swap stream. The main code keeps it in its data; the
// read-back routine keeps it in its registers, here its locals.

struct Stream {
  int8_t method;
  uint16_t handle;
  uint16_t frame;
  uint16_t xms_psp;            // whose stub holds the move structure
  uint16_t ems_page = 0;       // next logical page to map
  uint16_t ems_used = kEmsPageParas;   // of the mapped one; full at first
  uint32_t xms_offset = 0;
  StreamSum sum{};             // of the file's stream so far, going out
  uint32_t file_paras = 0;
};

Stream stream_of(const SwapParams& p, uint16_t psp) {
  return Stream{p.method, get16(p.handle), get16(p.ems_frame), psp};
}

// The swap file goes through whole pieces both ways: most of the image's
// blocks and all their descriptors are small, and the host takes one
// write of a piece far faster than many that share its pages, and one
// read of it with fewer calls. Going out, the bytes gathered so far;
// coming back, those read and how many of them are taken. A whole piece
// at a piece's place in the file goes straight between memory and the
// file, without the copy.
uint8_t g_staged[kFilePiece * 16];
uint16_t g_staged_bytes = 0, g_staged_taken = 0;
constexpr uint16_t kPieceBytes = sizeof g_staged;

bool flush_staged(uint16_t handle) {
  const uint16_t bytes = g_staged_bytes;
  g_staged_bytes = 0;
  uint16_t done = 0;
  return bytes == 0 || (dos_write(handle, g_staged, bytes, &done) == 0 && done == bytes);
}

bool stage(uint16_t handle, const uint8_t* p, uint32_t bytes) {
  while (bytes) {
    if (g_staged_bytes == 0 && bytes >= kPieceBytes) {
      uint16_t done = 0;
      if (dos_write(handle, p, kPieceBytes, &done) != 0 || done != kPieceBytes) return false;
      p += kPieceBytes;
      bytes -= kPieceBytes;
      continue;
    }
    const uint32_t n = std::min<uint32_t>(bytes, sizeof g_staged - g_staged_bytes);
    std::memcpy(g_staged + g_staged_bytes, p, n);
    g_staged_bytes = static_cast<uint16_t>(g_staged_bytes + n);
    p += n;
    bytes -= n;
    if (g_staged_bytes == sizeof g_staged && !flush_staged(handle)) return false;
  }
  return true;
}

bool unstage(uint16_t handle, uint8_t* p, uint32_t bytes) {
  while (bytes) {
    if (g_staged_taken == g_staged_bytes) {
      g_staged_taken = g_staged_bytes = 0;
      if (bytes >= kPieceBytes) {
        uint16_t got = 0;
        if (dos_read(handle, p, kPieceBytes, &got) != 0 || got == 0) return false;
        p += got;
        bytes -= got;
        continue;
      }
      if (dos_read(handle, g_staged, sizeof g_staged, &g_staged_bytes) != 0 || g_staged_bytes == 0) return false;
    }
    const uint32_t n = std::min<uint32_t>(bytes, g_staged_bytes - g_staged_taken);
    std::memcpy(p, g_staged + g_staged_taken, n);
    g_staged_taken = static_cast<uint16_t>(g_staged_taken + n);
    p += n;
    bytes -= n;
  }
  return true;
}

// Moves paragraphs between conventional memory at mem and the stream.
bool transfer(Stream* s, uint8_t* mem, uint32_t paras, bool out) {
  switch (s->method) {
    case kSwapEms:
      while (paras) {
        if (s->ems_used == kEmsPageParas) {
          if (ems_map(0, s->ems_page, s->handle) != 0) return false;
          ++s->ems_page;
          s->ems_used = 0;
        }
        const uint32_t n = std::min<uint32_t>(paras, kEmsPageParas - s->ems_used);
        uint8_t* window = far_ptr(s->frame, static_cast<uint16_t>(s->ems_used * 16));
        std::memcpy(out ? window : mem, out ? mem : window, n * 16);
        s->ems_used = static_cast<uint16_t>(s->ems_used + n);
        mem += n * 16;
        paras -= n;
      }
      return true;
    case kSwapXms: {
      const FarAddr real = real_address(mem);
      const uint32_t conv = xms_real_address(real.seg, real.off);
      auto* move = reinterpret_cast<XmsMove*>(far_ptr(s->xms_psp, stub::kXmsMove));
      if (out)
        xms_move_set(move, paras * 16, 0, conv, s->handle, s->xms_offset);
      else
        xms_move_set(move, paras * 16, s->handle, s->xms_offset, 0, conv);
      if (xms_move({s->xms_psp, stub::kXmsMove}) != 0) return false;
      s->xms_offset += paras * 16;
      return true;
    }
    case kSwapFile:
      s->file_paras += paras;
      if (!out) return unstage(s->handle, mem, paras * 16);
      sum_paragraphs(&s->sum, mem, paras);
      return stage(s->handle, mem, paras * 16);
    default:
      return false;
  }
}

// Gives the swap space back: after a failed write-out, at the end of the
// read-back, or before the menu program ends without its memory.
void release(int8_t method, uint16_t handle, const char* file_name) {
  switch (method) {
    case kSwapEms:
      ems_free(handle);
      break;
    case kSwapXms:
      xms_free(handle);
      break;
    case kSwapFile:
      if (handle != kNoHandle) dos_close(handle);
      dos_delete(file_name);
      break;
    default:
      break;
  }
}

// --- The resident half --------------------------------------------------------

uint16_t stub_pop(uint16_t psp) {
  const uint16_t sp = peek16(psp, stub::kStubSp);
  poke16(psp, stub::kStubSp, static_cast<uint16_t>(sp + 2));
  return peek16(psp, sp);
}

// Puts int 0 back and ends the menu program: its memory is gone. A swap
// file that is not ours is closed and left where it is.
[[noreturn]] void stub_lost(uint16_t psp, int exit_code, bool not_ours = false) {
  SwapParams* p = params_at(psp);
  if (not_ours)
    dos_close(get16(p->handle));
  else
    release(p->method, get16(p->handle), p->swap_file_name);
  dos_set_vector(0, {peek16(psp, stub::kInt0 + 2), peek16(psp, stub::kInt0)});
  dos_terminate(exit_code);
}

// Results of stub_check_file.
constexpr int kFileOurs = 0;
constexpr int kFileNotOurs = 1;   // no trailer, or another image's
constexpr int kFileDamaged = 2;   // our trailer, other bytes

// Reads the whole swap file once before anything of it is used: its
// trailer must name this image and its stream give this image's checksum.
// The bytes pass through the program block's own room, which is ours
// again and is filled from the file next anyway. At the end the file is
// at its start again.
int stub_check_file(uint16_t psp, uint16_t handle) {
  const uint32_t paras = peek32(psp, kCheckParas);
  // The XMS move structure is scratch for the file method.
  auto* t = reinterpret_cast<Trailer*>(far_ptr(psp, stub::kXmsMove));
  uint32_t pos = 0;
  uint16_t got = 0;
  if (dos_seek(handle, static_cast<int32_t>(paras * 16), kSeekSet, &pos) != 0 ||
      dos_read(handle, t, sizeof *t, &got) != 0 || got != sizeof *t ||
      std::memcmp(t->tag, kTrailerTag, sizeof t->tag) != 0 || get32(t->identity) != peek32(psp, kCheckIdentity))
    return kFileNotOurs;
  const BlockDescriptor* d = descriptor_at(psp);
  uint8_t* room = saved_data(*d);
  uint32_t room_paras = std::min<uint32_t>(get16(d->paragraphs), kCheckPiece);
  if (room_paras == 0) {
    room = far_ptr(psp, stub::kStack);
    room_paras = (stub::kStackTop - stub::kStack) / 16;
  }
  if (dos_seek(handle, 0, kSeekSet, &pos) != 0) return kFileDamaged;
  StreamSum sum;
  for (uint32_t left = paras; left;) {
    const uint32_t n = std::min(left, room_paras);
    const auto bytes = static_cast<uint16_t>(n * 16);
    if (dos_read(handle, room, bytes, &got) != 0 || got != bytes) return kFileDamaged;
    sum_paragraphs(&sum, room, n);
    left -= n;
  }
  const uint32_t h = sum_value(sum);
  if (h != peek32(psp, kCheckSum) || get32(t->sum) != h || dos_seek(handle, 0, kSeekSet, &pos) != 0)
    return kFileDamaged;
  return kFileOurs;
}

// Makes the block of the current descriptor exist again as an MCB of its
// old size at its old segment, out of the free memory there.
bool stub_rebuild(uint16_t psp) {
  SwapParams* p = params_at(psp);
  const BlockDescriptor* d = descriptor_at(psp);
  const uint16_t target = get16(d->seg), want = get16(d->size);
  uint16_t m = get16(p->first_mcb);
  for (;;) {
    if (!mcb_valid(m) || m > target) return false;
    if (m == target) break;
    const uint32_t end = static_cast<uint32_t>(m) + mcb_size(m) + 1;
    if (target < end) {
      // Inside a free block: its front keeps its place, the target takes the rest.
      if (mcb_owner(m) != kOwnerFree) return false;
      const uint8_t type = mcb_type(m);
      set_mcb(m, kMcbMiddle, kOwnerFree, static_cast<uint16_t>(target - m - 1));
      std::memset(far_ptr(target, 0), 0, sizeof(Mcb));
      set_mcb(target, type, kOwnerFree, static_cast<uint16_t>(end - target - 1));
      break;
    }
    if (!mcb_next(m, &m)) return false;
  }
  if (mcb_owner(target) != kOwnerFree) return false;
  while (mcb_size(target) < want) {
    uint16_t n = 0;
    if (!mcb_next(target, &n) || !mcb_valid(n) || mcb_owner(n) != kOwnerFree) return false;
    set_mcb(target, mcb_type(n), kOwnerFree, static_cast<uint16_t>(mcb_size(target) + mcb_size(n) + 1));
  }
  if (mcb_size(target) > want) {
    const auto rest = static_cast<uint16_t>(target + want + 1);
    std::memset(far_ptr(rest, 0), 0, sizeof(Mcb));
    set_mcb(rest, mcb_type(target), kOwnerFree, static_cast<uint16_t>(mcb_size(target) - want - 1));
  }
  // The owner is provisional: the saved header read next brings the real one.
  set_mcb(target, kMcbMiddle, psp, want);
  put16(p->first_mcb, target);
  if (target == get16(p->env_mcb)) poke16(psp, offsetof(Psp, env), static_cast<uint16_t>(target + 1));
  return true;
}

// The read-back routine at 4B3h, for the method it was chosen for.
void stub_read_back(uint16_t psp) {
  SwapParams* p = params_at(psp);
  const int8_t method = static_cast<int8_t>(peek8(psp, stub::kReadBack));
  const int lost = method == kSwapXms ? kSwapExitXmsLost : kSwapExitLost;
  Stream s = stream_of(*p, psp);
  g_staged_bytes = g_staged_taken = 0;
  s.method = method;
  if (method == kSwapFile) {
    int h = -1;
    if (dos_open(p->swap_file_name, kOpenRead, &h) != 0) stub_lost(psp, lost);
    s.handle = static_cast<uint16_t>(h);
    put16(p->handle, s.handle);
    const int check = stub_check_file(psp, s.handle);
    if (check != kFileOurs) stub_lost(psp, lost, check == kFileNotOurs);
  }
  for (;;) {
    const BlockDescriptor* d = descriptor_at(psp);
    if (!transfer(&s, saved_data(*d), get16(d->paragraphs), false)) stub_lost(psp, lost);
    if (get16(d->follow) == 0) break;
    if (!transfer(&s, far_ptr(psp, stub::kDescriptor), 1, false) || !stub_rebuild(psp)) stub_lost(psp, lost);
  }
  if (method == kSwapFile) {
    dos_close(s.handle);
    put16(p->handle, kNoHandle);
  }
  release(method, get16(p->handle), p->swap_file_name);
}

// The entry at 3FAh: frees the menu program's memory, runs the program,
// takes the memory back and reads the image in.
void stub_entry(uint16_t psp) {
  SwapParams* p = params_at(psp);
  const uint16_t env_off = stub_pop(psp), env_seg = stub_pop(psp), env_len = stub_pop(psp);
  if (env_seg) std::memmove(far_ptr(psp, stub::kEnvironment), far_ptr(env_seg, env_off), env_len);

  const auto keep = static_cast<uint16_t>(kStubParagraphs + (env_len + 15) / 16);
  const uint16_t program_mcb = get16(p->program_mcb), kept = get16(p->kept_env_mcb);
  dos_resize(psp, keep, nullptr);
  for (uint16_t m = get16(p->first_mcb);;) {
    if (!mcb_valid(m)) break;
    if (swapped_block(m, psp, program_mcb, kept)) {
      if (m == get16(p->env_mcb)) poke16(psp, offsetof(Psp, env), 0);
      dos_free(static_cast<uint16_t>(m + 1));
    }
    if (!mcb_next(m, &m)) break;
  }

  const int err = dos_exec(reinterpret_cast<const char*>(far_ptr(psp, stub::kPath)), {psp, stub::kExecBlock});
  poke16(psp, stub::kExecResult, static_cast<uint16_t>(err));
  poke16(psp, stub::kExecResult + 2, err ? 1 : 0);   // carry
  std::memcpy(far_ptr(psp, offsetof(Psp, jft)), far_ptr(psp, stub::kJft), 20);
  poke16(psp, offsetof(Psp, jft_size), peek16(psp, stub::kJftSize));
  poke32(psp, offsetof(Psp, jft_ptr), peek32(psp, stub::kJftPtr));

  // A program that stayed resident sits where the menu program was.
  if (dos_resize(psp, get16(descriptor_at(psp)->size), nullptr) != 0) stub_lost(psp, kSwapExitLost);
  stub_read_back(psp);
}

// --- The main code ------------------------------------------------------------

SwapParams g_params = {{}, {}, {}, {}, {}, {}, {0xFF, 0xFF}, {}, kSwapNone, {}};
uint8_t g_saved[stub::kSavedBytes];
// What the file's read-back checks, from the write-out.
uint32_t g_identity, g_sum, g_file_paras;
int g_file_error = 0;

// Names this image among every other one: the moment it is written and
// the file's name, which no other image has while this one exists.
uint32_t image_identity(const char* name) {
  const DosTime t = dos_get_time();
  const DosDate d = dos_get_date();
  const uint8_t when[] = {t.hour, t.minute, t.second, t.hundredths, d.month, d.day,
                          static_cast<uint8_t>(d.year), static_cast<uint8_t>(d.year >> 8)};
  uint8_t ticks[4];
  put32(ticks, peek32(0x40, 0x6C));
  uint32_t h = sum_of(kSumStart, when, sizeof when);
  h = sum_of(h, ticks, sizeof ticks);
  return sum_of(h, reinterpret_cast<const uint8_t*>(name), std::strlen(name));
}

// The next block to go out, from *search on; false at the end of the chain.
bool next_swapped(uint16_t* search, bool* at_end, uint16_t psp, uint16_t* found) {
  const uint16_t program_mcb = get16(g_params.program_mcb), kept = get16(g_params.kept_env_mcb);
  for (uint16_t m = *search; !*at_end;) {
    if (!mcb_valid(m)) return false;
    const bool last = mcb_type(m) == kMcbLast;
    uint16_t next = 0;
    if (!last && !mcb_next(m, &next)) return false;
    if (swapped_block(m, psp, program_mcb, kept)) {
      *found = m;
      *search = next;
      *at_end = last;
      return true;
    }
    if (last) break;
    m = next;
  }
  return false;
}

// Step 2: the image into the swap space. 0, or the result code with the
// space given back.
uint16_t write_out(uint16_t psp, BlockDescriptor* first) {
  const uint16_t program_mcb = get16(g_params.program_mcb);
  const uint16_t size = mcb_size(program_mcb);
  Stream s = stream_of(g_params, psp);
  g_staged_bytes = 0;
  uint16_t code = 0;
  if (size < kStubParagraphs) {
    code = kSwapChainChanged;
  } else {
    set_descriptor(first, program_mcb, size, kProgramStart, static_cast<uint16_t>(size - kStubParagraphs),
                   get16(g_params.block_count));
    BlockDescriptor cur = *first;
    BlockDescriptor* next = descriptor_at(psp);   // scratch in the saved area
    uint16_t search = get16(g_params.first_mcb), m = 0;
    bool at_end = false;
    for (;;) {
      const uint16_t follow = get16(cur.follow);
      if (follow) {
        if (!next_swapped(&search, &at_end, psp, &m)) {
          code = kSwapChainChanged;
          break;
        }
        set_descriptor(next, m, mcb_size(m), 0, static_cast<uint16_t>(mcb_size(m) + 1),
                       static_cast<uint16_t>(follow - 1));
      } else if (next_swapped(&search, &at_end, psp, &m)) {
        // A block that was not there when the space was measured.
        code = kSwapChainChanged;
        break;
      }
      if (!transfer(&s, saved_data(cur), get16(cur.paragraphs), true) ||
          (follow && !transfer(&s, reinterpret_cast<uint8_t*>(next), 1, true))) {
        code = kSwapWriteFailed;
        break;
      }
      if (!follow) break;
      cur = *next;
    }
  }
  if (code == 0 && s.method == kSwapFile) {
    Trailer t{};
    std::memcpy(t.tag, kTrailerTag, sizeof t.tag);
    g_identity = image_identity(g_params.swap_file_name);
    g_sum = sum_value(s.sum);
    g_file_paras = s.file_paras;
    put32(t.identity, g_identity);
    put32(t.sum, g_sum);
    if (!stage(s.handle, reinterpret_cast<const uint8_t*>(&t), sizeof t) || !flush_staged(s.handle))
      code = kSwapWriteFailed;
    if (dos_close(s.handle) != 0) code = kSwapWriteFailed;
    put16(g_params.handle, kNoHandle);
  }
  if (code == 0 && s.method == kSwapEms) ems_map(0, kEmsUnmap, s.handle);
  if (code != 0) {
    release(g_params.method, get16(g_params.handle), g_params.swap_file_name);
    g_params.method = kSwapNone;
  }
  return code;
}

}  // namespace

int swap_file_error() { return g_file_error; }

int prepare_swap(const char* swap_file_name, bool with_environment) {
  g_file_error = 0;
  std::memset(&g_params, 0, sizeof g_params);
  g_params.method = kSwapNone;
  put16(g_params.handle, kNoHandle);
  std::strncpy(g_params.swap_file_name, swap_file_name ? swap_file_name : "", sizeof g_params.swap_file_name - 1);

  const uint16_t psp = dos_get_psp();
  const auto program_mcb = static_cast<uint16_t>(psp - 1);
  const uint16_t env_seg = peek16(psp, offsetof(Psp, env));
  const uint16_t env_mcb = env_seg ? static_cast<uint16_t>(env_seg - 1) : 0;
  const uint16_t kept = with_environment ? 0 : env_mcb;
  put16(g_params.program_mcb, program_mcb);
  put16(g_params.env_mcb, env_mcb);
  put16(g_params.kept_env_mcb, kept);

  const FarAddr lol = dos_list_of_lists();
  const uint16_t listed = peek16(lol.seg, static_cast<uint16_t>(lol.off - 2));
  const uint16_t first = mcb_type(listed) == kMcbMiddle ? listed : program_mcb;
  put16(g_params.first_mcb, first);

  if (mcb_size(program_mcb) < kStubParagraphs) return kSwapNone;
  uint32_t size = mcb_size(program_mcb) - kStubParagraphs;
  uint16_t count = 0;
  for (uint16_t m = first;;) {
    if (!mcb_valid(m)) return kSwapNone;
    if (swapped_block(m, psp, program_mcb, kept)) {
      size += mcb_size(m) + 2u;
      ++count;
    }
    if (mcb_type(m) == kMcbLast || !mcb_next(m, &m)) break;
  }
  put16(g_params.block_count, count);

  uint16_t handle = 0;
  if (xms_install_check() == 0x80) {
    const FarAddr entry = xms_get_entry();
    if (xms_alloc(static_cast<uint16_t>((size + 0x3F) / 0x40), &handle) == 0) {
      put32(g_params.xms_entry, static_cast<uint32_t>(entry.seg) << 16 | entry.off);
      put16(g_params.handle, handle);
      return g_params.method = kSwapXms;
    }
  }
  uint8_t version = 0;
  uint16_t frame = 0;
  if (ems_driver_present() && ems_status() == 0 && ems_version(&version) == 0 && version >= 0x30 &&
      ems_page_frame(&frame) == 0 && ems_alloc(static_cast<uint16_t>((size + 0x3FF) / 0x400), &handle) == 0) {
    put16(g_params.ems_frame, frame);
    put16(g_params.handle, handle);
    return g_params.method = kSwapEms;
  }
  // The file holds the menu program's memory, passwords included: made for
  // the user alone, and never over anything already there under that name
  // (a link to another file among it): DOS's create-new refuses those at
  // the moment of creation. The caller has removed a stale file.
  int fh = -1;
  if (!g_params.swap_file_name[0]) return kSwapNone;
  if ((g_file_error = dos_create_new(g_params.swap_file_name, kCreatePrivate, &fh)) != 0) return kSwapNone;
  put16(g_params.handle, static_cast<uint16_t>(fh));
  return g_params.method = kSwapFile;
}

uint16_t spawn_swapped(const char* program_path, const char* command_line, uint16_t env_length,
                       const char* environment) {
  if (g_params.method == kSwapNone) return kSwapWriteFailed;
  const uint16_t psp = dos_get_psp();
  uint8_t* const s = far_ptr(psp, 0);
  std::memcpy(g_saved, s + stub::kSavedFrom, sizeof g_saved);

  BlockDescriptor first;
  if (const uint16_t code = write_out(psp, &first)) {
    std::memcpy(s + stub::kSavedFrom, g_saved, sizeof g_saved);
    return code;
  }

  // The stub. Its code is ours, not the machine's: the areas hold no-ops,
  // the IRET that interrupt 0 points at, and the read-back routine's method.
  std::memcpy(s + stub::kParams, &g_params, sizeof g_params);
  std::memcpy(s + stub::kDescriptor, &first, sizeof first);
  poke16(psp, stub::kRebuildAddr, stub::kCode);
  std::memset(s + stub::kCode, kOpcodeNop, stub::kReadBack - stub::kCode);
  s[stub::kIret] = kOpcodeIret;
  std::memset(s + stub::kReadBack, kOpcodeNop, stub::kEnvironment - stub::kReadBack);
  s[stub::kReadBack] = static_cast<uint8_t>(g_params.method);
  if (g_params.method == kSwapFile) {
    poke32(psp, kCheckIdentity, g_identity);
    poke32(psp, kCheckSum, g_sum);
    poke32(psp, kCheckParas, g_file_paras);
  }
  s[stub::kOwnTail] = 0;
  s[stub::kOwnTail + 1] = 0x0D;

  // The started program inherits the five standard handles only.
  std::memcpy(s + stub::kJft, s + offsetof(Psp, jft), 20);
  poke16(psp, stub::kJftSize, peek16(psp, offsetof(Psp, jft_size)));
  poke32(psp, stub::kJftPtr, peek32(psp, offsetof(Psp, jft_ptr)));
  const FarAddr table{peek16(psp, offsetof(Psp, jft_ptr) + 2), peek16(psp, offsetof(Psp, jft_ptr))};
  if (dos_get_version().major >= 3 && !(table.seg == psp && table.off == offsetof(Psp, jft))) {
    std::memmove(s + offsetof(Psp, jft), far_ptr(table.seg, table.off), 5);
    poke16(psp, offsetof(Psp, jft_ptr), offsetof(Psp, jft));
    poke16(psp, offsetof(Psp, jft_ptr) + 2, psp);
  }
  poke16(psp, offsetof(Psp, jft_size), 20);
  std::memset(s + offsetof(Psp, jft) + 5, 0xFF, 15);

  // The parameter block, the FCBs, the tail and the path.
  const char* line = command_line ? command_line : "";
  std::memset(s + stub::kFcb1, 0, 32);
  const char* rest = line;
  dos_parse_filename(line, 1, s + stub::kFcb1, &rest);
  dos_parse_filename(rest, 1, s + stub::kFcb2, &rest);
  const size_t len = std::min<size_t>(std::strlen(line), 126);
  s[stub::kTail] = static_cast<uint8_t>(len);
  std::memcpy(s + stub::kTail + 1, line, len);
  s[stub::kTail + 1 + len] = 0x0D;
  std::memset(s + stub::kPath, 0, stub::kTail - stub::kPath);
  std::strncpy(reinterpret_cast<char*>(s + stub::kPath), program_path ? program_path : "",
               stub::kTail - stub::kPath - 1);

  const bool with_env = environment && env_length;
  const uint16_t env_seg = with_env ? static_cast<uint16_t>(psp + kStubParagraphs) : 0;
  exec_block_set(reinterpret_cast<ExecBlock*>(s + stub::kExecBlock), env_seg, {psp, stub::kTail},
                 {psp, stub::kFcb1}, {psp, stub::kFcb2});

  // What the stub is handed goes on its stack. An environment outside DOS
  // memory is put in place now: the bytes at 560h are already out.
  FarAddr env_at{};
  if (with_env) {
    env_at = far_addr_of(environment);
    if (!env_at.seg && !env_at.off) std::memcpy(s + stub::kEnvironment, environment, env_length);
  }
  uint16_t sp = stub::kStackTop;
  for (const uint16_t v : {with_env ? env_length : uint16_t{0}, env_at.seg, env_at.off}) {
    sp = static_cast<uint16_t>(sp - 2);
    poke16(psp, sp, v);
  }
  poke16(psp, stub::kStubSp, sp);
  // No CPU stack to switch: the caller's slot holds the top of the program
  // block, where the run-time library keeps it.
  poke16(psp, stub::kCallerStack, 0);
  poke16(psp, stub::kCallerStack + 2, static_cast<uint16_t>(psp + get16(first.size)));
  const FarAddr int0 = dos_get_vector(0);
  poke16(psp, stub::kInt0, int0.off);
  poke16(psp, stub::kInt0 + 2, int0.seg);
  dos_set_vector(0, {psp, stub::kIret});

  stub_entry(psp);

  // Back in the main code, the image in place again.
  const uint16_t ax = peek16(psp, stub::kExecResult);
  const bool carry = peek16(psp, stub::kExecResult + 2) & 1;
  dos_set_vector(0, {peek16(psp, stub::kInt0 + 2), peek16(psp, stub::kInt0)});
  std::memcpy(s + stub::kSavedFrom, g_saved, sizeof g_saved);
  g_params.method = kSwapNone;
  return carry ? static_cast<uint16_t>(kSwapDosErrorBase + (ax & 0xFF)) : dos_get_return_code();
}

}  // namespace tav
