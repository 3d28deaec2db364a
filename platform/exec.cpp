// DOS EXEC and the ends of a child program, over the MCB chain, the job
// file tables and the adapter that runs the child.
#include "platform/exec.h"

#include <sys/stat.h>

#include <cctype>
#include <cstring>

#include "platform/critical_error.h"
#include "platform/dos.h"
#include "platform/dos_file.h"
#include "platform/dos_memory.h"
#include "platform/dosfs.h"
#include "platform/machine.h"

namespace tav {

namespace {

constexpr size_t kMaxEnvBytes = 0x8000;
constexpr uint8_t kTailMax = 126;

uint16_t g_return_word = 0;

void set_owner(uint16_t seg, uint16_t owner) { poke16(static_cast<uint16_t>(seg - 1), offsetof(Mcb, owner), owner); }

// A given environment must end (two NULs, or one for an empty block)
// within DOS's 32 KB.
bool env_block_ends(uint16_t seg) {
  const uint8_t* p = far_ptr(seg, 0);
  if (p[0] == 0) return true;
  for (size_t i = 1; i < kMaxEnvBytes; ++i)
    if (p[i] == 0 && p[i - 1] == 0) return true;
  return false;
}

void free_owned(uint16_t psp) {
  std::vector<McbInfo> chain;
  dos_walk_mcbs(&chain);
  for (const McbInfo& m : chain)
    if (m.owner == psp) dos_free(static_cast<uint16_t>(m.seg + 1));
}

void restore_vector(uint8_t n, uint16_t psp, uint16_t off) {
  dos_set_vector(n, {peek16(psp, static_cast<uint16_t>(off + 2)), peek16(psp, off)});
}

bool blank(char c) { return c == ' ' || c == '\t'; }
bool separator(char c) { return c && std::strchr(":.;,=+", c); }
bool terminator(char c) {
  return static_cast<unsigned char>(c) <= ' ' || std::strchr(".\"/\\[]:|<>+=;,", c);
}

// One FCB field (name or extension) of width n. False when the text gave
// no character for it.
bool parse_field(const char** pp, uint8_t* dst, int n, bool* wild) {
  const char* p = *pp;
  int len = 0;
  bool star = false;
  while (*p && !terminator(*p)) {
    if (len < n && !star) {
      if (*p == '*') {
        star = true;
        *wild = true;
        while (len < n) dst[len++] = '?';
      } else {
        if (*p == '?') *wild = true;
        dst[len++] = static_cast<uint8_t>(std::toupper(static_cast<unsigned char>(*p)));
      }
    }
    ++p;
  }
  const bool given = p != *pp;
  if (given)
    while (len < n) dst[len++] = ' ';
  *pp = p;
  return given;
}

}  // namespace

int Adapter::exec_probe(const ExecChild&, uint16_t*) { return kErrBadFormat; }
int Adapter::exec_run(const ExecChild&, ExecEnd*) { return kErrBadFormat; }

void exec_reset() { g_return_word = 0; }

void exec_block_set(ExecBlock* b, uint16_t env, FarAddr tail, FarAddr fcb1, FarAddr fcb2) {
  put16(b->env, env);
  put_far(b->tail, tail);
  put_far(b->fcb1, fcb1);
  put_far(b->fcb2, fcb2);
}

int dos_exec(const char* path, FarAddr param_block) {
  ExecBlock b;
  std::memcpy(&b, far_ptr(param_block.seg, param_block.off), sizeof b);
  if (!path || !*path) return kErrFileNotFound;
  ExecChild child;
  child.dos_path = dos_full_path(path);
  if (child.dos_path.empty()) return kErrPathNotFound;
  if (const int err = dos_host_path(child.dos_path.c_str(), &child.host_path))
    return err == kErrInvalidDrive ? kErrPathNotFound : err;
  struct stat st;
  if (stat(child.host_path.c_str(), &st) != 0) return kErrFileNotFound;
  if (!S_ISREG(st.st_mode)) return kErrAccessDenied;

  const FarAddr tail = get_far(b.tail);
  const uint8_t tail_len = std::min(peek8(tail.seg, tail.off), kTailMax);
  child.tail.assign(reinterpret_cast<const char*>(far_ptr(tail.seg, static_cast<uint16_t>(tail.off + 1))), tail_len);
  if (const size_t cr = child.tail.find('\r'); cr != std::string::npos) child.tail.resize(cr);

  Adapter& adapter = machine_adapter();
  uint16_t image = 0;
  if (const int err = adapter.exec_probe(child, &image)) return err;

  // The environment first, then the program into the largest block, as
  // DOS loads a program that asks for all the memory there is.
  const uint16_t parent = dos_get_psp();
  std::vector<std::string> strings;
  if (const uint16_t given = get16(b.env)) {
    if (!env_block_ends(given)) return kErrBadEnvironment;
    strings = dos_env_block_strings(given);
  } else if (const uint16_t own = dos_env_segment()) {
    strings = dos_env_block_strings(own);
  }
  uint16_t env = 0, seg = 0, largest = 0;
  if (const int err = dos_make_env_block(strings, child.dos_path.c_str(), &env, &child.env_left_out)) return err;
  if (dos_alloc(0xFFFF, &seg, &largest) == 0) {
    largest = 0xFFFF;
  } else if (largest < kPspParagraphs + static_cast<uint32_t>(image) || dos_alloc(largest, &seg, nullptr) != 0) {
    dos_free(env);
    return kErrNoMemory;
  }
  set_owner(env, seg);
  set_owner(seg, seg);
  dos_set_block_name(seg, child.dos_path);
  dos_build_psp(seg, static_cast<uint16_t>(seg + largest), parent, env, child.tail);
  for (const auto& [ptr, off] : {std::pair{b.fcb1, 0x5C}, std::pair{b.fcb2, 0x6C}}) {
    const FarAddr f = get_far(ptr);
    if (f.seg || f.off) std::memcpy(far_ptr(seg, static_cast<uint16_t>(off)), far_ptr(f.seg, f.off), 16);
  }
  dos_files_inherit(parent, seg);
  child.psp = seg;
  child.env_seg = env;

  Dta* const parent_dta = dos_get_dta();
  dos_set_psp(seg);
  dos_set_dta(nullptr);
  ExecEnd end;
  int err = 0;
  // The child may change any file we hold open, and any file's mode.
  dos_files_drop_read_ahead();
  dosfs_forget_modes();
  try {
    err = adapter.exec_run(child, &end);
  } catch (const MachineStop& stop) {
    if (!stop.terminated) {
      dos_set_psp(parent);
      dos_set_dta(parent_dta);
      throw;
    }
    end.type = stop.type;
    end.code = static_cast<uint8_t>(stop.exit_code);
  }

  // The child's end, as DOS's terminate handles it.
  if (end.type != kEndResident) dos_files_close_all(seg);
  restore_vector(0x22, seg, offsetof(Psp, terminate));
  restore_vector(0x23, seg, offsetof(Psp, ctrl_break));
  restore_vector(0x24, seg, offsetof(Psp, crit_error));
  if (dos_critical_aborted()) {
    // DOS keeps the abort with the program it ended; the flag is made
    // fresh for the next child, with the parent's handler kept.
    end = {kEndCriticalError, 0};
    const CriticalHandler h = dos_get_critical_handler();
    critical_reset();
    if (h) dos_set_critical_handler(h);
  }
  if (err || end.type != kEndResident) free_owned(seg);
  dos_set_psp(parent);
  dos_set_dta(parent_dta);
  if (err) return err;
  g_return_word = static_cast<uint16_t>(end.type << 8 | end.code);
  return 0;
}

uint16_t dos_get_return_code() {
  const uint16_t w = g_return_word;
  g_return_word = 0;
  return w;
}

void dos_keep_resident(int code, uint16_t paragraphs) {
  uint16_t largest = 0;
  dos_resize(dos_get_psp(), std::max(paragraphs, kPspParagraphs), &largest);
  throw MachineStop{true, code & 0xFF, kEndResident};
}

void dos_terminate_ctrl_c() { throw MachineStop{true, 0, kEndCtrlC}; }

uint8_t dos_parse_filename(const char* text, uint8_t flags, uint8_t* fcb, const char** next) {
  const char* p = text;
  while (blank(*p)) ++p;
  if (flags & 1)
    while (separator(*p) || blank(*p)) ++p;
  uint8_t al = 0;
  if (std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':') {
    const int drive = std::toupper(static_cast<unsigned char>(p[0])) - 'A';
    fcb[0] = static_cast<uint8_t>(drive + 1);
    if (!dos_drive_exists(drive)) al = 0xFF;
    p += 2;
  } else if (!(flags & 2)) {
    fcb[0] = 0;
  }
  bool wild = false;
  if (!parse_field(&p, fcb + 1, 8, &wild) && !(flags & 4)) std::memset(fcb + 1, ' ', 8);
  bool ext = false;
  if (*p == '.') {
    ++p;
    ext = parse_field(&p, fcb + 9, 3, &wild);
  }
  if (!ext && !(flags & 8)) std::memset(fcb + 9, ' ', 3);
  if (next) *next = p;
  if (al == 0xFF) return al;
  return wild ? 1 : 0;
}

std::vector<std::string> dos_split_tail(const std::string& tail) {
  std::vector<std::string> out;
  size_t i = 0;
  const size_t n = tail.size();
  for (;;) {
    while (i < n && blank(tail[i])) ++i;
    if (i >= n || tail[i] == '\r') break;
    std::string arg;
    bool quoted = false;
    while (i < n && tail[i] != '\r' && (quoted || !blank(tail[i]))) {
      if (tail[i] == '\\') {
        size_t run = 0;
        while (i < n && tail[i] == '\\') ++run, ++i;
        if (i < n && tail[i] == '"') {
          arg.append(run / 2, '\\');
          if (run % 2) {
            arg += '"';
            ++i;
          }
        } else {
          arg.append(run, '\\');
        }
        continue;
      }
      if (tail[i] == '"') {
        quoted = !quoted;
        ++i;
        continue;
      }
      arg += tail[i++];
    }
    out.push_back(std::move(arg));
  }
  return out;
}

}  // namespace tav
