// The host side of starting a program: where the drives are, what the
// DOS environment holds, which display the terminal stands for.
#include "platform/host/host_run.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/dosfs.h"
#include "platform/host/host_adapter.h"

extern char** environ;

namespace tav::host {

namespace {

std::string env_or(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v && *v ? v : fallback;
}

std::string dos_form(const std::string& host_path) { return dosfs_host_to_dos(host_path); }

std::string user_temp_dir() {
  for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
    const char* v = std::getenv(name);
    if (v && *v && access(v, W_OK) == 0) return v;
  }
  return "/tmp";
}

std::string self_path(const char* argv0) {
  char buf[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n > 0) return std::string(buf, static_cast<size_t>(n));
  char* real = argv0 ? realpath(argv0, nullptr) : nullptr;
  std::string out = real ? real : "";
  std::free(real);
  return out;
}

}  // namespace

std::vector<DriveMapping> drive_map(const char* home, const char* tavello_drives) {
  std::vector<DriveMapping> drives;
  auto set = [&drives](char letter, std::string dir) {
    for (auto& d : drives)
      if (d.letter == letter) {
        d.host_dir = std::move(dir);
        return;
      }
    drives.push_back({letter, std::move(dir)});
  };
  set('C', home && *home ? home : "/");
  set('Z', "/");
  std::string spec = tavello_drives ? tavello_drives : "";
  size_t pos = 0;
  while (pos < spec.size()) {
    size_t end = spec.find(';', pos);
    if (end == std::string::npos) end = spec.size();
    const std::string item = spec.substr(pos, end - pos);
    pos = end + 1;
    if (item.size() < 3 || item[1] != '=' || item[2] != '/') continue;
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(item[0])));
    if (letter < 'A' || letter > 'Z') continue;
    set(letter, item.substr(2));
  }
  return drives;
}

std::vector<std::string> dos_environment_from(const std::vector<std::string>& host_env) {
  std::vector<std::string> out;
  bool have_comspec = false;
  const std::string temp = dos_form(user_temp_dir());
  for (const std::string& e : host_env) {
    const size_t eq = e.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    const std::string name = e.substr(0, eq), value = e.substr(eq + 1);
    if (name == "PATH") {
      std::string dos;
      size_t pos = 0;
      while (pos <= value.size()) {
        size_t end = value.find(':', pos);
        if (end == std::string::npos) end = value.size();
        const std::string dir = value.substr(pos, end - pos);
        pos = end + 1;
        if (dir.empty() || dir[0] != '/') continue;
        const std::string d = dos_form(dir);
        if (d.empty()) continue;
        if (!dos.empty()) dos += ";";
        dos += d;
      }
      out.push_back("PATH=" + dos);
    } else if (name == "TMP" || name == "TEMP") {
      continue;   // both come from the user's own temporary directory below
    } else {
      if (name == "COMSPEC") have_comspec = true;
      out.push_back(e);
    }
  }
  if (!temp.empty()) {
    const std::string t = temp.back() == '\\' ? temp : temp + "\\";
    out.push_back("TMP=" + t);
    out.push_back("TEMP=" + t);
  }
  if (!have_comspec) {
    const std::string shell = dos_form(env_or("SHELL", "/bin/sh"));
    if (!shell.empty()) out.push_back("COMSPEC=" + shell);
  }
  return out;
}

int run_program(ProgramEntry entry, int argc, char** argv) {
  HostAdapter adapter;
  MachineConfig cfg;
  cfg.drives = drive_map(std::getenv("HOME"), std::getenv("TAVELLO_DRIVES"));
  cfg.video = adapter.monochrome() ? VideoHardware::Mda : VideoHardware::Vga;
  cfg.mouse = env_or("TAVELLO_MOUSE", "1") != "0";
  // The name tables need the drives before any path is put in DOS form.
  dosfs_reset(cfg.drives);
  std::vector<std::string> host_env;
  for (char** e = environ; e && *e; ++e) host_env.emplace_back(*e);
  cfg.environment = dos_environment_from(host_env);
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof cwd)) cfg.start_dir = dos_form(cwd);
  std::vector<std::string> args;
  args.push_back(dos_form(self_path(argc > 0 ? argv[0] : nullptr)));
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  const RunResult r = machine_run(adapter, cfg, entry, args);
  return r.exit_code;
}

}  // namespace tav::host
