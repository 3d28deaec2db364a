// DOS names over host names. Every host directory that is looked at gets a
// table of its DOS names, kept for the whole run so an alias never changes
// under a program that remembered it.
#include "platform/dosfs.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>

namespace tav {

namespace {

struct DirNames {
  std::map<std::string, std::string> host_to_dos;
  std::map<std::string, std::string> dos_to_host;
  bool read = false;        // the directory has been read at least once
  timespec mtime{};         // its modification time at that reading
  timespec read_at{};       // when that reading was
};

std::string g_roots[26];
std::map<std::string, DirNames> g_dirs;

bool legal_char(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return true;
  if (c >= '0' && c <= '9') return true;
  return std::strchr("!#$%&'()-@^_`{}~", c) != nullptr && c != 0;
}

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

bool has_program_ext(const std::string& up) {
  const size_t dot = up.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  const std::string ext = up.substr(dot + 1);
  return ext == "COM" || ext == "EXE" || ext == "BAT";
}

std::string join(const std::string& dir, const std::string& name) {
  if (!dir.empty() && dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

bool is_plain_executable(const std::string& dir, const std::string& name) {
  struct stat st;
  if (stat(join(dir, name).c_str(), &st) != 0) return false;
  return S_ISREG(st.st_mode) && (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) &&
         !has_program_ext(upper(name));
}

std::string clean(const std::string& s, size_t max) {
  std::string out;
  for (unsigned char c : upper(s)) {
    if (out.size() >= max) break;
    out += legal_char(c) ? static_cast<char>(c) : '_';
  }
  return out;
}

std::string make_alias(const std::string& host_name, bool executable, const DirNames& t) {
  std::string base = host_name;
  while (!base.empty() && base.front() == '.') base.erase(0, 1);
  std::string stem = base, ext;
  const size_t dot = base.rfind('.');
  if (dot != std::string::npos) {
    stem = base.substr(0, dot);
    ext = base.substr(dot + 1);
  }
  stem = clean(stem, 8);
  ext = executable ? "EXE" : clean(ext, 3);
  if (stem.empty()) stem = "_";
  for (int n = 1;; ++n) {
    const std::string suffix = "~" + std::to_string(n);
    std::string cand = stem.substr(0, 8 - std::min<size_t>(suffix.size(), 7)) + suffix;
    if (!ext.empty()) cand += "." + ext;
    if (!t.dos_to_host.count(cand)) return cand;
  }
}

// Takes in the directory's entries that the table does not know yet; the
// names present now go to *present. 0 or the errno of reading it.
int refresh(const std::string& dir, DirNames& t, std::vector<std::string>* present = nullptr) {
  DIR* d = opendir(dir.c_str());
  if (!d) return errno;
  std::vector<std::string> all;
  errno = 0;
  while (dirent* e = readdir(d)) {
    if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
    all.emplace_back(e->d_name);
  }
  const int read_err = errno;
  closedir(d);
  std::sort(all.begin(), all.end());
  std::map<std::string, int> upper_count;
  for (const auto& n : all) ++upper_count[upper(n)];

  std::vector<std::pair<std::string, bool>> fresh;   // name, executable
  for (const auto& n : all)
    if (!t.host_to_dos.count(n)) fresh.emplace_back(n, is_plain_executable(dir, n));

  // A DOS name is free when nobody holds it or its holder has gone, so a
  // file made again under its name (a .BAK rotation) gets it back. New
  // aliases still pass over the numbers of gone entries.
  auto name_free = [&t, &all](const std::string& dos) {
    auto it = t.dos_to_host.find(dos);
    return it == t.dos_to_host.end() || !std::binary_search(all.begin(), all.end(), it->second);
  };
  auto assign = [&t](const std::string& host, const std::string& dos) {
    auto old = t.dos_to_host.find(dos);
    if (old != t.dos_to_host.end()) t.host_to_dos.erase(old->second);
    t.host_to_dos[host] = dos;
    t.dos_to_host[dos] = host;
  };
  std::vector<std::pair<std::string, bool>> rest;
  for (const auto& [n, exe] : fresh) {
    const std::string up = upper(n);
    const std::string cand = exe ? up + ".EXE" : up;
    if (upper_count[up] == 1 && dosfs_valid_83(cand) && name_free(cand))
      assign(n, cand);
    else
      rest.emplace_back(n, exe);
  }
  for (const auto& [n, exe] : rest) assign(n, make_alias(n, exe, t));
  if (present) *present = std::move(all);
  return read_err;
}

// A directory is read again only when it may have changed since: a
// program search walks big directories like /usr/bin, which seldom change.
// The file system keeps times in coarse ticks, so a reading counts only if
// the directory had already been still for a while when it was made; a
// change after it then shows as a newer time.
int64_t ns(const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

DirNames& table(const std::string& dir) {
  constexpr int64_t kStill = 50'000'000;   // 50 ms, well past any time stamp tick
  DirNames& t = g_dirs[dir];
  struct stat st;
  const bool have = stat(dir.c_str(), &st) == 0;
  if (have && t.read && ns(st.st_mtim) == ns(t.mtime) && ns(t.read_at) - ns(t.mtime) >= kStill) return t;
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  if (refresh(dir, t) == 0 && have) {
    t.read = true;
    t.mtime = st.st_mtim;
    t.read_at = now;
  }
  return t;
}

bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

bool is_dir(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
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

int dosfs_list(const std::string& host_dir, std::vector<DosDirEntry>* out) {
  out->clear();
  DirNames& t = g_dirs[host_dir];
  std::vector<std::string> present;
  const int err = refresh(host_dir, t, &present);
  for (auto& n : present) out->push_back({t.host_to_dos[n], std::move(n)});
  return err;
}

int dosfs_stat(const std::string& host_path, DosFileInfo* out) {
  struct stat st;
  if (stat(host_path.c_str(), &st) != 0) return errno;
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
    const bool no_write = geteuid() == 0 ? (st.st_mode & 0222) == 0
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
  if (!localtime_r(&t, &tm) || tm.tm_year < 80) {
    *time = 0;
    *date = 1 << 5 | 1;
    return;
  }
  if (tm.tm_year > 207) {
    *time = static_cast<uint16_t>(23 << 11 | 59 << 5 | 29);
    *date = static_cast<uint16_t>(127 << 9 | 12 << 5 | 31);
    return;
  }
  *time = static_cast<uint16_t>(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2);
  *date = static_cast<uint16_t>((tm.tm_year - 80) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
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
  for (auto& r : g_roots) r.clear();
  g_dirs.clear();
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
    DirNames& t = table(dir);
    auto it = t.host_to_dos.find(comp);
    dos += "\\" + (it != t.host_to_dos.end() ? it->second : upper(comp));
    dir = join(dir, comp);
  }
  return dos;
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
    if (!is_dir(host)) return kErrPathNotFound;
    DirNames& t = table(host);
    auto it = t.dos_to_host.find(comp);
    if (it != t.dos_to_host.end() && exists(join(host, it->second))) {
      host = join(host, it->second);
      continue;
    }
    if (!last) return kErrPathNotFound;
    if (!last_may_be_new) return kErrFileNotFound;
    host = join(host, dos_path.substr(dos_path.size() - comp.size()));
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
