// The menu program's own directory on the host: beside the program, the
// per-user directory of the release installed for every user, or the one
// TAVELLO_HOME names; and the first start's copy of the system menu set.
#include "platform/host/own_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/host/fd_write.h"

#ifndef TAV_SYSCONFDIR
#define TAV_SYSCONFDIR "/etc/tavello"
#endif

namespace tav::host {

const char* const kSystemMenuDir = TAV_SYSCONFDIR;

namespace {

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string absolute(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  char cwd[PATH_MAX];
  if (!getcwd(cwd, sizeof cwd)) return path;
  return std::string(cwd) + "/" + path;
}

std::string trimmed(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Every missing directory on the way to path, made 0700 as the XDG base
// directories are.
int make_dirs(const std::string& path) {
  for (size_t pos = 1; pos <= path.size(); ++pos) {
    if (pos < path.size() && path[pos] != '/') continue;
    const std::string part = path.substr(0, pos);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  }
  return 0;
}

// A directory the user alone may change: a link is taken only when the
// user made it and it leads to such a directory, so nobody else can turn
// the user's saves towards a place of theirs.
std::string private_dir_fault(const std::string& dir) {
  struct stat st;
  if (lstat(dir.c_str(), &st) != 0) return std::strerror(errno);
  const uid_t me = geteuid();
  if (S_ISLNK(st.st_mode)) {
    if (st.st_uid != me) return "a link that another user owns";
    if (stat(dir.c_str(), &st) != 0) return std::strerror(errno);
  }
  if (!S_ISDIR(st.st_mode)) return "not a directory";
  if (st.st_uid != me) return "owned by another user";
  if (st.st_mode & (S_IWGRP | S_IWOTH)) return "other users may write in it (chmod 700 it)";
  return "";
}

// Whether dir holds a configuration, of this release or an older one, in
// one reading of the directory.
bool holds_configuration(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (!d) return false;
  bool found = false;
  while (const dirent* e = readdir(d)) {
    const std::string name = upper(e->d_name);
    if (name == "TAVELLO5.CNF" || name == "TAVELLO4.CNF") found = true;
  }
  closedir(d);
  return found;
}

bool menu_set_file(const std::string& name) {
  const std::string u = upper(name);
  if (u == "TAVELLO5.CNF") return true;
  return u.size() > 4 && u.size() <= 12 && u.compare(u.size() - 4, 4, ".OPT") == 0 && u[0] != '.';
}

// Whether what the administrator left may be trusted: the superuser's or
// the user's own, and not open to every user's changes, since it becomes
// the menus (the programs run) of each new user.
bool trusted(const struct stat& st) { return (st.st_uid == 0 || st.st_uid == geteuid()) && !(st.st_mode & S_IWOTH); }

// One file of the system set into dir, for the user alone, under a
// temporary name first and linked to its own name only when every byte
// is written, so a copy cut short is never taken for the file and a file
// of that name already there stays.
void copy_in(const std::string& from, const std::string& dir, const std::string& name) {
  const int in = open(from.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (in < 0) return;
  struct stat st;
  if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode) || !trusted(st)) {
    close(in);
    return;
  }
  std::string tmp = dir + "/.copy-XXXXXX";
  const int out = mkostemp(tmp.data(), O_CLOEXEC);   // new, 0600, never through a link
  if (out < 0) {
    close(in);
    return;
  }
  bool ok = true;
  char buf[16384];
  for (;;) {
    const ssize_t n = read(in, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    if (!write_fully(out, buf, static_cast<size_t>(n), -1)) {
      ok = false;
      break;
    }
  }
  close(in);
  if (fsync(out) != 0) ok = false;
  if (close(out) != 0) ok = false;
  if (ok) link(tmp.c_str(), (dir + "/" + name).c_str());
  unlink(tmp.c_str());
}

bool same_dir(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The first start in a directory of its own: the administrator's menus,
// the configuration last so that it names menus that are there. What is
// wrong with the set comes back for the user to read.
std::string copy_system_menus(const std::string& system_dir, const std::string& dir) {
  if (holds_configuration(dir) || same_dir(system_dir, dir)) return "";
  struct stat st;
  if (stat(system_dir.c_str(), &st) != 0) return "";
  if (!S_ISDIR(st.st_mode) || !trusted(st))
    return system_dir + ": every user may change it, or it is not the administrator's; its menus are not copied";
  DIR* d = opendir(system_dir.c_str());
  if (!d) return "";
  std::vector<std::string> names;
  while (const dirent* e = readdir(d))
    if (menu_set_file(e->d_name)) names.emplace_back(e->d_name);
  closedir(d);
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const bool ca = upper(a) == "TAVELLO5.CNF", cb = upper(b) == "TAVELLO5.CNF";
    return ca != cb ? cb : a < b;
  });
  for (const std::string& n : names) copy_in(system_dir + "/" + n, dir, n);
  return "";
}

}  // namespace

OwnDirEnv own_dir_env() {
  OwnDirEnv env;
  env.tavello_home = std::getenv("TAVELLO_HOME");
  env.xdg_config_home = std::getenv("XDG_CONFIG_HOME");
  env.home = std::getenv("HOME");
  env.system_dir = std::getenv("TAVELLO_SYSCONFDIR");
  return env;
}

OwnDir own_directory(const std::string& program_dir, const OwnDirEnv& env) {
  OwnDir out;
  const std::string system_dir = env.system_dir && *env.system_dir ? env.system_dir : kSystemMenuDir;
  if (env.tavello_home && *env.tavello_home) {
    out.dir = trimmed(absolute(env.tavello_home));
    if (mkdir(out.dir.c_str(), 0700) != 0 && errno != EEXIST) {
      out.error = out.dir + ": " + std::strerror(errno);
      return out;
    }
    struct stat st;
    if (stat(out.dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      out.error = out.dir + ": not a directory";
      return out;
    }
    out.per_user = !same_dir(out.dir, program_dir);
    if (out.per_user) out.notice = copy_system_menus(system_dir, out.dir);
    return out;
  }
  struct stat st;
  if (lstat((program_dir + "/" + kSystemMarker).c_str(), &st) != 0) {
    out.dir = program_dir;
    return out;
  }
  // XDG: a relative XDG_CONFIG_HOME is invalid and ignored.
  std::string base;
  if (env.xdg_config_home && env.xdg_config_home[0] == '/') {
    base = trimmed(env.xdg_config_home);
  } else if (env.home && env.home[0] == '/') {
    base = trimmed(env.home) + "/.config";
  } else {
    out.error = "no home directory (HOME is not set) to keep the menus in";
    return out;
  }
  out.dir = (base == "/" ? "" : base) + "/tavello";
  out.per_user = out.xdg = true;
  if (const int e = make_dirs(base)) {
    out.error = base + ": " + std::strerror(e);
    return out;
  }
  if (mkdir(out.dir.c_str(), 0700) != 0 && errno != EEXIST) {
    out.error = out.dir + ": " + std::strerror(errno);
    return out;
  }
  if (const std::string fault = private_dir_fault(out.dir); !fault.empty()) {
    out.error = out.dir + ": " + fault + "; not used";
    return out;
  }
  out.notice = copy_system_menus(system_dir, out.dir);
  return out;
}

}  // namespace tav::host
