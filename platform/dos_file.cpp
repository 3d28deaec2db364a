// The system file table, the job file tables that index it, searches, and
// the host calls behind every DOS file service. All host file access of
// the programs goes through here.
#include "platform/dos_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/ctrl_break.h"
#include "platform/dos.h"
#include "platform/dos_memory.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/memory.h"

namespace tav {

namespace {

enum class FileKind : uint8_t { Free, File, Console, Null };

struct OpenFile {
  FileKind kind = FileKind::Free;
  uint8_t mode = 0;     // as opened: access in bits 0-2, no-inherit in bit 7
  uint8_t drive = 0;
  bool seekable = false;
  int refs = 0;         // job file table entries that point here
  int fd = -1;
  uint32_t pos = 0;
  bool directory = false;
  dev_t dev = 0;        // the host file, so a write through any handle
  ino_t ino = 0;        // can drop what the others hold of it
  // Bytes read ahead from the host: programs read their files a few bytes
  // at a time, and one host call per DOS call made start-up slow. Held
  // only for regular files, and dropped by every write to the same file,
  // by a seek elsewhere and while a started program runs.
  std::vector<uint8_t> ahead;
  uint32_t ahead_at = 0;   // file position of ahead[0]
  bool ahead_to_end = false;   // the reading stopped at the end of the file
};

constexpr size_t kReadAhead = 16384;

// Entries 0-2 are what the standard handles point at as the PSP is built
// (AUX, CON, PRN), 3 is NUL, files from 4: FILES=40.
constexpr int kSftSize = 40;
constexpr int kSftAux = 0;
constexpr int kSftCon = 1;
constexpr int kSftPrn = 2;
constexpr int kSftNul = 3;
constexpr int kSftFirstFile = 4;
constexpr uint8_t kJftFree = 0xFF;
OpenFile g_sft[kSftSize];

// A search between find first and find next. DOS keeps its search in the
// DTA's reserved bytes; a snapshot of the directory does not fit there,
// so they hold the slot of it here, a tag that tells a stale DTA, and the
// index of the next entry.
struct Search {
  bool used = false;
  uint16_t tag = 0;
  uint8_t drive = 0;
  uint16_t mask = 0;
  std::string pattern;                 // 11-character form
  std::vector<DosDirEntry> entries;    // the names that match; host names absolute
};
constexpr int kSearches = 32;
Search g_search[kSearches];
uint16_t g_search_tag = 0;
int g_search_reuse = 0;
namespace dta_off {
constexpr int kDrive = 0;     // 1 = A
constexpr int kPattern = 1;   // 11 bytes
constexpr int kMask = 12;
constexpr int kIndex = 13;    // 3 bytes
constexpr int kSlot = 16;
constexpr int kTag = 17;      // 2 bytes
}  // namespace dta_off

Dta* g_dta = nullptr;
std::string g_con_line;   // what is left of the line typed at the console
// The process's umask, read when first needed after a reset: reading it
// means setting it twice.
bool g_umask_known = false;
mode_t g_umask = 022;

mode_t process_umask() {
  if (!g_umask_known) {
    g_umask = umask(0);
    umask(g_umask);
    g_umask_known = true;
  }
  return g_umask;
}

// An attempt's result when the drive fails: kCritical | the kind's code.
constexpr int kCritical = 0x100;
// The handler answered ignore.
constexpr int kIgnored = -1;
constexpr uint8_t kAllowAll = kCritAllowFail | kCritAllowRetry | kCritAllowIgnore;
constexpr uint8_t kAllowNoIgnore = kCritAllowFail | kCritAllowRetry;

int crit(CriticalKind k) { return kCritical | static_cast<int>(k); }

// The adapter's fault injection, looked up once per power-on: every file
// call asks.
DriveFaults* g_faults = nullptr;

bool fault_injected(int drive, bool write, CriticalKind* kind) {
  return g_faults && g_faults->drive_fault(drive, write, kind);
}

// Runs attempt until it gives something other than a critical error,
// putting each critical error to the program's handler.
template <class Attempt>
int guarded(int drive, bool write, uint8_t area, uint8_t allowed, Attempt&& attempt) {
  for (;;) {
    CriticalKind kind;
    const int r = fault_injected(drive, write, &kind) ? crit(kind) : attempt();
    if (r < kCritical) return r;
    CriticalError e;
    e.drive = static_cast<uint8_t>(drive);
    e.kind = static_cast<CriticalKind>(r & 0xFF);
    e.write = write;
    e.area = area;
    e.allowed = allowed;
    // The user may mend the drive before answering: what the call has
    // seen so far is asked again.
    dosfs_look_again();
    const int answer = dos_raise_critical(e);
    dosfs_look_again();
    switch (answer) {
      case kCritRetry: continue;
      case kCritIgnore: return kIgnored;
      case kCritFail: return kErrFailOnInt24;
      default: return critical_dos_error(e.kind);
    }
  }
}

// Calls that do not allow ignore never get it back (DOS makes it fail);
// this keeps that rule in one place.
int no_ignore(int r) { return r == kIgnored ? kErrFailOnInt24 : r; }

int from_errno(int e, bool write, int not_found = kErrFileNotFound) {
  switch (e) {
    case 0: return 0;
    case ENOENT: return not_found;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return kErrPathNotFound;
    case EMFILE:
    case ENFILE: return kErrTooManyOpen;
    case EXDEV: return kErrNotSameDevice;
    case EROFS: return crit(CriticalKind::WriteProtected);
    case EIO: return crit(write ? CriticalKind::WriteFault : CriticalKind::ReadFault);
#ifdef ENOMEDIUM
    case ENOMEDIUM: return crit(CriticalKind::NotReady);
#endif
    default: return kErrAccessDenied;
  }
}

bool drive_ready(int drive) { return dosfs_is_dir(dosfs_drive_root(drive)); }

bool host_exists(const std::string& host) {
  struct stat st;
  return lstat(host.c_str(), &st) == 0;
}

struct DosPath {
  std::string full;   // "C:\DIR\NAME"
  int drive = 0;
  std::string dir;    // "C:\DIR", or "C:\" at the root
  std::string name;   // the last part; empty for a root
};

// 0 or 3.
int parse_path(const char* path, DosPath* p) {
  if (!path || !*path) return kErrPathNotFound;
  p->full = dos_full_path(path);
  if (p->full.size() < 3) return kErrPathNotFound;
  p->drive = p->full[0] - 'A';
  if (!dosfs_drive_mapped(p->drive)) return kErrPathNotFound;
  const size_t slash = p->full.rfind('\\');
  p->name = p->full.substr(slash + 1);
  p->dir = slash == 2 ? p->full.substr(0, 3) : p->full.substr(0, slash);
  return 0;
}

// Puts a new last part in p: 0, or 3 for a name DOS refuses.
int rename_last(DosPath* p) {
  std::string name;
  if (!dosfs_new_name(p->name, &name)) return kErrPathNotFound;
  p->name = name;
  p->full = (p->dir.size() == 3 ? p->dir : p->dir + "\\") + name;
  return 0;
}

// The host path of an existing entry: 0, 2 or 3.
int resolve(const DosPath& p, std::string* host) {
  const int err = dosfs_dos_to_host(p.full, host);
  return err == kErrInvalidDrive ? kErrPathNotFound : err;
}

// As resolve, for a call that must also tell a drive that is not there: the
// walk from the drive's root already looks at it, so the drive is asked
// about only when the walk fails. A root is not walked to; callers that
// take one ask first.
int resolve_ready(const DosPath& p, std::string* host) {
  const int err = resolve(p, host);
  return err && !drive_ready(p.drive) ? crit(CriticalKind::NotReady) : err;
}

// The host directory that holds p: 0 or 3.
int resolve_dir(const DosPath& p, std::string* host) {
  if (dosfs_dos_to_host(p.dir, host) != 0) return kErrPathNotFound;
  return dosfs_is_dir(*host) ? 0 : kErrPathNotFound;
}

// The host path for a new entry named by p, in a directory that exists:
// 0, 3, or 5 when the name is taken (also by a host name that shows under
// an alias).
int new_entry(const DosPath& p, std::string* host) {
  // A device's name cannot be given to a file or a directory.
  if (dosfs_device_name(p.name)) return kErrAccessDenied;
  std::string dir;
  if (const int err = resolve_dir(p, &dir)) return err;
  if (resolve(p, host) == 0) return kErrAccessDenied;
  *host = dosfs_join(dir, p.name);
  return host_exists(*host) ? kErrAccessDenied : 0;
}

int device_of(const std::string& name) {
  if (!dosfs_device_name(name)) return -1;
  // The four device names differ in their first letter.
  switch (name[0]) {
    case 'C': return kSftCon;
    case 'N': return kSftNul;
    case 'A': return kSftAux;
    default: return kSftPrn;
  }
}

struct Jft {
  uint8_t* e;
  int size;
};

Jft jft_of(uint16_t psp) {
  const uint16_t size = peek16(psp, offsetof(Psp, jft_size));
  const FarAddr a{peek16(psp, offsetof(Psp, jft_ptr) + 2), peek16(psp, offsetof(Psp, jft_ptr))};
  return {far_ptr(a.seg, a.off), std::min<int>(size, 255)};
}

Jft jft() { return jft_of(dos_get_psp()); }

OpenFile* file_of(int handle, int* index = nullptr) {
  const Jft j = jft();
  if (handle < 0 || handle >= j.size) return nullptr;
  const uint8_t i = j.e[handle];
  if (i >= kSftSize || g_sft[i].kind == FileKind::Free) return nullptr;
  if (index) *index = i;
  return &g_sft[i];
}

int free_handle() {
  const Jft j = jft();
  for (int h = 0; h < j.size; ++h)
    if (j.e[h] == kJftFree) return h;
  return -1;
}

int free_entry() {
  for (int i = kSftFirstFile; i < kSftSize; ++i)
    if (g_sft[i].kind == FileKind::Free) return i;
  return -1;
}

void release(int i) {
  if (i < kSftFirstFile) return;   // the devices stay
  OpenFile& f = g_sft[i];
  if (--f.refs > 0) return;
  if (f.fd >= 0) ::close(f.fd);
  f = OpenFile{};
}

// A handle for entry i of the table.
int give_handle(int i) {
  const int h = free_handle();
  jft().e[h] = static_cast<uint8_t>(i);
  if (i >= kSftFirstFile) ++g_sft[i].refs;
  return h;
}

// What any handle holds read ahead of the file behind f goes stale once
// the file changes.
void drop_read_ahead(const OpenFile& changed) {
  for (OpenFile& f : g_sft)
    if (f.kind == FileKind::File && f.dev == changed.dev && f.ino == changed.ino) f.ahead.clear();
}

// Opens a host file into a free entry of the table: 0 or what the host's
// error is in DOS.
int open_host(const std::string& host, int flags, mode_t mode, uint8_t dos_mode, int drive, bool write,
              int* entry) {
  // Non-blocking only for the open itself, so a FIFO with no writer does
  // not hang the program here.
  const int fd = ::open(host.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, mode);
  // A new file's name made by someone else between the look and the
  // creation is as taken as one the look saw.
  if (fd < 0) return (flags & O_EXCL) && errno == EEXIST ? kErrFileExists : from_errno(errno, write);
  struct stat st;
  fstat(fd, &st);
  // On a regular file the flag changes nothing.
  if (!S_ISREG(st.st_mode)) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  const int i = free_entry();
  OpenFile& f = g_sft[i];
  f = OpenFile{};
  f.kind = FileKind::File;
  f.mode = dos_mode;
  f.drive = static_cast<uint8_t>(drive);
  f.seekable = S_ISREG(st.st_mode) || S_ISBLK(st.st_mode);
  f.fd = fd;
  f.dev = st.st_dev;
  f.ino = st.st_ino;
  f.directory = S_ISDIR(st.st_mode);
  *entry = i;
  // Opening with O_TRUNC has changed the file under every other handle.
  if (flags & O_TRUNC) drop_read_ahead(f);
  return 0;
}

// A device by name: a bare name, or one in a directory that exists.
int open_device(const DosPath& p, const char* path, int dev, int* handle) {
  if (std::strpbrk(path, "\\/:")) {
    std::string dir;
    if (!drive_ready(p.drive) || resolve_dir(p, &dir) != 0) return kErrPathNotFound;
  }
  *handle = give_handle(dev);
  return 0;
}

uint16_t con_read(uint8_t* buf, uint16_t count) {
  if (g_con_line.empty()) {
    std::string line;
    for (;;) {
      if (dos_check_break(false)) line.clear();
      const uint8_t ch = dos_read_char_noecho();
      if (ch == 3) {   // Ctrl-C: the line typed so far goes with it
        line.clear();
        dos_raise_break();
        continue;
      }
      if (ch == 0) {   // an extended key has no place in a line
        dos_read_char_noecho();
        continue;
      }
      if (ch == '\r') break;
      if (ch == 8) {
        if (!line.empty()) {
          line.pop_back();
          dos_write_console("\b \b", 3);
        }
        continue;
      }
      if (line.size() >= 127) continue;
      line += static_cast<char>(ch);
      dos_write_console(reinterpret_cast<const char*>(&ch), 1);
    }
    dos_write_console("\r\n", 2);
    g_con_line = line + "\r\n";
  }
  const size_t n = std::min<size_t>(count, g_con_line.size());
  std::memcpy(buf, g_con_line.data(), n);
  g_con_line.erase(0, n);
  return static_cast<uint16_t>(n);
}

void put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

uint32_t index_of(const Dta& d) {
  const uint8_t* r = d.reserved + dta_off::kIndex;
  return r[0] | r[1] << 8 | static_cast<uint32_t>(r[2]) << 16;
}

// The next entry of a search from the DTA's index on, into the DTA: 0, 18,
// or a critical error.
int fill_next(int slot, Dta* dta) {
  const Search& s = g_search[slot];
  for (uint32_t i = index_of(*dta); i < s.entries.size(); ++i) {
    const DosDirEntry& e = s.entries[i];
    DosFileInfo info;
    const int err = dosfs_stat(e.host_name, &info);
    if (err == EIO) return crit(CriticalKind::ReadFault);
    // Whether the drive went away is asked only when an entry cannot be
    // read: a status call per entry for it doubled the cost of a listing.
    if (err && !drive_ready(s.drive)) return crit(CriticalKind::NotReady);
    if (err) continue;   // gone since the search began
    if (e.dos_name == "." || e.dos_name == "..") info.attr = kAttrDirectory;
    if (info.attr & (kAttrHidden | kAttrSystem | kAttrDirectory) & ~s.mask) continue;
    uint8_t* r = dta->reserved;
    r[dta_off::kDrive] = static_cast<uint8_t>(s.drive + 1);
    std::memcpy(r + dta_off::kPattern, s.pattern.data(), 11);
    r[dta_off::kMask] = static_cast<uint8_t>(s.mask);
    put16(r + dta_off::kIndex, i + 1);
    r[dta_off::kIndex + 2] = static_cast<uint8_t>((i + 1) >> 16);
    r[dta_off::kSlot] = static_cast<uint8_t>(slot);
    put16(r + dta_off::kTag, s.tag);
    dta->attr = info.attr;
    put16(dta->time, info.time);
    put16(dta->date, info.date);
    put16(dta->size, info.size);
    put16(dta->size + 2, info.size >> 16);
    std::memset(dta->name, 0, sizeof dta->name);
    std::memcpy(dta->name, e.dos_name.data(), std::min<size_t>(e.dos_name.size(), 12));
    return 0;
  }
  return kErrNoMoreFiles;
}

int take_search_slot() {
  for (int i = 0; i < kSearches; ++i)
    if (!g_search[i].used) return i;
  // Programs leave searches unfinished; the oldest ones go first.
  g_search_reuse = (g_search_reuse + 1) % kSearches;
  return g_search_reuse;
}

std::string parent_of(const std::string& host_dir) {
  const size_t slash = host_dir.find_last_of('/');
  return slash == 0 || slash == std::string::npos ? "/" : host_dir.substr(0, slash);
}

}  // namespace

namespace {

// A new file named as a DOS program (.EXE, .COM) is a program on the host
// too: it gets the execute bits the umask allows, so that a copy of a
// program stays one. A new NAME.EXE is made as the host program "name",
// which is how the DOS view shows a host program, unless that host name
// or the DOS name NAME is taken; then it keeps its DOS name. Batch files
// stay plain files: the host's shell does not run them.
bool program_name(const std::string& name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  const std::string ext = name.substr(dot + 1);
  return ext == "EXE" || ext == "COM";
}

// as_given is the new entry's host path, in the directory p names.
std::string program_host_name(const DosPath& p, const std::string& as_given) {
  const size_t dot = p.name.rfind('.');
  if (p.name.compare(dot + 1, std::string::npos, "EXE") != 0) return as_given;
  std::string stem = p.name.substr(0, dot);
  DosPath bare = p;
  bare.name = stem;
  bare.full = (p.dir.size() == 3 ? p.dir : p.dir + "\\") + stem;
  std::string taken;
  if (resolve(bare, &taken) == 0) return as_given;
  for (char& c : stem) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  const std::string host = dosfs_join(parent_of(as_given), stem);
  return host_exists(host) ? as_given : host;
}

// The permissions of a new file made with attrs, before the umask.
mode_t new_file_mode(uint16_t attrs, bool program) {
  mode_t mode = (attrs & kCreatePrivate) ? 0600 : 0666;
  if (program) mode |= (mode & 0444) >> 2;
  if (attrs & kAttrReadOnly) mode &= ~0222;
  return mode;
}

// The host path of the file a DOS name p is to hold: the entry of that
// name, when there is one and it may be written over (not a directory, not
// read-only), or a new one, a program NAME.EXE under its host name.
// *existed tells which, also when the entry there is refused.
int file_target(const DosPath& p, std::string* host, bool* existed) {
  *existed = resolve(p, host) == 0;
  if (*existed) {
    DosFileInfo info;
    if (const int e = dosfs_stat(*host, &info)) return from_errno(e, true);
    return info.attr & (kAttrDirectory | kAttrReadOnly) ? kErrAccessDenied : 0;
  }
  if (const int err = new_entry(p, host)) return err;
  if (program_name(p.name)) *host = program_host_name(p, *host);
  return 0;
}

// Functions 3Ch and 5Bh. A new file is made with O_EXCL, which also
// refuses any symbolic link in its place, dangling or not.
int create_file(const char* path, uint16_t attrs, int* handle, bool must_be_new) {
  if (attrs & (kAttrVolume | kAttrDirectory)) return kErrAccessDenied;
  DosPath p;
  if (const int err = parse_path(path, &p)) return err;
  if (free_handle() < 0) return kErrTooManyOpen;
  if (const int dev = device_of(p.name); dev >= 0) return open_device(p, path, dev, handle);
  if (free_entry() < 0) return kErrTooManyOpen;
  if (const int err = rename_last(&p)) return err;
  int entry = -1;
  const int r = guarded(p.drive, true, kCritAreaDirectory, kAllowNoIgnore, [&] {
    std::string host;
    bool existed = false, program = false;
    {
      // What is there is looked at in one look, which ends before the
      // file is made.
      DosfsLookup look;
      if (!drive_ready(p.drive)) return crit(CriticalKind::NotReady);
      const int err = file_target(p, &host, &existed);
      if (existed && must_be_new) return kErrFileExists;
      if (err) return err;
      program = !existed && program_name(p.name);
    }
    const mode_t mode = new_file_mode(attrs, program);
    const int flags = must_be_new ? O_RDWR | O_CREAT | O_EXCL : O_RDWR | O_CREAT | O_TRUNC;
    if (const int err = open_host(host, flags, mode, kOpenReadWrite, p.drive, true, &entry)) return err;
    if (existed) {
      // Emptied, not made: the mode it had stays but for what was asked.
      struct stat st;
      if (fstat(g_sft[entry].fd, &st) == 0) {
        mode_t m = st.st_mode & 07777;
        if (attrs & kCreatePrivate) m &= ~077;
        if (attrs & kAttrReadOnly) m &= ~0222;
        if (m != (st.st_mode & 07777)) fchmod(g_sft[entry].fd, m);
      }
    }
    return 0;
  });
  if (r) return no_ignore(r);
  *handle = give_handle(entry);
  return 0;
}

}  // namespace

int dos_create(const char* path, uint16_t attrs, int* handle) { return create_file(path, attrs, handle, false); }

int dos_create_new(const char* path, uint16_t attrs, int* handle) { return create_file(path, attrs, handle, true); }

int dos_create_temp(char* path, size_t size, uint16_t attrs, int* handle) {
  const size_t len = strnlen(path, size);
  if (len + 13 > size) return kErrPathNotFound;
  const char last = len ? path[len - 1] : '\\';
  if (last != '\\' && last != '/' && last != ':') return kErrPathNotFound;
  // The names come from the kernel's random pool, so that another copy of
  // a program saving into the same directory does not walk the same row
  // of names; a name taken already is only another try.
  for (int tries = 0; tries < 64; ++tries) {
    uint32_t bits = 0;
    if (getrandom(&bits, sizeof bits, GRND_NONBLOCK) != sizeof bits)
      bits = static_cast<uint32_t>(getpid()) * 2654435761u ^ static_cast<uint32_t>(time(nullptr)) ^
             static_cast<uint32_t>(tries) * 40503u;
    std::snprintf(path + len, size - len, "%08X", bits);
    const int err = create_file(path, attrs, handle, true);
    if (err != kErrFileExists) {
      if (err) path[len] = '\0';
      return err;
    }
  }
  path[len] = '\0';
  return kErrAccessDenied;
}

int dos_replace(const char* from, const char* to, uint16_t attrs) {
  if (attrs & (kAttrVolume | kAttrDirectory)) return kErrAccessDenied;
  DosPath src, dst;
  if (const int err = parse_path(from, &src)) return err;
  if (const int err = parse_path(to, &dst)) return err;
  if (src.drive != dst.drive) return kErrNotSameDevice;
  if (src.name.empty() || dst.name.empty() || device_of(dst.name) >= 0) return kErrAccessDenied;
  if (dosfs_has_wildcards(src.name)) return kErrFileNotFound;
  if (const int err = rename_last(&dst)) return err;
  return no_ignore(guarded(src.drive, true, kCritAreaDirectory, kAllowNoIgnore, [&] {
    std::string src_host, dst_host;
    if (const int err = resolve_ready(src, &src_host)) return err;
    // A name there keeps its host name; what it names goes, link or file,
    // as deleting it would take it.
    bool existed = false;
    if (const int err = file_target(dst, &dst_host, &existed)) return err;
    // The permissions go on through a descriptor of the file itself, never
    // through a link put in its place.
    const int fd = ::open(src_host.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return from_errno(errno, true);
    struct stat st;
    int e = fstat(fd, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : EACCES;
    if (e == 0 && fchmod(fd, new_file_mode(attrs, program_name(dst.name)) & ~process_umask()) != 0) e = errno;
    ::close(fd);
    if (e) return from_errno(e, true);
    return ::rename(src_host.c_str(), dst_host.c_str()) == 0 ? 0 : from_errno(errno, true);
  }));
}

int dos_open(const char* path, uint8_t mode, int* handle) {
  DosfsLookup look;
  const uint8_t access = mode & 7;
  if (access > kOpenReadWrite) return kErrInvalidAccess;
  DosPath p;
  if (const int err = parse_path(path, &p)) return err;
  if (free_handle() < 0) return kErrTooManyOpen;
  if (const int dev = device_of(p.name); dev >= 0) return open_device(p, path, dev, handle);
  if (free_entry() < 0) return kErrTooManyOpen;
  const bool write = access != kOpenRead;
  int entry = -1;
  const int r = guarded(p.drive, write, kCritAreaDirectory, kAllowNoIgnore, [&] {
    std::string host;
    if (int err = resolve_ready(p, &host)) {
      if (write || err != kErrFileNotFound || dos_append_find(path, &host) != 0) return err;
    }
    if (!write) {
      // What the open finds out tells a directory; nothing else stops a
      // reading.
      if (const int err = open_host(host, O_RDONLY, 0, mode, p.drive, false, &entry)) return err;
      if (!g_sft[entry].directory) return 0;
      ::close(g_sft[entry].fd);
      g_sft[entry] = OpenFile{};
      return kErrAccessDenied;
    }
    DosFileInfo info;
    if (const int e = dosfs_stat(host, &info)) return from_errno(e, write);
    if (info.attr & kAttrDirectory) return kErrAccessDenied;
    if (info.attr & kAttrReadOnly) return kErrAccessDenied;
    const int flags = access == kOpenWrite ? O_WRONLY : O_RDWR;
    return open_host(host, flags, 0, mode, p.drive, write, &entry);
  });
  if (r) return no_ignore(r);
  *handle = give_handle(entry);
  return 0;
}

int dos_append_find(const char* name, std::string* host) {
  if (!name || !*name || std::strpbrk(name, ":\\/")) return kErrFileNotFound;
  std::string dos = name;
  for (char& c : dos) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (dosfs_has_wildcards(dos) || dosfs_device_name(dos)) return kErrFileNotFound;
  const std::vector<std::string>& names = machine_config().append_names;
  if (!names.empty() && std::find(names.begin(), names.end(), dos) == names.end()) return kErrFileNotFound;
  for (const std::string& dir : machine_config().append_dirs) {
    std::vector<DosDirEntry> found;
    if (dosfs_list_named(dir, dos, &found) != 0 || found.empty()) continue;
    const std::string path = dosfs_join(dir, found.front().host_name);
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      *host = path;
      return 0;
    }
  }
  return kErrFileNotFound;
}

int dos_close(int handle) {
  int i;
  if (!file_of(handle, &i)) return kErrInvalidHandle;
  jft().e[handle] = kJftFree;
  release(i);
  return 0;
}

int dos_read(int handle, void* buf, uint16_t count, uint16_t* got) {
  machine_at_work(false);
  *got = 0;
  OpenFile* f = file_of(handle);
  if (!f) return kErrInvalidHandle;
  if (f->kind == FileKind::Null) return 0;
  if (f->kind == FileKind::Console) {
    *got = con_read(static_cast<uint8_t*>(buf), count);
    return 0;
  }
  if ((f->mode & 7) == kOpenWrite) return kErrAccessDenied;
  size_t done = 0;
  uint8_t* const out = static_cast<uint8_t*>(buf);
  const int r = guarded(f->drive, false, kCritAreaData, kAllowAll, [&] {
    while (done < count) {
      const uint32_t at_pos = f->pos + static_cast<uint32_t>(done);
      // Up to the end that the last reading met, nothing more is there.
      if (f->seekable && f->ahead_to_end && !f->ahead.empty() && at_pos >= f->ahead_at &&
          at_pos - f->ahead_at >= f->ahead.size())
        break;
      if (f->seekable && at_pos >= f->ahead_at && at_pos - f->ahead_at < f->ahead.size()) {
        const size_t from = at_pos - f->ahead_at;
        const size_t n = std::min<size_t>(count - done, f->ahead.size() - from);
        std::memcpy(out + done, f->ahead.data() + from, n);
        done += n;
        continue;
      }
      // A big read goes straight to the caller; a small one fills the
      // read-ahead first.
      const bool direct = !f->seekable || count - done >= kReadAhead;
      uint8_t* into = out + done;
      size_t want = count - done;
      if (!direct) {
        f->ahead.resize(kReadAhead);
        into = f->ahead.data();
        want = kReadAhead;
      }
      const ssize_t n = f->seekable ? pread(f->fd, into, want, static_cast<off_t>(at_pos)) : ::read(f->fd, into, want);
      if (!direct) {
        f->ahead.resize(n > 0 ? static_cast<size_t>(n) : 0);
        f->ahead_at = at_pos;
        f->ahead_to_end = n >= 0 && static_cast<size_t>(n) < want;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return from_errno(errno, false);
      if (n == 0) break;
      if (direct) done += static_cast<size_t>(n);
      if (!f->seekable) break;
    }
    return 0;
  });
  if (r == kIgnored) {
    // As if the sectors had been read: the rest of what was asked for, up
    // to the end of the file, as zeros.
    struct stat st;
    const int64_t size = fstat(f->fd, &st) == 0 ? st.st_size : f->pos;
    const int64_t left = std::max<int64_t>(0, size - f->pos);
    const size_t want = static_cast<size_t>(std::min<int64_t>(count, left));
    if (want > done) std::memset(static_cast<char*>(buf) + done, 0, want - done);
    done = std::max(done, want);
  } else if (r) {
    return r;
  }
  f->pos += static_cast<uint32_t>(done);
  *got = static_cast<uint16_t>(done);
  return 0;
}

int dos_write(int handle, const void* buf, uint16_t count, uint16_t* written) {
  machine_at_work(false);
  *written = 0;
  OpenFile* f = file_of(handle);
  if (!f) return kErrInvalidHandle;
  if (f->kind == FileKind::Null) {
    *written = count;
    return 0;
  }
  if (f->kind == FileKind::Console) {
    dos_write_console(static_cast<const char*>(buf), count);
    *written = count;
    return 0;
  }
  if ((f->mode & 7) == kOpenRead) return kErrAccessDenied;
  drop_read_ahead(*f);
  if (count == 0) {
    if (!f->seekable) return 0;
    return no_ignore(guarded(f->drive, true, kCritAreaData, kAllowNoIgnore, [&] {
      return ftruncate(f->fd, static_cast<off_t>(f->pos)) == 0 ? 0 : from_errno(errno, true);
    }));
  }
  // 4 GB is as far as a DOS file goes.
  size_t want = std::min<size_t>(count, 0xFFFFFFFFu - f->pos);
  if (g_faults) want = g_faults->take_room(f->drive, want);
  size_t done = 0;
  const int r = guarded(f->drive, true, kCritAreaData, kAllowAll, [&] {
    while (done < want) {
      const char* at = static_cast<const char*>(buf) + done;
      const ssize_t n = f->seekable ? pwrite(f->fd, at, want - done, static_cast<off_t>(f->pos) + done)
                                    : ::write(f->fd, at, want - done);
      if (n < 0 && errno == EINTR) continue;
      // A full disk is no error to DOS: the count written tells it.
      if (n < 0 && (errno == ENOSPC || errno == EFBIG || errno == EDQUOT)) break;
      if (n < 0) return from_errno(errno, true);
      if (n == 0) break;
      done += static_cast<size_t>(n);
    }
    return 0;
  });
  if (r == kIgnored)
    done = want;
  else if (r)
    return r;
  f->pos += static_cast<uint32_t>(done);
  *written = static_cast<uint16_t>(done);
  return 0;
}

int dos_seek(int handle, int32_t offset, uint8_t whence, uint32_t* new_pos) {
  OpenFile* f = file_of(handle);
  if (!f) return kErrInvalidHandle;
  if (whence > kSeekEnd) return kErrInvalidFunction;
  if (f->kind != FileKind::File || !f->seekable) {
    *new_pos = 0;
    return 0;
  }
  uint32_t base = 0;
  if (whence == kSeekCur) base = f->pos;
  if (whence == kSeekEnd) {
    struct stat st;
    base = fstat(f->fd, &st) == 0 ? static_cast<uint32_t>(std::min<int64_t>(st.st_size, 0xFFFFFFFF)) : 0;
  }
  // DOS's 32-bit arithmetic: before the start wraps to a huge position.
  // Asking where the handle is keeps what was read ahead; moving it reads
  // the file afresh.
  const uint32_t to = base + static_cast<uint32_t>(offset);
  if (to != f->pos) f->ahead.clear();
  f->pos = to;
  *new_pos = f->pos;
  return 0;
}

int dos_dup(int handle, int* new_handle) {
  int i;
  if (!file_of(handle, &i)) return kErrInvalidHandle;
  if (free_handle() < 0) return kErrTooManyOpen;
  *new_handle = give_handle(i);
  return 0;
}

int dos_dup2(int handle, int target) {
  int i;
  if (!file_of(handle, &i)) return kErrInvalidHandle;
  const Jft j = jft();
  if (target < 0 || target >= j.size) return kErrInvalidHandle;
  if (target == handle) return 0;
  if (file_of(target)) dos_close(target);
  j.e[target] = static_cast<uint8_t>(i);
  if (i >= kSftFirstFile) ++g_sft[i].refs;
  return 0;
}

int dos_delete(const char* path) {
  DosPath p;
  if (const int err = parse_path(path, &p)) return err;
  if (p.name.empty() || device_of(p.name) >= 0) return kErrAccessDenied;
  if (dosfs_has_wildcards(p.name)) return kErrFileNotFound;
  return no_ignore(guarded(p.drive, true, kCritAreaDirectory, kAllowNoIgnore, [&] {
    std::string host;
    {
      DosfsLookup look;   // ends before the entry goes
      if (const int err = resolve_ready(p, &host)) return err;
      DosFileInfo info;
      if (const int e = dosfs_stat(host, &info)) return from_errno(e, true);
      if (info.attr & (kAttrDirectory | kAttrReadOnly)) return kErrAccessDenied;
    }
    return unlink(host.c_str()) == 0 ? 0 : from_errno(errno, true);
  }));
}

int dos_rename(const char* from, const char* to) {
  DosPath src, dst;
  if (const int err = parse_path(from, &src)) return err;
  if (const int err = parse_path(to, &dst)) return err;
  if (src.drive != dst.drive) return kErrNotSameDevice;
  if (src.name.empty() || dst.name.empty()) return kErrAccessDenied;
  if (dosfs_has_wildcards(src.name)) return kErrFileNotFound;
  if (const int err = rename_last(&dst)) return err;
  return no_ignore(guarded(src.drive, true, kCritAreaDirectory, kAllowNoIgnore, [&] {
    std::string src_host, dst_host, dst_dir;
    if (const int err = resolve_ready(src, &src_host)) return err;
    DosFileInfo info;
    if (const int e = dosfs_stat(src_host, &info)) return from_errno(e, true);
    if (const int err = new_entry(dst, &dst_host)) return err;
    resolve_dir(dst, &dst_dir);
    if ((info.attr & kAttrDirectory) && parent_of(src_host) != dst_dir) return kErrAccessDenied;
    // Never over a file: one that another program made after our look is
    // refused as one found by it. A file system that cannot promise that
    // renames as it can, after the look.
    if (renameat2(AT_FDCWD, src_host.c_str(), AT_FDCWD, dst_host.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno == EEXIST) return kErrAccessDenied;
    if (errno != EINVAL && errno != ENOSYS) return from_errno(errno, true);
    return ::rename(src_host.c_str(), dst_host.c_str()) == 0 ? 0 : from_errno(errno, true);
  }));
}

int dos_get_attr(const char* path, uint16_t* attrs) {
  DosfsLookup look;
  DosPath p;
  if (const int err = parse_path(path, &p)) return err;
  return no_ignore(guarded(p.drive, false, kCritAreaDirectory, kAllowNoIgnore, [&] {
    if (p.name.empty() && !drive_ready(p.drive)) return crit(CriticalKind::NotReady);
    std::string host;
    if (const int err = resolve_ready(p, &host)) return err;
    DosFileInfo info;
    if (const int e = dosfs_stat(host, &info)) return from_errno(e, false);
    // A root has no entry of its own; it shows as the directory it is.
    *attrs = p.name.empty() ? kAttrDirectory : info.attr;
    return 0;
  }));
}

int dos_set_attr(const char* path, uint16_t attrs) {
  if (attrs & (kAttrVolume | kAttrDirectory)) return kErrAccessDenied;
  DosPath p;
  if (const int err = parse_path(path, &p)) return err;
  if (p.name.empty()) return kErrAccessDenied;
  return no_ignore(guarded(p.drive, true, kCritAreaDirectory, kAllowNoIgnore, [&] {
    std::string host;
    if (const int err = resolve_ready(p, &host)) return err;
    DosFileInfo info;
    struct stat st;
    if (const int e = dosfs_stat(host, &info)) return from_errno(e, true);
    if (stat(host.c_str(), &st) != 0) return from_errno(errno, true);
    if (info.attr & kAttrDirectory) return 0;
    const bool want_ro = attrs & kAttrReadOnly, is_ro = info.attr & kAttrReadOnly;
    mode_t m = st.st_mode & 07777;
    if (want_ro && !is_ro) m &= ~0222;
    if (!want_ro && is_ro) m |= S_IWUSR | (0222 & ~process_umask());
    if (m == (st.st_mode & 07777)) return 0;
    return chmod(host.c_str(), m) == 0 ? 0 : from_errno(errno, true);
  }));
}

bool dos_file_private(int handle) {
  const OpenFile* f = file_of(handle);
  struct stat st;
  if (!f || f->kind != FileKind::File || fstat(f->fd, &st) != 0) return false;
  return (st.st_mode & S_IROTH) == 0;
}

int dos_match_access(int like, int handle) {
  const OpenFile* from = file_of(like);
  const OpenFile* to = file_of(handle);
  if (!from || !to || from->kind != FileKind::File || to->kind != FileKind::File) return kErrInvalidHandle;
  struct stat st;
  return fstat(from->fd, &st) == 0 && fchmod(to->fd, st.st_mode & 0777) == 0 ? 0 : kErrAccessDenied;
}

int dos_get_ftime(int handle, uint16_t* time, uint16_t* date) {
  OpenFile* f = file_of(handle);
  if (!f) return kErrInvalidHandle;
  if (f->kind != FileKind::File) {
    DosDateTime now;
    machine_adapter().now(&now);
    dos_time_words(now, time, date);
    return 0;
  }
  struct stat st;
  if (fstat(f->fd, &st) != 0) return kErrAccessDenied;
  dosfs_time_words(st.st_mtime, time, date);
  return 0;
}

int dos_set_ftime(int handle, uint16_t time, uint16_t date) {
  OpenFile* f = file_of(handle);
  if (!f) return kErrInvalidHandle;
  if (f->kind != FileKind::File) return 0;
  return no_ignore(guarded(f->drive, true, kCritAreaDirectory, kAllowNoIgnore, [&] {
    struct timespec ts[2];
    ts[0].tv_sec = 0;
    ts[0].tv_nsec = UTIME_OMIT;
    ts[1].tv_sec = static_cast<time_t>(dosfs_unix_time(time, date));
    ts[1].tv_nsec = 0;
    return futimens(f->fd, ts) == 0 ? 0 : from_errno(errno, true);
  }));
}

int dos_mkdir(const char* path) {
  DosPath p;
  if (const int err = parse_path(path, &p)) return err;
  if (p.name.empty()) return kErrAccessDenied;
  if (const int err = rename_last(&p)) return err;
  return no_ignore(guarded(p.drive, true, kCritAreaDirectory, kAllowNoIgnore, [&] {
    if (!drive_ready(p.drive)) return crit(CriticalKind::NotReady);
    std::string host;
    if (const int err = new_entry(p, &host)) return err;
    return ::mkdir(host.c_str(), 0777) == 0 ? 0 : from_errno(errno, true, kErrPathNotFound);
  }));
}

int dos_rmdir(const char* path) {
  DosPath p;
  if (const int err = parse_path(path, &p)) return err;
  std::string cwd;
  if (dos_getcwd(p.drive + 1, &cwd) == 0 && p.full == p.full.substr(0, 3) + cwd) return kErrCurrentDirectory;
  if (p.name.empty()) return kErrAccessDenied;
  return no_ignore(guarded(p.drive, true, kCritAreaDirectory, kAllowNoIgnore, [&] {
    std::string host;
    if (const int err = resolve_ready(p, &host)) return err >= kCritical ? err : kErrPathNotFound;
    if (!dosfs_is_dir(host)) return kErrPathNotFound;
    return ::rmdir(host.c_str()) == 0 ? 0 : from_errno(errno, true, kErrPathNotFound);
  }));
}

void dos_set_dta(Dta* dta) { g_dta = dta; }

Dta* dos_get_dta() { return g_dta ? g_dta : reinterpret_cast<Dta*>(far_ptr(dos_get_psp(), 0x80)); }

namespace {

// The one name an 11-character pattern without '?' stands for ("FOO     TXT"
// is FOO.TXT); "" for a pattern with wildcards, and for "." and "..".
std::string exact_name(const std::string& pattern11) {
  if (pattern11.find('?') != std::string::npos || pattern11[0] == '.') return "";
  auto trimmed = [&pattern11](size_t from, size_t n) {
    std::string part = pattern11.substr(from, n);
    part.erase(part.find_last_not_of(' ') + 1);
    return part;
  };
  const std::string stem = trimmed(0, 8), ext = trimmed(8, 3);
  return ext.empty() ? stem : stem + "." + ext;
}

}  // namespace

int dos_find_first(const char* pattern, uint16_t attrs, Dta* dta) {
  machine_at_work(false);
  DosfsLookup look;
  if (!dta) dta = dos_get_dta();
  DosPath p;
  if (const int err = parse_path(pattern, &p)) return err;
  if (dosfs_has_wildcards(p.dir)) return kErrPathNotFound;
  if (p.name.empty()) return kErrFileNotFound;
  Search found;
  found.drive = static_cast<uint8_t>(p.drive);
  found.mask = attrs;
  found.pattern = dosfs_fcb_form(p.name);
  const int r = guarded(p.drive, false, kCritAreaDirectory, kAllowNoIgnore, [&] {
    if (!drive_ready(p.drive)) return crit(CriticalKind::NotReady);
    std::string dir;
    if (const int err = resolve_dir(p, &dir)) return err;
    std::vector<DosDirEntry> list;
    // A name without wildcards is one entry at most: only those whose names
    // could show as it are asked about (a program's own file in /usr/bin).
    const std::string exact = exact_name(found.pattern);
    // A directory we may not read still has its "." and "..".
    const int listed = exact.empty() ? dosfs_list(dir, &list) : dosfs_list_named(dir, exact, &list);
    if (listed == EIO) return crit(CriticalKind::ReadFault);
    found.entries.clear();
    if (p.dir.size() > 3) {
      for (const DosDirEntry& dot : {DosDirEntry{".", dir}, DosDirEntry{"..", parent_of(dir)}})
        if (dosfs_wild_match(found.pattern, dot.dos_name)) found.entries.push_back(dot);
    }
    for (DosDirEntry& e : list)
      if (dosfs_wild_match(found.pattern, e.dos_name)) found.entries.push_back({e.dos_name, dosfs_join(dir, e.host_name)});
    return 0;
  });
  if (r) return no_ignore(r);
  // The host has no volume labels.
  if ((attrs & 0xFF) == kAttrVolume) found.entries.clear();
  const int slot = take_search_slot();
  found.used = true;
  found.tag = ++g_search_tag;
  g_search[slot] = std::move(found);
  std::memset(dta->reserved, 0, sizeof dta->reserved);
  const int first = guarded(p.drive, false, kCritAreaDirectory, kAllowNoIgnore, [&] {
    return fill_next(slot, dta);
  });
  if (first != 0) g_search[slot] = Search{};
  return first == kErrNoMoreFiles ? kErrFileNotFound : no_ignore(first);
}

int dos_find_next(Dta* dta) {
  machine_at_work(false);
  if (!dta) dta = dos_get_dta();
  const uint8_t slot = dta->reserved[dta_off::kSlot];
  const uint16_t tag = static_cast<uint16_t>(dta->reserved[dta_off::kTag] | dta->reserved[dta_off::kTag + 1] << 8);
  if (slot >= kSearches || !g_search[slot].used || g_search[slot].tag != tag) return kErrNoMoreFiles;
  const int drive = g_search[slot].drive;
  const int r = guarded(drive, false, kCritAreaDirectory, kAllowNoIgnore, [&] {
    return fill_next(slot, dta);
  });
  if (r == kErrNoMoreFiles) g_search[slot] = Search{};
  return no_ignore(r);
}

int dos_get_free_space(int drive, DiskFree* out) {
  const int d = drive == 0 ? dos_current_drive() : drive - 1;
  if (!dosfs_drive_mapped(d)) return kErrInvalidDrive;
  return no_ignore(guarded(d, false, kCritAreaDos, kAllowNoIgnore, [&] {
    if (!drive_ready(d)) return crit(CriticalKind::NotReady);
    struct statvfs vfs;
    if (statvfs(dosfs_drive_root(d).c_str(), &vfs) != 0) return from_errno(errno, false);
    const uint64_t total = static_cast<uint64_t>(vfs.f_blocks) * vfs.f_frsize;
    const uint64_t avail = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
    uint64_t spc = 1;
    while (spc < 64 && total / (512 * spc) > 0xFFFF) spc *= 2;
    out->bytes_per_sector = 512;
    out->sectors_per_cluster = static_cast<uint16_t>(spc);
    out->total_clusters = static_cast<uint16_t>(std::min<uint64_t>(total / (512 * spc), 0xFFFF));
    out->free_clusters = static_cast<uint16_t>(std::min<uint64_t>(avail / (512 * spc), 0xFFFF));
    return 0;
  }));
}

bool dos_drive_exists(int drive) { return dosfs_drive_mapped(drive); }

std::vector<std::string> dos_same_name_files(const char* path) {
  DosfsLookup look;
  DosPath p;
  std::string dir;
  if (parse_path(path, &p) != 0 || p.name.empty() || resolve_dir(p, &dir) != 0) return {};
  return dosfs_spellings(dir, p.name);
}

int dos_drive_ready(int drive) {
  if (!dosfs_drive_mapped(drive)) return kErrInvalidDrive;
  return no_ignore(guarded(drive, false, kCritAreaDirectory, kAllowNoIgnore,
                           [&] { return drive_ready(drive) ? 0 : crit(CriticalKind::NotReady); }));
}

void dos_files_inherit(uint16_t parent_psp, uint16_t child_psp) {
  const Jft pj = jft_of(parent_psp), cj = jft_of(child_psp);
  for (int h = 0; h < cj.size; ++h) {
    const uint8_t i = h < pj.size ? pj.e[h] : kJftFree;
    const bool passes = i < kSftSize && g_sft[i].kind != FileKind::Free && !(g_sft[i].mode & kOpenNoInherit);
    cj.e[h] = passes ? i : kJftFree;
    if (passes && i >= kSftFirstFile) ++g_sft[i].refs;
  }
}

void dos_files_close_all(uint16_t psp) {
  const Jft j = jft_of(psp);
  for (int h = 0; h < j.size; ++h) {
    const uint8_t i = j.e[h];
    j.e[h] = kJftFree;
    if (i < kSftSize && g_sft[i].kind != FileKind::Free) release(i);
  }
}

void dos_files_drop_read_ahead() {
  for (OpenFile& f : g_sft) f.ahead.clear();
}

void dos_files_reset() {
  for (OpenFile& f : g_sft)
    if (f.fd >= 0) ::close(f.fd);
  for (OpenFile& f : g_sft) f = OpenFile{};
  g_sft[kSftAux].kind = FileKind::Null;
  g_sft[kSftCon].kind = FileKind::Console;
  g_sft[kSftPrn].kind = FileKind::Null;
  g_sft[kSftNul].kind = FileKind::Null;
  g_sft[kSftCon].mode = g_sft[kSftAux].mode = g_sft[kSftPrn].mode = g_sft[kSftNul].mode = kOpenReadWrite;
  for (Search& s : g_search) s = Search{};
  g_search_reuse = 0;
  g_dta = nullptr;
  g_con_line.clear();
  g_umask_known = false;
  g_faults = dynamic_cast<DriveFaults*>(&machine_adapter());
  critical_reset();
}

}  // namespace tav
