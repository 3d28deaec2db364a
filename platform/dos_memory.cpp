// DOS's memory manager over the MCB chain, the current PSP and program
// loading.
#include "platform/dos_memory.h"

#include <algorithm>
#include <cstring>

#include "platform/dos.h"
#include "platform/machine.h"

namespace tav {

namespace {

constexpr uint16_t kMinConventionalKb = 32;
constexpr uint16_t kMaxConventionalKb = 640;
constexpr uint16_t kDosBlockParagraphs = 0x00FF;     // files, buffers: DOS's own block
constexpr uint16_t kShellBlockParagraphs = 0x00FF;   // the resident command interpreter
constexpr size_t kMaxEnvBytes = kEnvMaxBytes;
constexpr uint8_t kTailMax = 126;

uint16_t g_top = 0xA000;
uint16_t g_psp = 0;

Mcb read_mcb(uint16_t seg) {
  Mcb m;
  std::memcpy(&m, far_ptr(seg, 0), sizeof m);
  return m;
}
void write_mcb(uint16_t seg, const Mcb& m) { std::memcpy(far_ptr(seg, 0), &m, sizeof m); }
bool valid(const Mcb& m) { return m.type == kMcbMiddle || m.type == kMcbLast; }
uint16_t owner_of(const Mcb& m) { return get16(m.owner); }
uint16_t size_of(const Mcb& m) { return get16(m.size); }

// The MCB after the one at seg; false when its block would run off the
// address space, which only a trashed size gives.
bool next_mcb(uint16_t seg, const Mcb& m, uint16_t* next) {
  const uint32_t n = static_cast<uint32_t>(seg) + size_of(m) + 1;
  if (n > 0xFFFF) return false;
  *next = static_cast<uint16_t>(n);
  return true;
}

// Joins the free blocks right after the block at seg into it, as DOS does
// lazily while it walks the chain. Writes *m back. 0 or 7.
int absorb_free_followers(uint16_t seg, Mcb* m) {
  Mcb joined = *m;
  while (joined.type == kMcbMiddle) {
    uint16_t n;
    if (!next_mcb(seg, joined, &n)) return kErrMcbDestroyed;
    const Mcb f = read_mcb(n);
    if (!valid(f)) return kErrMcbDestroyed;
    if (owner_of(f) != kOwnerFree) break;
    const uint32_t size = static_cast<uint32_t>(size_of(joined)) + 1 + size_of(f);
    if (size > 0xFFFF) break;
    put16(joined.size, static_cast<uint16_t>(size));
    joined.type = f.type;
  }
  *m = joined;
  write_mcb(seg, *m);
  return 0;
}

// Cuts the block at seg down to paragraphs; what is left over becomes a
// free block after it. The caller writes *m.
void split(uint16_t seg, Mcb* m, uint16_t paragraphs) {
  if (size_of(*m) <= paragraphs) return;
  Mcb rest{};
  rest.type = m->type;
  put16(rest.size, static_cast<uint16_t>(size_of(*m) - paragraphs - 1));
  write_mcb(static_cast<uint16_t>(seg + 1 + paragraphs), rest);
  m->type = kMcbMiddle;
  put16(m->size, paragraphs);
}

// The MCB of the block at seg, found by walking the chain: 0, 7 or 9.
int find_block(uint16_t seg, uint16_t* mcb_seg) {
  const uint16_t want = static_cast<uint16_t>(seg - 1);
  uint16_t cur = dos_first_mcb();
  for (;;) {
    const Mcb m = read_mcb(cur);
    if (!valid(m)) return kErrMcbDestroyed;
    if (cur == want) {
      *mcb_seg = cur;
      return 0;
    }
    if (m.type == kMcbLast || cur > want) return kErrBadBlock;
    if (!next_mcb(cur, m, &cur)) return kErrMcbDestroyed;
  }
}

void set_owner(uint16_t seg, uint16_t owner) {
  Mcb m = read_mcb(static_cast<uint16_t>(seg - 1));
  put16(m.owner, owner);
  write_mcb(static_cast<uint16_t>(seg - 1), m);
}

void write_list_of_lists() {
  uint8_t* lol = far_ptr(kDosDataSeg, kListOfListsOff);
  put16(lol - 2, kFirstMcbSeg);
  lol[0x20] = 0;    // block devices: the drives are the host's, not drivers'
  lol[0x21] = 26;   // LASTDRIVE, as function 0Eh reports it
  // The NUL device heads the driver chain and is the only driver here.
  uint8_t* nul = lol + 0x22;
  put_far(nul, {0xFFFF, 0xFFFF});
  put16(nul + 4, 0x8004);
  std::memcpy(nul + 10, "NUL     ", 8);
}

std::string tail_of(const std::vector<std::string>& args) {
  std::string tail;
  for (size_t i = 1; i < args.size(); ++i) tail += " " + args[i];
  return tail;
}

}  // namespace

void dos_memory_reset() {
  const uint16_t kb = std::clamp(machine_config().conventional_kb, kMinConventionalKb, kMaxConventionalKb);
  g_top = static_cast<uint16_t>(kb * 64);
  poke16(kBiosDataSeg, bda::kMemoryKb, kb);
  write_list_of_lists();

  Mcb dos{};
  dos.type = kMcbMiddle;
  put16(dos.owner, kOwnerDos);
  put16(dos.size, kDosBlockParagraphs);
  std::memcpy(dos.name, "SD", 2);
  write_mcb(kFirstMcbSeg, dos);
  const uint16_t free_seg = kFirstMcbSeg + kDosBlockParagraphs + 1;
  Mcb rest{};
  rest.type = kMcbLast;
  put16(rest.size, static_cast<uint16_t>(g_top - free_seg - 1));
  write_mcb(free_seg, rest);

  // The command interpreter: the first block, so it owns itself while it
  // is being made, and its environment is the master copy.
  g_psp = free_seg + 1;
  uint16_t shell = 0, largest = 0, env = 0;
  dos_alloc(kShellBlockParagraphs, &shell, &largest);
  dos_set_block_name(shell, "COMMAND");
  if (dos_make_env_block(machine_config().environment, nullptr, &env) != 0) env = 0;
  dos_build_psp(shell, static_cast<uint16_t>(shell + kShellBlockParagraphs), shell, env, "");
}

uint16_t dos_memory_top() { return g_top; }

int dos_alloc(uint16_t paragraphs, uint16_t* seg, uint16_t* largest) {
  uint16_t best = 0;
  uint16_t cur = dos_first_mcb();
  for (;;) {
    Mcb m = read_mcb(cur);
    if (!valid(m)) return kErrMcbDestroyed;
    if (owner_of(m) == kOwnerFree) {
      if (const int err = absorb_free_followers(cur, &m)) return err;
      if (size_of(m) >= paragraphs) {
        split(cur, &m, paragraphs);
        put16(m.owner, g_psp);
        std::memset(m.name, 0, sizeof m.name);
        write_mcb(cur, m);
        *seg = static_cast<uint16_t>(cur + 1);
        return 0;
      }
      best = std::max(best, size_of(m));
    }
    if (m.type == kMcbLast) break;
    if (!next_mcb(cur, m, &cur)) return kErrMcbDestroyed;
  }
  if (largest) *largest = best;
  return kErrNoMemory;
}

int dos_free(uint16_t seg) {
  uint16_t mseg;
  if (const int err = find_block(seg, &mseg)) return err;
  Mcb m = read_mcb(mseg);
  put16(m.owner, kOwnerFree);
  write_mcb(mseg, m);
  return 0;
}

int dos_resize(uint16_t seg, uint16_t paragraphs, uint16_t* largest) {
  uint16_t mseg;
  if (const int err = find_block(seg, &mseg)) return err;
  Mcb m = read_mcb(mseg);
  if (owner_of(m) == kOwnerFree) return kErrBadBlock;
  const uint16_t old = size_of(m);
  if (const int err = absorb_free_followers(mseg, &m)) return err;
  const uint16_t most = size_of(m);
  const bool fits = paragraphs <= most;
  split(mseg, &m, fits ? paragraphs : old);
  write_mcb(mseg, m);
  if (fits) return 0;
  if (largest) *largest = most;
  return kErrNoMemory;
}

FarAddr dos_list_of_lists() { return {kDosDataSeg, kListOfListsOff}; }

uint16_t dos_first_mcb() { return peek16(kDosDataSeg, kListOfListsOff - 2); }

uint16_t dos_get_psp() { return g_psp; }
void dos_set_psp(uint16_t psp) { g_psp = psp; }

int dos_walk_mcbs(std::vector<McbInfo>* out) {
  out->clear();
  uint16_t cur = dos_first_mcb();
  for (;;) {
    const Mcb m = read_mcb(cur);
    if (!valid(m)) return kErrMcbDestroyed;
    McbInfo info{cur, m.type, owner_of(m), size_of(m), {}};
    std::memcpy(info.name, m.name, 8);
    out->push_back(info);
    if (m.type == kMcbLast) return 0;
    if (!next_mcb(cur, m, &cur)) return kErrMcbDestroyed;
  }
}

uint16_t dos_env_segment() { return peek16(g_psp, offsetof(Psp, env)); }

std::vector<std::string> dos_env_block_strings(uint16_t seg) {
  std::vector<std::string> out;
  const char* p = reinterpret_cast<const char*>(far_ptr(seg, 0));
  const char* end = p + kMaxEnvBytes;
  while (p < end && *p) {
    const size_t n = strnlen(p, static_cast<size_t>(end - p));
    out.emplace_back(p, n);
    p += n + 1;
  }
  return out;
}

std::string dos_env_block_program(uint16_t seg) {
  const uint8_t* base = far_ptr(seg, 0);
  size_t pos = 0;
  while (pos < kMaxEnvBytes && base[pos]) pos += strnlen(reinterpret_cast<const char*>(base + pos), kMaxEnvBytes - pos) + 1;
  // An empty environment is written as two NULs, so the count is at 2.
  pos += pos == 0 && base[1] == 0 ? 2 : 1;
  if (pos + 2 >= kMaxEnvBytes || get16(base + pos) == 0) return "";
  const char* path = reinterpret_cast<const char*>(base + pos + 2);
  return std::string(path, strnlen(path, kMaxEnvBytes - pos - 2));
}

std::vector<char> dos_env_fitting(const std::vector<std::string>& strings, size_t room,
                                  const std::function<bool(const std::string&)>& first) {
  std::vector<char> keep(strings.size(), 0);
  size_t bytes = 0;
  std::vector<size_t> others;
  for (size_t i = 0; i < strings.size(); ++i) {
    if (strings[i].empty()) continue;
    if (!first(strings[i])) {
      others.push_back(i);
    } else if (bytes + strings[i].size() + 1 <= room) {
      keep[i] = 1;
      bytes += strings[i].size() + 1;
    }
  }
  std::stable_sort(others.begin(), others.end(),
                   [&strings](size_t a, size_t b) { return strings[a].size() < strings[b].size(); });
  for (const size_t i : others) {
    if (bytes + strings[i].size() + 1 > room) break;
    keep[i] = 1;
    bytes += strings[i].size() + 1;
  }
  return keep;
}

int dos_make_env_block(const std::vector<std::string>& strings, const char* program, uint16_t* seg,
                       std::vector<std::string>* left_out) {
  const size_t trailer = 1 + 2 + (program ? std::strlen(program) + 1 : 0);
  // What the running program set has its room first: a marker it adds
  // must reach its child whatever the size of the rest.
  const std::vector<char> keep = dos_env_fitting(strings, kMaxEnvBytes - trailer, dos_env_set_by_program);
  std::string block;
  for (size_t i = 0; i < strings.size(); ++i) {
    if (keep[i])
      block.append(strings[i].c_str(), strings[i].size() + 1);
    else if (left_out && !strings[i].empty())
      left_out->push_back(strings[i]);
  }
  block += '\0';
  if (block.size() == 1) block += '\0';
  block += program ? '\x01' : '\0';
  block += '\0';
  if (program) block.append(program, std::strlen(program) + 1);
  uint16_t largest;
  if (const int err = dos_alloc(static_cast<uint16_t>((block.size() + 15) / 16), seg, &largest)) return err;
  std::memcpy(far_ptr(*seg, 0), block.data(), block.size());
  return 0;
}

void dos_build_psp(uint16_t psp, uint16_t mem_top, uint16_t parent, uint16_t env, const std::string& tail) {
  Psp p{};
  p.int20[0] = 0xCD;
  p.int20[1] = 0x20;
  put16(p.mem_top, mem_top);
  put_far(p.terminate, dos_get_vector(0x22));
  put_far(p.ctrl_break, dos_get_vector(0x23));
  put_far(p.crit_error, dos_get_vector(0x24));
  put16(p.parent, parent);
  // Standard input, output and error on CON (file 1), AUX (0), PRN (2).
  std::memset(p.jft, 0xFF, sizeof p.jft);
  const uint8_t standard[5] = {1, 1, 1, 0, 2};
  std::memcpy(p.jft, standard, sizeof standard);
  put16(p.env, env);
  put16(p.jft_size, sizeof p.jft);
  put_far(p.jft_ptr, {psp, offsetof(Psp, jft)});
  put_far(p.prev_psp, {0xFFFF, 0xFFFF});
  p.int21_retf[0] = 0xCD;
  p.int21_retf[1] = 0x21;
  p.int21_retf[2] = 0xCB;
  std::memset(p.fcb1 + 1, ' ', 11);
  std::memset(p.fcb2 + 1, ' ', 11);
  const size_t n = std::min<size_t>(tail.size(), kTailMax);
  p.tail[0] = static_cast<uint8_t>(n);
  std::memcpy(p.tail + 1, tail.data(), n);
  p.tail[1 + n] = 0x0D;
  std::memcpy(far_ptr(psp, 0), &p, sizeof p);
}

void dos_set_block_name(uint16_t seg, const std::string& program_path) {
  const size_t slash = program_path.find_last_of("\\/:");
  std::string name = program_path.substr(slash == std::string::npos ? 0 : slash + 1);
  name = name.substr(0, std::min(name.find('.'), size_t{8}));
  Mcb m = read_mcb(static_cast<uint16_t>(seg - 1));
  std::memset(m.name, 0, sizeof m.name);
  std::memcpy(m.name, name.data(), name.size());
  write_mcb(static_cast<uint16_t>(seg - 1), m);
}

int dos_load_program(const std::string& path, const std::string& tail, const std::vector<std::string>& env,
                     uint16_t image_paragraphs, uint16_t* psp) {
  const uint16_t paragraphs = static_cast<uint16_t>(std::min<uint32_t>(
      static_cast<uint32_t>(image_paragraphs) + kPspParagraphs, 0xFFFF));
  uint16_t env_seg = 0, seg = 0, largest = 0;
  if (const int err = dos_make_env_block(env, path.c_str(), &env_seg)) return err;
  if (const int err = dos_alloc(paragraphs, &seg, &largest)) {
    dos_free(env_seg);
    return err;
  }
  set_owner(env_seg, seg);
  set_owner(seg, seg);
  dos_set_block_name(seg, path);
  dos_build_psp(seg, static_cast<uint16_t>(seg + paragraphs), g_psp, env_seg, tail);
  g_psp = seg;
  if (psp) *psp = seg;
  return 0;
}

int dos_start_program(const std::vector<std::string>& args, uint16_t image_paragraphs) {
  std::string path = args.empty() ? std::string() : args[0];
  const std::string full = path.empty() ? std::string() : dos_full_path(path.c_str());
  if (!full.empty()) path = full;
  return dos_load_program(path, tail_of(args), dos_environment(), image_paragraphs, nullptr);
}

}  // namespace tav
