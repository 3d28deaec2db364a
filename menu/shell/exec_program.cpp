// Program execution: parse_path, find_program, the command interpreter
// from COMSPEC, the swap file's place and exec_program over the swap
// engine. Nothing here talks to the user; every failure is a result code.
#include "menu/shell/exec_program.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "menu/shell/startup.h"
#include "menu/shell/swap_engine.h"
#include "platform/critical_error.h"
#include "platform/dos.h"
#include "platform/dos_file.h"
#include "platform/dos_memory.h"
#include "platform/far_heap.h"

namespace tav {

char comspec_path[kPathSize];
char comspec_args[kPathSize];
char swap_file_name[kPathSize];

namespace {

constexpr int kDirMax = 66;          // a directory part, backslashes included
constexpr int kDirSize = 70;
constexpr uint16_t kSearchAttrs = 0x16;   // hidden, system, directory
constexpr char kSwapName[] = "TAVELLO5.SWP";
constexpr size_t kTailMax = 126;     // of a command line, as DOS takes it
// Each running menu program swaps to a file of its own: when the name is
// taken (another copy of the menu program swapped out with the same TMP,
// or a file one left behind when it was killed) the next of
// TAVELL01.SWP ... TAVELL99.SWP is made instead. None of them is deleted
// first: a file there may be another program's image.
constexpr int kSwapNames = 100;

bool critical_seen = false;

int note_critical(const CriticalError&) {
  critical_seen = true;
  return kCritIgnore;
}

bool blank(char c) { return c == ' ' || c == '\t'; }
bool slash(char c) { return c == '\\' || c == '/'; }

void copy(char* dst, size_t size, const char* src) {
  size_t i = 0;
  for (; i + 1 < size && src[i]; ++i) dst[i] = src[i];
  dst[i] = '\0';
}

// The attribute byte as the high byte of the flags; the directory bit's
// place there belongs to kPathDirOnly.
int attr_flags(uint16_t attrs) { return (attrs & 0x7F & ~kAttrDirectory) << 8; }

// Changes to dir on drive (0 = A) and reads the directory back, giving the
// drive its old current directory again. False when it cannot be entered.
bool canonical_dir(int drive, const std::string& dir, std::string* out) {
  const std::string letter(1, static_cast<char>('A' + drive));
  std::string before;
  if (dos_getcwd(drive + 1, &before) != 0) return false;
  std::string target = dir;
  // DOS enters "\SUB", not "\SUB\"; the root keeps its backslash.
  if (target.size() > 1 && slash(target.back())) target.pop_back();
  if (dos_chdir((letter + ":" + target).c_str()) != 0) return false;
  std::string now;
  const int err = dos_getcwd(drive + 1, &now);
  dos_chdir((letter + ":\\" + before).c_str());
  if (err) return false;
  *out = now.empty() ? "\\" : "\\" + now + "\\";
  return true;
}

int parse_inner(const char* input, char* drive_out, char* dir_out, char* name_out, char* ext_out) {
  const char* p = input;
  while (blank(*p)) ++p;
  int flags = 0;
  int drive;
  if (p[0] && p[1] == ':') {
    const int letter = std::toupper(static_cast<unsigned char>(p[0]));
    if (letter < 'A' || letter > 'Z') return kPathBadLetter;
    drive = letter - 'A';
    flags |= kPathDrive;
    p += 2;
  } else {
    drive = dos_current_drive();
  }
  std::string cwd;
  if (dos_getcwd(drive + 1, &cwd) != 0) return kPathBadDrive;
  std::string dir = cwd.empty() ? "\\" : "\\" + cwd + "\\";

  std::string rest = p;
  const size_t last = rest.find_last_of("\\/");
  if (last != std::string::npos) {
    if (last + 1 > kDirMax) return kPathTooLong;
    dir = rest.substr(0, last + 1);
    rest.erase(0, last + 1);
    flags |= kPathDir;
  }
  // "." is the directory itself, ".." its parent, each further dot one
  // level more.
  if (!rest.empty() && rest[0] == '.') {
    size_t dots = 0;
    while (dots < rest.size() && rest[dots] == '.') ++dots;
    if (dots < rest.size()) return kPathBadName;
    if (!slash(dir.back())) dir += '\\';
    for (size_t i = 1; i < dots; ++i) dir += "..\\";
    if (dir.size() > kDirMax) return kPathTooLong;
    rest.clear();
    flags |= kPathDir;
  }

  std::string name, ext;
  size_t i = 0;
  for (; i < rest.size() && rest[i] != '.'; ++i)
    if (name.size() < 8) name += static_cast<char>(std::toupper(static_cast<unsigned char>(rest[i])));
  if (i < rest.size()) {
    ext = ".";
    for (++i; i < rest.size(); ++i)
      if (ext.size() < 4) ext += static_cast<char>(std::toupper(static_cast<unsigned char>(rest[i])));
    flags |= kPathExt;
  }
  if (!name.empty()) flags |= kPathName;
  if ((name + ext).find_first_of("?*") != std::string::npos) flags |= kPathWild;

  if (flags & kPathDir) {
    std::string canon;
    if (!canonical_dir(drive, dir, &canon)) return kPathBadPath;
    dir = canon;
  }
  const std::string drive_text = std::string(1, static_cast<char>('A' + drive)) + ":";
  if (!(flags & kPathWild)) {
    if (name.empty() && ext.empty()) {
      flags |= kPathDirOnly;
      if (dir != "\\") {
        uint16_t attrs = 0;
        if (dos_get_attr((drive_text + dir.substr(0, dir.size() - 1)).c_str(), &attrs) != 0) return kPathBadPath;
        flags |= attr_flags(attrs);
      }
    } else {
      Dta dta;
      if (dos_find_first((drive_text + dir + name + ext).c_str(), kSearchAttrs, &dta) == 0) {
        if (dta.attr & kAttrDirectory) {
          dir += dta.name;
          dir += '\\';
          name.clear();
          ext.clear();
          flags = (flags & ~(kPathExt | kPathName)) | kPathDir;
        } else {
          flags |= kPathFile;
        }
        flags |= attr_flags(dta.attr);
      }
    }
  }
  if (dir.size() > kDirMax) return kPathTooLong;
  copy(drive_out, 3, drive_text.c_str());
  copy(dir_out, kDirSize, dir.c_str());
  copy(name_out, 9, name.c_str());
  copy(ext_out, 5, ext.c_str());
  return flags;
}

bool file_there(const char* path) {
  uint16_t attrs = 0;
  return dos_get_attr(path, &attrs) == 0 && !(attrs & kAttrDirectory);
}

bool is_bat(const char* ext) {
  return std::strlen(ext) == 4 && ext[0] == '.' && std::toupper(static_cast<unsigned char>(ext[1])) == 'B' &&
         std::toupper(static_cast<unsigned char>(ext[2])) == 'A' &&
         std::toupper(static_cast<unsigned char>(ext[3])) == 'T';
}

// The rule for one place: with an extension the file found decides, else
// .COM, .EXE and .BAT are tried in that order. out gets the path tried.
int try_place(int flags, const char* drive, const char* dir, const char* name, const char* ext, char* out) {
  if (flags & kPathExt) {
    std::snprintf(out, kPathSize, "%s%s%s%s", drive, dir, name, ext);
    if (!(flags & kPathFile)) return kProgNotFound;
    return is_bat(ext) ? kProgBatch : kProgFile;
  }
  static const char* const kTries[] = {".COM", ".EXE", ".BAT"};
  for (int k = 0; k < 3; ++k) {
    std::snprintf(out, kPathSize, "%s%s%s%s", drive, dir, name, kTries[k]);
    if (file_there(out)) return k == 2 ? kProgBatch : kProgFile;
  }
  std::snprintf(out, kPathSize, "%s%s%s", drive, dir, name);
  return kProgNotFound;
}

// Whether a program of ours ended and stayed: a PSP block whose parent is
// the menu program. DOS reports it as type 3, the same high byte as an
// EXEC error.
int resident_children() {
  std::vector<McbInfo> chain;
  dos_walk_mcbs(&chain);
  const uint16_t me = dos_get_psp();
  int n = 0;
  for (const McbInfo& m : chain)
    if (m.owner > kOwnerDos && m.owner != me && m.owner == m.seg + 1 && peek16(m.owner, 0) == 0x20CD &&
        peek16(m.owner, offsetof(Psp, parent)) == me)
      ++n;
  return n;
}

void setup_interpreter() {
  comspec_args[0] = '\0';
  int found = kProgNotFound;
  if (const char* cs = dos_getenv("COMSPEC")) {
    while (blank(*cs)) ++cs;
    copy(comspec_path, sizeof comspec_path, cs);
    const size_t cut = std::strcspn(comspec_path, ";,=+/\"[]|<> \t");
    if (comspec_path[cut]) {
      const char* args = comspec_path + cut + 1;
      while (blank(*args)) ++args;
      if (*args) std::snprintf(comspec_args, sizeof comspec_args, "%.79s ", args);
      comspec_path[cut] = '\0';
    }
    found = find_program(comspec_path);
  }
  if (found == kProgNotFound) {
    comspec_args[0] = '\0';
    copy(comspec_path, sizeof comspec_path, "COMMAND.COM");
    if (find_program(comspec_path) == kProgNotFound) comspec_path[0] = '\0';
  }
}

// TMP, then TEMP, when it names a directory by a trailing backslash (or a
// root or a drive alone) that is not read-only; else the home directory.
void choose_swap_file() {
  for (const char* var : {"TMP", "TEMP"}) {
    const char* v = dos_getenv(var);
    if (!v) continue;
    char drive[3], dir[kDirSize], name[9], ext[5], out[kPathSize];
    const int r = parse_path(v, drive, dir, name, ext, out);
    if (r > 0 && (r & kPathDirOnly) && !(r & kPathReadOnly) && std::strlen(out) + sizeof kSwapName <= kPathSize) {
      std::snprintf(swap_file_name, sizeof swap_file_name, "%s%s", out, kSwapName);
      return;
    }
  }
  std::string base = home_dir;
  if (base.size() >= 4) base += '\\';
  // The root: the drive alone, so the file goes into that drive's current
  // directory of the moment.
  if (base.size() >= 2 && base.size() - 2 < 2) base.resize(2);
  std::snprintf(swap_file_name, sizeof swap_file_name, "%.67s%s", base.c_str(), kSwapName);
}

// swap_file_name with its name replaced by the n-th (from 1) of its
// own kind.
void number_swap_file(int n) {
  const size_t len = std::strlen(swap_file_name);
  if (len < sizeof kSwapName - 1) return;
  std::snprintf(swap_file_name + len - (sizeof kSwapName - 1), sizeof kSwapName, "TAVELL%02d.SWP", n);
}

// Reserves the swap space under a name no other program is using. Any
// entry at a name passes it over: a file, and as much a directory or a
// link to nothing, which another user may have put there to stop us.
int prepare_own_swap(bool with_environment) {
  choose_swap_file();
  int method = prepare_swap(swap_file_name, with_environment);
  for (int n = 1; method == kSwapNone && swap_file_error() == kErrFileExists && n < kSwapNames; ++n) {
    number_swap_file(n);
    method = prepare_swap(swap_file_name, with_environment);
  }
  return method;
}

}  // namespace

void exec_program_reset() {
  comspec_path[0] = '\0';
  comspec_args[0] = '\0';
  swap_file_name[0] = '\0';
  critical_seen = false;
}

int parse_path(const char* input, char* drive, char* directory, char* name, char* extension, char* out) {
  // A drive that fails must not put a question on the screen during the
  // search: the error is only noted and answered "ignore".
  const CriticalHandler before = dos_get_critical_handler();
  critical_seen = false;
  dos_set_critical_handler(note_critical);
  int r = parse_inner(input, drive, directory, name, extension);
  dos_set_critical_handler(before);
  if (critical_seen) r = kPathNotReady;
  critical_seen = false;
  if (r < 0)
    out[0] = '\0';
  else
    std::snprintf(out, kPathSize, "%s%s%s%s", drive, directory, name, extension);
  return r;
}

int find_program(char* name) {
  const char* p = name;
  while (blank(*p)) ++p;
  if (!*p) return comspec_path[0] ? kProgInterpreter : kProgNoInterpreter;
  char given[kPathSize];
  copy(given, sizeof given, name);
  char drive[3], dir[kDirSize], base[9], ext[5], out[kPathSize];
  int flags = parse_path(given, drive, dir, base, ext, out);
  if (flags < 0) return flags;
  if ((flags & kPathWild) || !(flags & kPathName)) return kPathBadName;
  int result = try_place(flags, drive, dir, base, ext, out);
  copy(name, kPathSize, out);
  if (result != kProgNotFound || (flags & (kPathDrive | kPathDir))) return result;

  const char* path = dos_getenv("PATH");
  if (!path) return kProgNotFound;
  char* list = static_cast<char*>(far_alloc(std::strlen(path) + 1));
  if (!list) return kProgNoMemory;
  std::strcpy(list, path);
  for (char* part = list; part && result == kProgNotFound;) {
    char* end = std::strchr(part, ';');
    if (end) *end++ = '\0';
    while (blank(*part)) ++part;
    if (*part) {
      const size_t n = std::strlen(part);
      const bool sep = slash(part[n - 1]) || part[n - 1] == ':';
      std::string candidate = std::string(part) + (sep ? "" : "\\") + base + ext;
      char pd[3], pdir[kDirSize], pbase[9], pext[5], pout[kPathSize];
      const int pf = parse_path(candidate.c_str(), pd, pdir, pbase, pext, pout);
      if (pf > 0 && (pf & kPathName) && !(pf & kPathWild)) {
        result = try_place(pf, pd, pdir, pbase, pext, pout);
        if (result != kProgNotFound) copy(name, kPathSize, pout);
      }
    }
    part = end;
  }
  far_free(list);
  return result;
}

uint16_t exec_program(const char* program, const char* parameters, const std::vector<std::string>* environment) {
  char prog[kPathSize];
  copy(prog, sizeof prog, program ? program : "");
  if (!parameters) parameters = "";
  if (!comspec_path[0]) setup_interpreter();
  const int kind = find_program(prog);
  if (kind <= 0) return static_cast<uint16_t>(kExecFileBase + -kind);

  std::string line;
  if (kind == kProgBatch || kind == kProgInterpreter) {
    if (!comspec_path[0]) return kExecNoCommand;
    line = comspec_args;
    if (kind == kProgBatch) line += std::string("/c ") + prog + " ";
    line += parameters;
    copy(prog, sizeof prog, comspec_path);
  } else {
    line = parameters;
  }
  if (line.size() > kTailMax) return kExecLineTooLong;
  char* command_line = static_cast<char*>(far_alloc(line.size() + 1));
  if (!command_line) return kExecNoBuffer;
  std::memcpy(command_line, line.c_str(), line.size() + 1);

  uint16_t code = 0;
  char* block = nullptr;
  size_t env_bytes = 0;
  if (environment) {
    size_t size = 0;
    for (const std::string& s : *environment) size += s.size() + 1;
    if (size > 0) {
      block = static_cast<char*>(far_alloc((size + 32) & ~static_cast<size_t>(15)));
      if (!block) {
        code = kExecNoEnvironment;
      } else {
        char* q = block;
        for (const std::string& s : *environment) {
          std::memcpy(q, s.c_str(), s.size() + 1);
          q += s.size() + 1;
        }
        *q = '\0';
        env_bytes = size + 1;
      }
    }
  }
  if (code == 0) {
    if (prepare_own_swap(block != nullptr) < 0) code = kExecNoSwapSpace;
  }
  if (code == 0) {
    const int resident_before = resident_children();
    code = spawn_swapped(prog, command_line, static_cast<uint16_t>(env_bytes), block);
    const int type = code >> 8;
    if (type == 1)
      code = static_cast<uint16_t>(kExecCtrlC | (code & 0xFF));
    else if (type == 2)
      code = static_cast<uint16_t>(kExecAborted | (code & 0xFF));
    else if (type == 3 && resident_children() > resident_before)
      code = static_cast<uint16_t>(kExecResident | (code & 0xFF));
  }
  if (block) far_free(block);
  far_free(command_line);
  return code;
}

}  // namespace tav
