// DOS kernel state of the running program.
#include "platform/dos.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/ctrl_break.h"
#include "platform/dos_file.h"
#include "platform/dosfs.h"
#include "platform/machine.h"
#include "platform/video.h"

namespace tav {

namespace {

struct DosState {
  bool break_check = true;
  int drive = 2;
  std::vector<std::string> cur_dirs = std::vector<std::string>(26);
  std::vector<std::string> env;
  std::vector<std::string> set_names;   // upper case, each once
};
DosState dos;

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Index of the entry NAME=..., or -1.
int find_env(const char* name) {
  const std::string key = upper(name);
  for (size_t i = 0; i < dos.env.size(); ++i) {
    const std::string& e = dos.env[i];
    const size_t eq = e.find('=');
    if (eq != std::string::npos && upper(e.substr(0, eq)) == key) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

void dos_reset() {
  const MachineConfig& cfg = machine_config();
  dos = DosState{};
  ctrl_break_reset();
  dos.env = cfg.environment;
  dosfs_reset(cfg.drives);
  dos_files_reset();
  for (int d = 0; d < 26; ++d)
    if (dosfs_drive_mapped(d)) {
      dos.drive = d;
      break;
    }
  if (dosfs_drive_mapped(2)) dos.drive = 2;
  if (!cfg.start_dir.empty()) {
    const std::string full = dos_full_path(cfg.start_dir.c_str());
    if (!full.empty() && dosfs_drive_mapped(full[0] - 'A')) {
      dos.drive = full[0] - 'A';
      dos_chdir(full.c_str());
    }
  }
}

DosVersion dos_get_version() { return {machine_config().dos_major, machine_config().dos_minor}; }

bool dos_get_break_check() { return dos.break_check; }
void dos_set_break_check(bool on) { dos.break_check = on; }

const char* dos_getenv(const char* name) {
  const int i = find_env(name);
  if (i < 0) return nullptr;
  return dos.env[i].c_str() + dos.env[i].find('=') + 1;
}

void dos_setenv(const char* name, const char* value) {
  const int i = find_env(name);
  const std::string key = upper(name);
  if (std::find(dos.set_names.begin(), dos.set_names.end(), key) == dos.set_names.end())
    dos.set_names.push_back(key);
  if (!value || !*value) {
    if (i >= 0) dos.env.erase(dos.env.begin() + i);
    return;
  }
  std::string entry = upper(name) + "=" + value;
  if (i >= 0)
    dos.env[i] = std::move(entry);
  else
    dos.env.push_back(std::move(entry));
}

const std::vector<std::string>& dos_environment() { return dos.env; }

bool dos_env_set_by_program(const std::string& entry) {
  const size_t eq = entry.find('=');
  if (eq == std::string::npos) return false;
  const std::string key = upper(entry.substr(0, eq));
  return std::find(dos.set_names.begin(), dos.set_names.end(), key) != dos.set_names.end();
}

void dos_write_console(const char* s, size_t n) {
  if (machine_adapter().console_write(s, n)) return;
  for (size_t i = 0; i < n; ++i) bios_teletype(static_cast<uint8_t>(s[i]));
}

void dos_print(const char* s) { dos_write_console(s, std::strlen(s)); }

int dos_select_drive(int drive) {
  if (dosfs_drive_mapped(drive)) dos.drive = drive;
  return 26;
}

int dos_current_drive() { return dos.drive; }

int dos_host_root_drive() {
  for (int d = 0; d < 26; ++d)
    if (dosfs_drive_mapped(d) && dosfs_drive_root(d) == "/") return d;
  return -1;
}

std::string dos_full_path(const char* path) { return dosfs_normalise(path, dos.drive, dos.cur_dirs); }

int dos_host_path(const char* path, std::string* host, bool may_be_new) {
  const std::string full = dos_full_path(path);
  if (full.empty()) return kErrPathNotFound;
  return dosfs_dos_to_host(full, host, may_be_new);
}

int dos_truename(const char* path, std::string* out) {
  DosfsLookup look;
  std::string host;
  if (!path || dos_host_path(path, &host, true) != 0) return kErrPathNotFound;
  char real[PATH_MAX];
  if (realpath(host.c_str(), real)) {
    host = real;
  } else {
    const size_t slash = host.rfind('/');
    if (slash == std::string::npos || !realpath(slash == 0 ? "/" : host.substr(0, slash).c_str(), real))
      return kErrPathNotFound;
    const std::string dir = real;
    host = (dir == "/" ? "" : dir) + host.substr(slash);
  }
  const std::string dos = dosfs_host_to_dos(host);
  *out = dos.empty() ? dos_full_path(path) : dos;
  return 0;
}

int dos_chdir(const char* path) {
  DosfsLookup look;
  if (!path || !*path) return kErrPathNotFound;
  const std::string full = dos_full_path(path);
  if (full.empty()) return kErrPathNotFound;
  if (const int err = dos_drive_ready(full[0] - 'A')) return err == kErrInvalidDrive ? kErrPathNotFound : err;
  std::string host;
  const int err = dosfs_dos_to_host(full, &host);
  if (err == kErrInvalidDrive) return kErrPathNotFound;
  if (err || !dosfs_is_dir(host)) return kErrPathNotFound;
  // DOS keeps the path as the program spelt it after resolution; our
  // table gives every component its one DOS name.
  const std::string shown = dosfs_host_to_dos(host);
  const std::string& dos_form = shown.size() >= 3 && shown[0] == full[0] ? shown : full;
  if (dos_form.size() > 67) return kErrPathNotFound;
  dos.cur_dirs[full[0] - 'A'] = dos_form.substr(3);
  return 0;
}

int dos_getcwd(int drive, std::string* out) {
  const int d = drive == 0 ? dos.drive : drive - 1;
  if (!dosfs_drive_mapped(d)) return kErrInvalidDrive;
  *out = dos.cur_dirs[d];
  return 0;
}

}  // namespace tav
