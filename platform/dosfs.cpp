// DOS names over host names. A host name's DOS name follows from the
// names in its directory alone, so a DOS name that a menu file stores
// designates the same host file in every run: an 8.3 name shows as itself
// (of names that differ in case alone, the first in byte order), every
// other name gets an alias made of a few characters of its stem, a hash
// of the whole host name and ~1. A name two entries could both have (a
// hash collision, by chance or made on purpose, or a host file called as
// another's alias) names neither: each of them shows by its next alias,
// ~2 ... ~9, each with a hash of its own from the host name alone, so
// that no file can take the name another one had. Naming one entry reads
// the directory listing and asks the host about that entry and the few
// whose names could collide with it, never about every entry.
#include "platform/dosfs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>
#include <string_view>
#include <unordered_map>

#include "platform/clock.h"

namespace tav {

std::string dosfs_join(const std::string& dir, std::string_view name) {
  std::string out = dir;
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

namespace {

// The levels of alias: ~1 ... ~9, each with its own hash of the name.
constexpr int kAliasLevels = 9;

// A directory as it was read: its names packed one after another, in the
// order the host gave them. Big directories like /usr/bin are read whole
// to name one file in them, so nothing per entry is made until asked for.
struct Listing {
  std::string names;                 // each name followed by a NUL
  std::vector<uint32_t> at;          // where each name starts
  std::vector<unsigned char> type;   // d_type of each
  std::vector<uint16_t> hash;        // of each name; made when first needed
  std::vector<uint16_t> deeper[kAliasLevels - 1];   // the hashes of levels 2 ... 9, the same way
  // The entries in order of their hash of each level (1 ... 9), for the
  // few that could share an alias. Made when first needed.
  std::vector<uint32_t> by_hash[kAliasLevels];
  // Whether each shows with .EXE (-1: not asked yet). A mode change leaves
  // the directory's time alone, so this is also forgotten while a started
  // program runs.
  std::vector<int8_t> exe;
  // For naming every entry at once (a find over /usr/bin): the first entry
  // in byte order of each upper-cased name. Made when first needed.
  std::unordered_map<std::string, uint32_t> first_of;
  // Every entry's DOS name, in byte order of the host names, as a whole
  // listing gave them: made then, and forgotten with exe, on which they
  // depend.
  std::vector<uint32_t> order;
  std::vector<std::string> shown;
  bool read = false;                 // the directory has been read at least once
  timespec mtime{};                  // its modification time at that reading
  timespec read_at{};                // when that reading was
  int err = 0;                       // errno of the last reading
  // While watched (see below): the watch, the directory it is on, and
  // whether every report of it so far is in the names.
  int wd = -1;
  dev_t dev = 0;
  ino_t ino = 0;
  bool current = false;
  uint64_t used = 0;   // when its names last stood by the reports, for giving up the oldest watch

  size_t size() const { return at.size(); }
  std::string_view name(size_t i) const { return {names.data() + at[i], std::strlen(names.data() + at[i])}; }
};

std::string g_roots[26];
std::map<std::string, Listing> g_dirs;

// What the current lookup (DosfsLookup) has asked of the host: each path's
// status, and the directories whose listings stand for the rest of it.
struct Look {
  struct Status {
    int err;
    struct stat st;
  };
  std::unordered_map<std::string, Status> stats;   // a find over /usr/bin asks about every entry
  std::vector<std::string> listed;

  void clear() {
    stats.clear();
    listed.clear();
  }
};
Look* g_look = nullptr;

// stat(), asked once per lookup: 0 or the errno.
int host_stat(const std::string& path, struct stat* st) {
  if (g_look)
    if (auto it = g_look->stats.find(path); it != g_look->stats.end()) {
      *st = it->second.st;
      return it->second.err;
    }
  const int err = stat(path.c_str(), st) == 0 ? 0 : errno;
  if (g_look) g_look->stats.emplace(path, Look::Status{err, *st});
  return err;
}

bool legal_char(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return true;
  if (c >= '0' && c <= '9') return true;
  return std::strchr("!#$%&'()-@^_`{}~", c) != nullptr && c != 0;
}

char up_char(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = up_char(c);
  return out;
}

// Whether name upper-cased is up.
bool same_upper(std::string_view name, std::string_view up) {
  if (name.size() != up.size()) return false;
  for (size_t i = 0; i < name.size(); ++i)
    if (up_char(name[i]) != up[i]) return false;
  return true;
}

bool has_program_ext(const std::string& up) {
  const size_t dot = up.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  const std::string ext = up.substr(dot + 1);
  return ext == "COM" || ext == "EXE" || ext == "BAT";
}

// FNV-1a over the name's bytes, folded to 16 bits: the same in every run
// and on every machine. A level above 1 starts from its own number first,
// which makes a hash of its own.
uint16_t name_hash(std::string_view name, int level) {
  uint32_t h = 2166136261u;
  if (level > 1) h = (h ^ static_cast<unsigned char>(level)) * 16777619u;
  for (unsigned char c : name) h = (h ^ c) * 16777619u;
  return static_cast<uint16_t>(h >> 16 ^ (h & 0xFFFF));
}

const std::vector<uint16_t>& hashes(Listing& l, int level) {
  std::vector<uint16_t>& v = level == 1 ? l.hash : l.deeper[level - 2];
  if (v.size() != l.size()) {
    v.resize(l.size());
    for (size_t j = 0; j < l.size(); ++j) v[j] = name_hash(l.name(j), level);
  }
  return v;
}

uint16_t hash_of(Listing& l, size_t i, int level = 1) { return hashes(l, level)[i]; }

// The entries whose hash of a level is h.
std::pair<const uint32_t*, const uint32_t*> hash_group(Listing& l, int level, uint16_t h) {
  const std::vector<uint16_t>& v = hashes(l, level);
  std::vector<uint32_t>& g = l.by_hash[level - 1];
  if (g.size() != l.size()) {
    g.resize(l.size());
    for (size_t j = 0; j < g.size(); ++j) g[j] = static_cast<uint32_t>(j);
    std::sort(g.begin(), g.end(), [&v](uint32_t a, uint32_t b) { return v[a] < v[b] || (v[a] == v[b] && a < b); });
  }
  const auto lo = std::partition_point(g.begin(), g.end(), [&](uint32_t j) { return v[j] < h; });
  const auto hi = std::partition_point(lo, g.end(), [&](uint32_t j) { return v[j] == h; });
  return {g.data() + (lo - g.begin()), g.data() + (hi - g.begin())};
}

std::string clean(std::string_view s, size_t max) {
  std::string out;
  for (char ch : s) {
    if (out.size() >= max) break;
    const unsigned char c = static_cast<unsigned char>(up_char(ch));
    out += legal_char(c) ? static_cast<char>(c) : '_';
  }
  return out;
}

// Whether entry i shows with the extension .EXE: a regular file with an
// execute bit and no program extension of its own. Only such a file (or a
// link, or an entry of unknown type) is asked about.
bool shows_exe(const std::string& dir, Listing& l, size_t i) {
  const unsigned char t = l.type[i];
  if (t != DT_REG && t != DT_LNK && t != DT_UNKNOWN) return false;
  if (l.exe.size() != l.size()) l.exe.assign(l.size(), -1);
  if (l.exe[i] >= 0) return l.exe[i] != 0;
  if (has_program_ext(upper(l.name(i)))) {
    l.exe[i] = 0;
    return false;
  }
  struct stat st;
  l.exe[i] = host_stat(dosfs_join(dir, l.name(i)), &st) == 0 && S_ISREG(st.st_mode) &&
             (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH));
  return l.exe[i] != 0;
}

// The name entry i shows as itself, or "" when it needs an alias: an 8.3
// name, unless another entry spells it the same ignoring case and comes
// first in byte order (upper case before lower: TAVELLO5.CNF before
// tavello5.cnf).
std::string plain_name(const Listing& l, size_t i, bool exe) {
  const std::string up = upper(l.name(i));
  const std::string cand = exe ? up + ".EXE" : up;
  if (!dosfs_valid_83(cand) || dosfs_device_name(cand)) return "";
  if (!l.first_of.empty()) {
    if (l.first_of.at(up) != i) return "";
    return exe && l.first_of.count(cand) ? "" : cand;
  }
  for (size_t j = 0; j < l.size(); ++j) {
    if (j == i) continue;
    if (same_upper(l.name(j), up) && l.name(j) < l.name(i)) return "";
    // A file that has that name itself keeps it before one shown with .EXE.
    if (exe && same_upper(l.name(j), cand)) return "";
  }
  return cand;
}

// The entry that shows as the DOS name dos (upper case) under its own
// name, not an alias, or -1. exe_of tells whether entry j shows with .EXE.
template <class ExeOf>
int shown_plain(const Listing& l, const std::string& dos, ExeOf&& exe_of) {
  const bool exe_form = dos.size() > 4 && dos.compare(dos.size() - 4, 4, ".EXE") == 0;
  const std::string stem = exe_form ? dos.substr(0, dos.size() - 4) : std::string();
  if (!l.first_of.empty()) {
    // Only the first spelling of a name can show as it.
    if (auto it = l.first_of.find(dos); it != l.first_of.end() && !exe_of(it->second) &&
                                        plain_name(l, it->second, false) == dos)
      return static_cast<int>(it->second);
    if (auto it = exe_form ? l.first_of.find(stem) : l.first_of.end();
        it != l.first_of.end() && exe_of(it->second) && plain_name(l, it->second, true) == dos)
      return static_cast<int>(it->second);
    return -1;
  }
  for (size_t i = 0; i < l.size(); ++i) {
    if (same_upper(l.name(i), dos)) {
      if (!exe_of(i) && plain_name(l, i, false) == dos) return static_cast<int>(i);
    } else if (exe_form && same_upper(l.name(i), stem)) {
      if (exe_of(i) && plain_name(l, i, true) == dos) return static_cast<int>(i);
    }
  }
  return -1;
}

// The stem's characters and the extension of an alias.
constexpr size_t kAliasStem = 2;
constexpr size_t kAliasHash = 4;
void alias_parts(std::string_view name, bool exe, std::string* stem, std::string* ext) {
  while (!name.empty() && name.front() == '.') name.remove_prefix(1);
  const size_t dot = name.rfind('.');
  *stem = clean(name.substr(0, dot), kAliasStem);
  *ext = exe ? "EXE" : dot == std::string_view::npos ? "" : clean(name.substr(dot + 1), 3);
  if (stem->empty()) *stem = "_";
}

std::string hex4(uint16_t v) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out(kAliasHash, '0');
  for (size_t i = 0; i < kAliasHash; ++i) out[kAliasHash - 1 - i] = digits[v >> (4 * i) & 15];
  return out;
}

std::string alias_text(const std::string& stem, uint16_t h, int n, const std::string& ext) {
  const std::string suffix = "~" + std::to_string(n);
  const size_t room = 8 - std::min<size_t>(8, suffix.size() + kAliasHash);
  std::string out = stem.substr(0, room) + hex4(h) + suffix;
  return ext.empty() ? out : out + "." + ext;
}

// Entry i's alias of a level (1 to kAliasLevels).
std::string level_alias(Listing& l, size_t i, bool exe, int level) {
  std::string stem, ext;
  alias_parts(l.name(i), exe, &stem, &ext);
  return alias_text(stem, hash_of(l, i, level), level, ext);
}

// The level and hash of a DOS name that has an alias's shape: four hex
// digits, a tilde and a level's digit at the end of its stem.
bool alias_shape(const std::string& dos, int* level, uint16_t* hash) {
  const size_t dot = dos.find('.');
  const size_t end = dot == std::string::npos ? dos.size() : dot;
  if (end < kAliasHash + 2 || dos[end - 2] != '~') return false;
  const char digit = dos[end - 1];
  if (digit < '1' || digit > '0' + kAliasLevels) return false;
  uint16_t h = 0;
  for (size_t k = end - 2 - kAliasHash; k < end - 2; ++k) {
    const char c = dos[k];
    if (!(c >= '0' && c <= '9') && !(c >= 'A' && c <= 'F')) return false;
    h = static_cast<uint16_t>(h << 4 | (c <= '9' ? c - '0' : c - 'A' + 10));
  }
  *level = digit - '0';
  *hash = h;
  return true;
}

// How many entries (0, 1, or 2 for more) could have the DOS name dos: the
// one that is it under its own name, and those of whose aliases it is one;
// *only gets the entry when there is one. exe_of tells whether entry j
// shows with .EXE; it is asked only about entries of the name's hash.
template <class ExeOf>
int claimants(Listing& l, const std::string& dos, ExeOf&& exe_of, int* only) {
  int count = 0;
  *only = shown_plain(l, dos, exe_of);
  if (*only >= 0) count = 1;
  int level = 0;
  uint16_t h = 0;
  if (!alias_shape(dos, &level, &h)) return count;
  const auto [first, last] = hash_group(l, level, h);
  for (const uint32_t* k = first; k != last && count < 2; ++k) {
    const size_t j = *k;
    if (static_cast<int>(j) == *only) continue;
    if (level_alias(l, j, exe_of(j), level) != dos) continue;
    if (count++ == 0) *only = static_cast<int>(j);
  }
  if (count != 1) *only = -1;
  return count;
}

// The name entry i shows as: the first it could have that no other entry
// could: its own 8.3 name, else its aliases from ~1 on. When every one is
// another's too (collisions made on purpose at every level) it shows as
// its last, which names nothing.
template <class ExeOf>
std::string shown_name(Listing& l, size_t i, bool exe, ExeOf&& exe_of) {
  int only = -1;
  int level = 0;
  uint16_t h = 0;
  // Its own name is its alone unless it has an alias's shape: no other
  // entry spells it (plain_name sees to that).
  const std::string plain = plain_name(l, i, exe);
  if (!plain.empty() && (!alias_shape(plain, &level, &h) || claimants(l, plain, exe_of, &only) == 1))
    return plain;
  std::string alias;
  for (level = 1; level <= kAliasLevels; ++level) {
    alias = level_alias(l, i, exe, level);
    if (claimants(l, alias, exe_of, &only) == 1) return alias;
  }
  return alias;
}

// What depends on the entries' modes: asked again once a mode may have
// changed, which leaves the directory's time alone.
void forget_modes(Listing& l) {
  l.exe.clear();
  l.shown.clear();
}

// What is made from the names when first asked for, to be made again.
void forget_made(Listing& l) {
  l.hash.clear();
  for (auto& v : l.deeper) v.clear();
  for (auto& v : l.by_hash) v.clear();
  l.first_of.clear();
  l.order.clear();
  forget_modes(l);
}

int read_listing(const std::string& dir, Listing& l) {
  l.names.clear();
  l.at.clear();
  l.type.clear();
  forget_made(l);
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  // Big enough for /usr/bin in one call, and the call that says the end.
  alignas(8) static char buf[65536];
  int err = 0;
  for (;;) {
    const ssize_t n = getdents64(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0) err = errno;
      break;
    }
    for (ssize_t pos = 0; pos < n;) {
      const auto* e = reinterpret_cast<const dirent64*>(buf + pos);
      pos += e->d_reclen;
      if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
      l.at.push_back(static_cast<uint32_t>(l.names.size()));
      l.names.append(e->d_name, std::strlen(e->d_name) + 1);
      l.type.push_back(e->d_type);
    }
  }
  close(fd);
  return err;
}

// A directory is read again only when it may have changed since: a
// program search walks big directories like /usr/bin, which seldom change.
// The file system keeps times in coarse ticks, so a reading counts only if
// the directory had already been still for a while when it was made; a
// change after it then shows as a newer time.
int64_t ns(const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

// How long a directory must have been still: well past a tick of the
// kernel's clock, or, for a time with no fraction of a second, past the
// two-second steps of FAT (a USB stick) and the whole seconds of others.
int64_t still_for(const timespec& mtime) {
  constexpr int64_t kFine = 50'000'000;        // 50 ms
  constexpr int64_t kCoarse = 2'050'000'000;   // 2 s and a little
  return mtime.tv_nsec == 0 ? kCoarse : kFine;
}

// --- Directories that change under the program -------------------------
//
// A directory that has to be read again because it changed (the one the
// swap file is made in, the one the configuration is saved in) would be
// read at every call: its time says only that something changed, and for
// a while after a change not even that. Such a directory is watched
// (inotify), and what the kernel reports of it, entries made, removed and
// renamed, is put into its names, which then stand without a reading. A
// report is queued before the call that made the change returns, so after
// the queue is read the names are as the directory is. Only on local
// file systems, where every change passes through this kernel; whatever
// the reports cannot vouch for (the queue overflowed, the directory moved
// or went, another directory now at its path) sends it back to being read.
// And only the user's own directories that others may not write: the
// reports wait in the kernel until the next call reads them, and a shared
// one like /tmp would fill every copy's queue with everyone's changes.

constexpr size_t kMaxWatches = 16;
constexpr uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF |
                                IN_MOVE_SELF | IN_ONLYDIR;
int g_notify = -2;                                // -2: not opened yet; -1: the host gives none
std::unordered_map<int, std::string> g_watched;   // watch → directory
uint64_t g_uses = 0;

// Where every change is made by this kernel: not a network, FUSE or
// overlay file system, whose changes from elsewhere it never sees.
bool local_file_system(const std::string& dir) {
  struct statfs fs;
  if (statfs(dir.c_str(), &fs) != 0) return false;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xEF53:       // ext2, ext3, ext4
    case 0x58465342:   // XFS
    case 0x9123683E:   // Btrfs
    case 0x01021994:   // tmpfs
    case 0xF2F52010:   // F2FS
      return true;
    default:
      return false;
  }
}

void unwatch(Listing& l) {
  if (l.wd >= 0) {
    g_watched.erase(l.wd);
    inotify_rm_watch(g_notify, l.wd);
  }
  l.wd = -1;
  l.current = false;
  // Its time alone cannot vouch for the names any more: read at the next call.
  l.read_at = {};
}

Listing* watched(int wd) {
  auto it = g_watched.find(wd);
  if (it == g_watched.end()) return nullptr;
  auto d = g_dirs.find(it->second);
  return d == g_dirs.end() ? nullptr : &d->second;
}

void add_name(Listing& l, std::string_view name, unsigned char type) {
  for (size_t i = 0; i < l.size(); ++i)
    if (l.name(i) == name) return;
  l.at.push_back(static_cast<uint32_t>(l.names.size()));
  l.names.append(name);
  l.names.push_back('\0');
  l.type.push_back(type);
  forget_made(l);
}

void remove_name(Listing& l, std::string_view name) {
  for (size_t i = 0; i < l.size(); ++i) {
    if (l.name(i) != name) continue;
    const uint32_t from = l.at[i], len = static_cast<uint32_t>(name.size() + 1);
    l.names.erase(from, len);
    l.at.erase(l.at.begin() + static_cast<std::ptrdiff_t>(i));
    l.type.erase(l.type.begin() + static_cast<std::ptrdiff_t>(i));
    for (uint32_t& a : l.at)
      if (a > from) a -= len;
    forget_made(l);
    return;
  }
}

// Puts every queued report into the names of its directory. A reading
// that left room for another report took all there were.
void read_reports() {
  alignas(inotify_event) static char buf[16384];
  for (bool more = true; more;) {
    const ssize_t n = read(g_notify, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    more = static_cast<size_t>(n) > sizeof buf - (sizeof(inotify_event) + NAME_MAX + 1);
    for (ssize_t pos = 0; pos < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buf + pos);
      pos += static_cast<ssize_t>(sizeof *e + e->len);
      if (e->mask & IN_Q_OVERFLOW) {
        for (auto& [wd, dir] : g_watched) g_dirs[dir].current = false;
        continue;
      }
      Listing* l = watched(e->wd);
      if (!l) continue;
      // The watch is gone (IN_IGNORED), or the directory it is on.
      if (e->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
        unwatch(*l);
        continue;
      }
      if (!e->len) continue;
      const std::string_view name(e->name);
      if (e->mask & (IN_CREATE | IN_MOVED_TO)) add_name(*l, name, (e->mask & IN_ISDIR) ? DT_DIR : DT_UNKNOWN);
      if (e->mask & (IN_DELETE | IN_MOVED_FROM)) remove_name(*l, name);
      if (e->mask & IN_ATTRIB) forget_modes(*l);
    }
  }
}

// Starts watching dir, before it is read: a change from here on is
// reported, and one already in the reading is put in again harmlessly.
void watch(const std::string& dir, Listing& l, const struct stat& st) {
  if (g_notify == -2) g_notify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (g_notify < 0) return;
  read_reports();   // also gives back the watches of directories gone
  if (st.st_uid != geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) || !local_file_system(dir)) return;
  // At the most watches, the one whose names stood by the reports longest
  // ago gives way.
  if (g_watched.size() >= kMaxWatches) {
    Listing* oldest = nullptr;
    for (const auto& [wd, path] : g_watched)
      if (Listing* w = watched(wd); w && (!oldest || w->used < oldest->used)) oldest = w;
    if (oldest) unwatch(*oldest);
  }
  const int wd = inotify_add_watch(g_notify, dir.c_str(), kWatchMask);
  if (wd < 0) return;
  // The same directory by another path is watched as that one already.
  if (Listing* other = watched(wd); other && other != &l) return;
  g_watched[wd] = dir;
  l.wd = wd;
  l.dev = st.st_dev;
  l.ino = st.st_ino;
  l.used = ++g_uses;
}

// The listing of a host directory as it is now; null when it is not a
// directory one can look at.
Listing* listing(const std::string& dir) {
  if (g_look && std::find(g_look->listed.begin(), g_look->listed.end(), dir) != g_look->listed.end()) {
    auto it = g_dirs.find(dir);
    if (it != g_dirs.end() && it->second.read) return &it->second;
  }
  struct stat st;
  if (host_stat(dir, &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
  if (g_look) g_look->listed.push_back(dir);
  Listing& l = g_dirs[dir];
  if (l.read && ns(st.st_mtim) == ns(l.mtime) && ns(l.read_at) - ns(l.mtime) >= still_for(l.mtime)) return &l;
  if (l.wd >= 0 && (l.dev != st.st_dev || l.ino != st.st_ino)) unwatch(l);
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  if (l.wd >= 0) {
    read_reports();
    if (l.wd >= 0 && l.current) {
      // As good as a reading now: once the directory is still again its
      // time vouches for the names without the queue.
      l.mtime = st.st_mtim;
      l.read_at = now;
      l.used = ++g_uses;
      return &l;
    }
  }
  // A directory read before that has to be read again changes under the
  // program: from now on it is watched, if it can be.
  if (l.read && l.wd < 0) watch(dir, l, st);
  // The time is taken before the reading: a change while it reads shows
  // as a newer time at the next look.
  l.err = read_listing(dir, l);
  l.read = l.err == 0;
  l.mtime = st.st_mtim;
  l.read_at = now;
  l.current = l.read && l.wd >= 0;
  if (!l.read && l.wd >= 0) unwatch(l);
  return &l;
}

int index_of(const Listing& l, std::string_view name) {
  for (size_t i = 0; i < l.size(); ++i)
    if (l.name(i) == name) return static_cast<int>(i);
  return -1;
}

// The DOS name of entry i, asking the host only about the entries whose
// names could give the same one.
std::string dos_name_of(const std::string& dir, Listing& l, size_t i) {
  const bool exe = shows_exe(dir, l, i);
  return shown_name(l, i, exe, [&](size_t j) { return j == i ? exe : shows_exe(dir, l, j); });
}

// The entry a DOS name (upper case) designates, or -1: the one entry that
// could have it, under its own name or as one of its aliases (an alias
// keeps naming its file even while the file shows as itself). A name two
// entries could have names neither.
int find_dos_name(const std::string& dir, Listing& l, const std::string& dos) {
  int only = -1;
  claimants(l, dos, [&](size_t j) { return shows_exe(dir, l, j); }, &only);
  return only;
}

// The entry a DOS name designates in a directory one may pass through
// but not read (a home of mode 0711, a drop box): it cannot say what it
// holds, so the name is asked for as DOS spells it and in lower case, and
// NAME.EXE also as the program "name" or "NAME".
bool unlisted_entry(const std::string& dir, const std::string& dos, std::string* name) {
  std::string lower = dos;
  for (char& c : lower) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  struct stat st;
  for (const std::string& n : {dos, lower})
    if (lstat(dosfs_join(dir, n).c_str(), &st) == 0) {
      *name = n;
      return true;
    }
  if (dos.size() <= 4 || dos.compare(dos.size() - 4, 4, ".EXE") != 0) return false;
  for (const std::string& n : {lower.substr(0, lower.size() - 4), dos.substr(0, dos.size() - 4)})
    if (stat(dosfs_join(dir, n).c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH))) {
      *name = n;
      return true;
    }
  return false;
}

// Why a path gives no listing: the host's errno, or ENOTDIR.
int unlisted_error(const std::string& path) {
  struct stat st;
  const int err = host_stat(path, &st);
  return err ? err : ENOTDIR;
}

std::string strip_slash(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

// One part of the 11-character form: up to width characters of s from
// *pos to the next dot, '*' filling the rest with '?'.
void fcb_part(const std::string& s, size_t* pos, size_t width, std::string* out) {
  size_t n = 0;
  while (*pos < s.size() && s[*pos] != '.') {
    const char c = s[(*pos)++];
    if (c == '*') {
      while (n < width) out->push_back('?'), ++n;
    } else if (n < width) {
      out->push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
      ++n;
    }
  }
  while (n < width) out->push_back(' '), ++n;
}

}  // namespace

int dosfs_list_named(const std::string& host_dir, const std::string& dos_name, std::vector<DosDirEntry>* out) {
  out->clear();
  Listing* l = listing(host_dir);
  if (!l) return unlisted_error(host_dir);
  // The entry the name leads to, when it also shows as that name (an alias
  // of a file shown under its own name leads there but is not its entry).
  const int i = find_dos_name(host_dir, *l, dos_name);
  if (i >= 0 && dos_name_of(host_dir, *l, static_cast<size_t>(i)) == dos_name)
    out->push_back({dos_name, std::string(l->name(static_cast<size_t>(i)))});
  return l->err;
}

int dosfs_list(const std::string& host_dir, std::vector<DosDirEntry>* out) {
  out->clear();
  Listing* l = listing(host_dir);
  if (!l) return unlisted_error(host_dir);
  if (l->order.size() != l->size()) {
    l->order.resize(l->size());
    for (size_t i = 0; i < l->order.size(); ++i) l->order[i] = static_cast<uint32_t>(i);
    std::sort(l->order.begin(), l->order.end(), [l](uint32_t a, uint32_t b) { return l->name(a) < l->name(b); });
  }
  if (l->first_of.empty())
    for (const uint32_t i : l->order) l->first_of.try_emplace(upper(l->name(i)), i);
  if (l->shown.size() != l->size()) {
    // Every entry is shown, so every one is asked about once.
    std::vector<char> exe(l->size());
    for (size_t i = 0; i < exe.size(); ++i) exe[i] = shows_exe(host_dir, *l, i);
    l->shown.clear();
    l->shown.reserve(l->size());
    for (const uint32_t i : l->order)
      l->shown.push_back(shown_name(*l, i, exe[i] != 0, [&](size_t j) { return exe[j] != 0; }));
  }
  out->reserve(l->size());
  for (size_t k = 0; k < l->order.size(); ++k) out->push_back({l->shown[k], std::string(l->name(l->order[k]))});
  return l->err;
}

int dosfs_stat(const std::string& host_path, DosFileInfo* out) {
  struct stat st;
  if (const int err = host_stat(host_path, &st)) return err;
  DosFileInfo info;
  const size_t slash = host_path.find_last_of('/');
  const std::string base = slash == std::string::npos ? host_path : host_path.substr(slash + 1);
  if (!base.empty() && base[0] == '.') info.attr |= kAttrHidden;
  if (S_ISDIR(st.st_mode)) {
    info.attr |= kAttrDirectory;
  } else {
    if (S_ISREG(st.st_mode)) info.attr |= kAttrArchive;
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))
      info.attr |= kAttrSystem;
    // The superuser can write anything, but a file without write bits is
    // still meant to be read-only; a read-only mount is a write-protected
    // disk, not read-only files.
    static const bool superuser = geteuid() == 0;
    const bool no_write = superuser ? (st.st_mode & 0222) == 0
                                         : access(host_path.c_str(), W_OK) != 0 && errno != EROFS;
    if (no_write) info.attr |= kAttrReadOnly;
    info.size = S_ISREG(st.st_mode) ? static_cast<uint32_t>(std::min<int64_t>(st.st_size, 0xFFFFFFFF)) : 0;
  }
  dosfs_time_words(st.st_mtime, &info.time, &info.date);
  *out = info;
  return 0;
}

void dosfs_time_words(int64_t unix_time, uint16_t* time, uint16_t* date) {
  const time_t t = static_cast<time_t>(unix_time);
  struct tm tm {};
  DosDateTime d;   // 1980-01-01 00:00:00 when the host cannot say
  if (localtime_r(&t, &tm)) {
    d.year = static_cast<uint16_t>(std::clamp(tm.tm_year + 1900, 0, 65535));
    d.month = static_cast<uint8_t>(tm.tm_mon + 1);
    d.day = static_cast<uint8_t>(tm.tm_mday);
    d.hour = static_cast<uint8_t>(tm.tm_hour);
    d.minute = static_cast<uint8_t>(tm.tm_min);
    d.second = static_cast<uint8_t>(tm.tm_sec);
  }
  dos_time_words(d, time, date);
}

int64_t dosfs_unix_time(uint16_t time, uint16_t date) {
  struct tm tm {};
  tm.tm_year = (date >> 9) + 80;
  tm.tm_mon = (date >> 5 & 15) - 1;
  tm.tm_mday = date & 31;
  tm.tm_hour = time >> 11;
  tm.tm_min = time >> 5 & 63;
  tm.tm_sec = (time & 31) * 2;
  tm.tm_isdst = -1;
  return static_cast<int64_t>(mktime(&tm));
}

std::string dosfs_fcb_form(const std::string& name) {
  if (name == "." || name == "..") return name + std::string(11 - name.size(), ' ');
  std::string out;
  size_t pos = 0;
  fcb_part(name, &pos, 8, &out);
  if (pos < name.size()) ++pos;   // the dot
  fcb_part(name, &pos, 3, &out);
  return out;
}

bool dosfs_wild_match(const std::string& pattern11, const std::string& name) {
  const std::string n = dosfs_fcb_form(name);
  if (pattern11.size() != 11) return false;
  for (size_t i = 0; i < 11; ++i)
    if (pattern11[i] != '?' && pattern11[i] != n[i]) return false;
  return true;
}

bool dosfs_has_wildcards(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

bool dosfs_new_name(const std::string& name, std::string* out) {
  const std::string up = upper(name);
  const size_t dot = up.find('.');
  if (dot != std::string::npos && up.find('.', dot + 1) != std::string::npos) return false;
  const std::string stem = up.substr(0, std::min<size_t>(dot, 8));
  const std::string ext = dot == std::string::npos ? "" : up.substr(dot + 1, 3);
  const std::string cand = ext.empty() ? stem : stem + "." + ext;
  if (!dosfs_valid_83(cand)) return false;
  *out = cand;
  return true;
}

bool dosfs_device_name(const std::string& name) {
  const std::string stem = upper(name.substr(0, name.find('.')));
  return stem == "CON" || stem == "NUL" || stem == "AUX" || stem == "PRN";
}

bool dosfs_valid_83(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  const size_t dot = name.find('.');
  const std::string stem = name.substr(0, dot);
  const std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  if (stem.empty() || stem.size() > 8 || ext.size() > 3) return false;
  if (dot != std::string::npos && ext.empty()) return false;
  for (unsigned char c : stem)
    if (!legal_char(c)) return false;
  for (unsigned char c : ext)
    if (!legal_char(c)) return false;
  return true;
}

void dosfs_reset(const std::vector<DriveMapping>& drives) {
  // The listings stay: each is checked against its directory before use,
  // and a program started again in the same process reads the same ones.
  for (auto& r : g_roots) r.clear();
  for (const auto& m : drives) {
    const char l = static_cast<char>(std::toupper(static_cast<unsigned char>(m.letter)));
    if (l >= 'A' && l <= 'Z' && !m.host_dir.empty()) g_roots[l - 'A'] = strip_slash(m.host_dir);
  }
}

bool dosfs_drive_mapped(int drive) { return drive >= 0 && drive < 26 && !g_roots[drive].empty(); }

const std::string& dosfs_drive_root(int drive) {
  static const std::string none;
  return dosfs_drive_mapped(drive) ? g_roots[drive] : none;
}

std::string dosfs_host_to_dos(const std::string& host_path_in) {
  const std::string host_path = strip_slash(host_path_in);
  int best = -1;
  size_t best_len = 0;
  for (int d = 0; d < 26; ++d) {
    const std::string& r = g_roots[d];
    if (r.empty()) continue;
    const bool inside = host_path == r || r == "/" ||
                        (host_path.size() > r.size() && host_path.compare(0, r.size(), r) == 0 &&
                         host_path[r.size()] == '/');
    if (inside && (best < 0 || r.size() > best_len)) {
      best = d;
      best_len = r.size();
    }
  }
  if (best < 0) return "";
  std::string dos = std::string(1, static_cast<char>('A' + best)) + ":";
  std::string dir = g_roots[best];
  size_t pos = g_roots[best] == "/" ? 1 : best_len + 1;
  if (pos >= host_path.size() + 1 || host_path == g_roots[best]) return dos + "\\";
  while (pos <= host_path.size()) {
    size_t end = host_path.find('/', pos);
    if (end == std::string::npos) end = host_path.size();
    const std::string comp = host_path.substr(pos, end - pos);
    pos = end + 1;
    if (comp.empty()) continue;
    Listing* l = listing(dir);
    const int i = l ? index_of(*l, comp) : -1;
    dos += "\\" + (i >= 0 ? dos_name_of(dir, *l, static_cast<size_t>(i)) : upper(comp));
    dir = dosfs_join(dir, comp);
  }
  return dos;
}

void dosfs_forget_modes() {
  for (auto& [dir, l] : g_dirs) forget_modes(l);
}

std::vector<std::string> dosfs_spellings(const std::string& host_dir, const std::string& name) {
  std::vector<std::string> out;
  const Listing* l = listing(host_dir);
  if (!l) return out;
  const std::string up = upper(name);
  for (size_t i = 0; i < l->size(); ++i)
    if (same_upper(l->name(i), up)) out.emplace_back(l->name(i));
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> dosfs_host_to_dos_all(const std::vector<std::string>& host_paths) {
  DosfsLookup look;
  std::vector<std::string> out;
  for (const std::string& p : host_paths) out.push_back(dosfs_host_to_dos(p));
  return out;
}

DosfsLookup::DosfsLookup() : outermost_(g_look == nullptr) {
  static Look storage;
  if (!outermost_) return;
  storage.clear();
  g_look = &storage;
}

DosfsLookup::~DosfsLookup() {
  if (outermost_) g_look = nullptr;
}

void dosfs_look_again() {
  if (g_look) g_look->clear();
}

bool dosfs_is_dir(const std::string& host_path) {
  struct stat st;
  return host_stat(host_path, &st) == 0 && S_ISDIR(st.st_mode);
}

int dosfs_dos_to_host(const std::string& dos_path, std::string* host_path, bool last_may_be_new) {
  if (dos_path.size() < 3 || dos_path[1] != ':' || dos_path[2] != '\\') return kErrPathNotFound;
  const int drive = std::toupper(static_cast<unsigned char>(dos_path[0])) - 'A';
  if (!dosfs_drive_mapped(drive)) return kErrInvalidDrive;
  std::string host = g_roots[drive];
  size_t pos = 3;
  while (pos < dos_path.size()) {
    size_t end = dos_path.find('\\', pos);
    const bool last = end == std::string::npos;
    if (last) end = dos_path.size();
    const std::string comp = upper(dos_path.substr(pos, end - pos));
    pos = end + 1;
    if (comp.empty()) continue;
    Listing* l = listing(host);
    if (!l) return kErrPathNotFound;
    const auto found = [&](const std::string& dos) {
      if (const int i = find_dos_name(host, *l, dos); i >= 0) {
        host = dosfs_join(host, l->name(static_cast<size_t>(i)));
        return true;
      }
      if (std::string name; !l->read && l->err == EACCES && unlisted_entry(host, dos, &name)) {
        host = dosfs_join(host, name);
        return true;
      }
      return false;
    };
    if (found(comp)) continue;
    // DOS cuts a part longer than 8.3 to fit, in a lookup as in a new
    // name, so what was made under a long name is found by it again.
    if (std::string cut; dosfs_new_name(comp, &cut) && cut != comp && found(cut)) continue;
    if (!last) return kErrPathNotFound;
    if (!last_may_be_new) return kErrFileNotFound;
    host = dosfs_join(host, dos_path.substr(dos_path.size() - comp.size()));
  }
  *host_path = host;
  return 0;
}

std::string dosfs_normalise(const std::string& path_in, int cur_drive, const std::vector<std::string>& cur_dirs) {
  std::string path = path_in;
  std::replace(path.begin(), path.end(), '/', '\\');
  int drive = cur_drive;
  if (path.size() >= 2 && path[1] == ':') {
    drive = std::toupper(static_cast<unsigned char>(path[0])) - 'A';
    path.erase(0, 2);
  }
  if (drive < 0 || drive >= 26) return "";
  std::vector<std::string> parts;
  auto push_parts = [&parts](const std::string& s) -> bool {
    size_t pos = 0;
    while (pos <= s.size()) {
      size_t end = s.find('\\', pos);
      if (end == std::string::npos) end = s.size();
      const std::string comp = s.substr(pos, end - pos);
      pos = end + 1;
      if (comp.empty() || comp == ".") continue;
      if (comp == "..") {
        if (parts.empty()) return false;
        parts.pop_back();
      } else {
        parts.push_back(upper(comp));
      }
    }
    return true;
  };
  if (path.empty() || path[0] != '\\') {
    if (static_cast<size_t>(drive) < cur_dirs.size() && !push_parts(cur_dirs[drive])) return "";
  }
  if (!push_parts(path)) return "";
  std::string out = std::string(1, static_cast<char>('A' + drive)) + ":\\";
  for (size_t i = 0; i < parts.size(); ++i) out += (i ? "\\" : "") + parts[i];
  return out;
}

}  // namespace tav
