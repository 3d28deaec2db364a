// The host side of starting a program: where the drives are, what the
// DOS environment holds, which display the terminal stands for.
#include "platform/host/host_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <csignal>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/dos.h"
#include "platform/dos_file.h"
#include "platform/dos_memory.h"
#include "platform/dosfs.h"
#include "platform/exec.h"
#include "platform/host/cp437.h"
#include "platform/host/host_adapter.h"
#include "platform/host/own_dir.h"

extern char** environ;

namespace tav::host {

namespace {

std::string env_or(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v && *v ? v : fallback;
}

// The absolute directories of a colon-separated list such as PATH, empty
// and relative entries left out.
std::vector<std::string> absolute_dirs(const std::string& list) {
  std::vector<std::string> dirs;
  for (size_t pos = 0; pos <= list.size();) {
    size_t end = list.find(':', pos);
    if (end == std::string::npos) end = list.size();
    if (end > pos && list[pos] == '/') dirs.push_back(list.substr(pos, end - pos));
    pos = end + 1;
  }
  return dirs;
}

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

bool own_drive(std::vector<DriveMapping>* drives, const std::string& program_dir, bool always) {
  dosfs_reset(*drives);
  if (program_dir.empty() || program_dir[0] != '/') return false;
  const std::string dos = dosfs_host_to_dos(program_dir);
  if (!always && !dos.empty() && dos.size() - 2 <= kOwnDirMax) return false;
  // The first letter no drive has, from D: on (A: and B: are floppies).
  for (char letter = 'D'; letter <= 'Z'; ++letter) {
    const bool taken = std::any_of(drives->begin(), drives->end(), [letter](const DriveMapping& d) {
      return std::toupper(static_cast<unsigned char>(d.letter)) == letter;
    });
    if (taken) continue;
    drives->push_back({letter, program_dir});
    dosfs_reset(*drives);
    return true;
  }
  return false;
}

std::vector<std::string> dos_environment_from(const std::vector<std::string>& host_env,
                                              std::vector<HostForm>* forms) {
  auto host_value = [&host_env](const std::string& name, bool* had) {
    for (const std::string& e : host_env)
      if (e.size() > name.size() && e[name.size()] == '=' && e.compare(0, name.size(), name) == 0) {
        *had = true;
        return e.substr(name.size() + 1);
      }
    *had = false;
    return std::string();
  };
  // Every host path the environment needs in DOS form, named in one go.
  bool have_path = false;
  const std::string path = host_value("PATH", &have_path);
  std::vector<std::string> hosts{user_temp_dir(), env_or("SHELL", "/bin/sh")};
  if (have_path)
    for (const std::string& dir : absolute_dirs(path)) hosts.push_back(dir);
  const std::vector<std::string> dos_forms = dosfs_host_to_dos_all(hosts);
  const std::string& temp = dos_forms[0];
  const std::string& shell = dos_forms[1];
  std::string dos_path;
  for (size_t i = 2; i < dos_forms.size(); ++i) {
    if (dos_forms[i].empty()) continue;
    if (!dos_path.empty()) dos_path += ";";
    dos_path += dos_forms[i];
  }

  std::vector<std::string> out;
  bool have_comspec = false;
  auto made = [&](const std::string& name, const std::string& dos_value) {
    if (!forms) return;
    HostForm f{name, dos_value, false, ""};
    f.host_value = host_value(name, &f.host_had);
    forms->push_back(std::move(f));
  };
  for (const std::string& e : host_env) {
    const size_t eq = e.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    const std::string name = e.substr(0, eq);
    if (name == "PATH") {
      out.push_back("PATH=" + dos_path);
      made("PATH", dos_path);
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
    made("TMP", t);
    made("TEMP", t);
  }
  if (!have_comspec && !shell.empty()) {
    out.push_back("COMSPEC=" + shell);
    made("COMSPEC", shell);
  }
  // A variable that would not leave DOS's environment within its 32 KB
  // (a long PATH, a big value of the host's) stays out of it, so the rest
  // still fits; TMP, TEMP and a COMSPEC of ours always have their room,
  // and of the rest the longest stay out. A Linux child gets what was left
  // out as the host had it.
  auto ours = [have_comspec](const std::string& e) {
    return e.rfind("TMP=", 0) == 0 || e.rfind("TEMP=", 0) == 0 || (!have_comspec && e.rfind("COMSPEC=", 0) == 0);
  };
  const std::vector<char> keep = dos_env_fitting(out, kEnvMaxBytes - kEnvTrailerMax, ours);
  std::vector<std::string> fits;
  for (size_t i = 0; i < out.size(); ++i) {
    const std::string& e = out[i];
    if (keep[i]) {
      fits.push_back(e);
      continue;
    }
    if (!forms) continue;
    const std::string name = e.substr(0, e.find('='));
    const auto f = std::find_if(forms->begin(), forms->end(), [&name](const HostForm& x) { return x.name == name; });
    if (f != forms->end()) {
      f->left_out = true;
    } else {
      HostForm left{name, "", false, "", true};
      left.host_value = host_value(name, &left.host_had);
      forms->push_back(std::move(left));
    }
  }
  return fits;
}

std::vector<std::string> host_environment_from(const std::vector<std::string>& dos_env,
                                               const std::vector<HostForm>& forms) {
  std::vector<std::string> out;
  for (const std::string& e : dos_env) {
    const size_t eq = e.find('=');
    const HostForm* form = nullptr;
    if (eq != std::string::npos)
      for (const HostForm& f : forms)
        if (e.compare(0, eq, f.name) == 0 && eq == f.name.size()) form = &f;
    if (form && !form->left_out && e.compare(eq + 1, std::string::npos, form->dos_value) == 0) {
      if (form->host_had) out.push_back(form->name + "=" + form->host_value);
      continue;
    }
    out.push_back(e);
  }
  for (const HostForm& f : forms) {
    if (!f.left_out || !f.host_had) continue;
    const bool set_by_program = std::any_of(out.begin(), out.end(), [&f](const std::string& e) {
      return e.size() > f.name.size() && e[f.name.size()] == '=' && e.compare(0, f.name.size(), f.name) == 0;
    });
    if (!set_by_program) out.push_back(f.name + "=" + f.host_value);
  }
  return out;
}

namespace {

std::string shell_quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// The host path of a word that names a DOS file: one that is there, or
// any path written the DOS way (a drive or a backslash), there or not, so
// the shell says what is missing under its host name.
bool names_dos_file(const std::string& word, std::string* host) {
  if (word.empty() || word[0] == '/' || word.find_first_of("'\"$`*?") != std::string::npos) return false;
  struct stat st;
  if (dos_host_path(word.c_str(), host) == 0 && stat(host->c_str(), &st) == 0 && S_ISREG(st.st_mode)) return true;
  // A program of the release directory behind a per-user own directory
  // (CNFLIFT.EXE), as DOS's APPEND /X finds it.
  if (dos_append_find(word.c_str(), host) == 0) return true;
  const bool dos_form = word.find('\\') != std::string::npos ||
                        (word.size() >= 2 && word[1] == ':' && std::isalpha(static_cast<unsigned char>(word[0])));
  return dos_form && dos_host_path(word.c_str(), host, true) == 0;
}

bool plain_batch_file(const std::string& dos_word, const std::string& host) {
  const size_t n = dos_word.size();
  if (n < 4 || dos_word[n - 4] != '.') return false;
  std::string ext = dos_word.substr(n - 3);
  for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct stat st;
  return ext == "BAT" && stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(host.c_str(), X_OK) != 0;
}

}  // namespace

int probe_program(const std::string& host_path, bool* sh_script) {
  *sh_script = false;
  if (access(host_path.c_str(), X_OK) != 0) return kErrAccessDenied;
  const int fd = ::open(host_path.c_str(), O_RDONLY | O_CLOEXEC);
  // A program one may run but not read (mode 0111): the kernel starts a
  // binary all the same, and says itself when a script cannot be read.
  if (fd < 0) return errno == EACCES ? 0 : kErrAccessDenied;
  char head[256] = {};
  const ssize_t n = ::read(fd, head, sizeof head);
  ::close(fd);
  if (n < 0) return kErrAccessDenied;
  const bool elf = n >= 4 && std::memcmp(head, "\x7f" "ELF", 4) == 0;
  const bool script = n >= 2 && head[0] == '#' && head[1] == '!';
  // Text without a #! line is a script for /bin/sh, as every shell and
  // execvp take it; anything else (a DOS program among them) is no
  // program here.
  const bool text = std::memchr(head, '\0', static_cast<size_t>(n)) == nullptr;
  if (!elf && !script && !text) return kErrBadFormat;
  *sh_script = !elf && !script;
  return 0;
}

std::string child_working_dir(const std::string& dir, const char* host_path, const char* home) {
  struct stat here;
  if (!home || !*home || !host_path || stat(dir.c_str(), &here) != 0) return dir;
  for (const std::string& p : absolute_dirs(host_path)) {
    struct stat st;
    if (stat(p.c_str(), &st) == 0 && st.st_dev == here.st_dev && st.st_ino == here.st_ino) {
      struct stat h;
      return stat(home, &h) == 0 && S_ISDIR(h.st_mode) ? home : dir;
    }
  }
  return dir;
}

std::string host_text(const std::string& dos, const char32_t* eight_bit) {
  std::string out;
  for (const char ch : dos) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x80) {
      out += ch;
      continue;
    }
    const char32_t cp = kCp437ToUnicode[b];
    if (!eight_bit) {
      append_utf8(out, cp);
      continue;
    }
    const int byte = eight_bit_byte(eight_bit, cp);
    out += byte < 0 ? '?' : static_cast<char>(byte);
  }
  return out;
}

std::vector<std::string> host_command_line(const std::string& host_program, const std::string& tail,
                                           bool interpreter) {
  std::vector<std::string> argv{host_program};
  std::string t = tail.substr(0, tail.find('\r'));
  if (interpreter) {
    const size_t start = t.find_first_not_of(" \t");
    if (start == std::string::npos) return argv;
    if (t[start] == '/' && start + 1 < t.size() && (t[start + 1] == 'c' || t[start + 1] == 'C')) {
      std::string rest = t.substr(start + 2);
      rest.erase(0, rest.find_first_not_of(" \t") == std::string::npos ? rest.size() : rest.find_first_not_of(" \t"));
      const size_t end = rest.find_first_of(" \t");
      const std::string first = rest.substr(0, end);
      std::string host;
      if (names_dos_file(first, &host)) {
        // A batch file is a plain file (DOS knows no execute bit): the
        // interpreter reads it itself. One with execute bits runs as the
        // program it is, by its own #! line.
        const std::string as = plain_batch_file(first, host) ? shell_quoted(host_program) + " " : "";
        rest = as + shell_quoted(host) + (end == std::string::npos ? "" : rest.substr(end));
      }
      // A shell takes an argument that starts with a dash for its options,
      // even after -c; a blank in front keeps it the command.
      if (!rest.empty() && rest[0] == '-') rest.insert(0, " ");
      argv.push_back("-c");
      argv.push_back(rest);
      return argv;
    }
  }
  for (std::string& a : dos_split_tail(t)) argv.push_back(std::move(a));
  return argv;
}

namespace {

// The text of a DOS prompt: $P the working directory as pwd gives it, $G >,
// $L <, $B |, $Q =, $$ $ (dollar for a shell), $_ a new line, $E escape,
// $N the drive C, $H backspace; the clock, date and version give nothing.
// percent: what a % of the text becomes.
std::string prompt_text(const std::string& prompt, const std::string& pwd, const char* dollar,
                        const char* percent = "%") {
  std::string out;
  for (size_t i = 0; i < prompt.size(); ++i) {
    if (prompt[i] == '%') {
      out += percent;
      continue;
    }
    if (prompt[i] != '$' || i + 1 == prompt.size()) {
      out += prompt[i];
      continue;
    }
    switch (std::toupper(static_cast<unsigned char>(prompt[++i]))) {
      case 'P': out += pwd; break;
      case 'G': out += '>'; break;
      case 'L': out += '<'; break;
      case 'B': out += '|'; break;
      case 'Q': out += '='; break;
      case '$': out += dollar; break;
      case '_': out += '\n'; break;
      case 'E': out += '\x1b'; break;
      case 'N': out += 'C'; break;
      case 'H': out += '\b'; break;
      default: break;   // $T $D $V: nothing a shell prompt keeps current
    }
  }
  return out;
}

}  // namespace

PromptStyle prompt_style(const std::string& shell_path) {
  const std::string name = shell_path.substr(shell_path.rfind('/') + 1);
  return name.compare(0, 3, "zsh") == 0 ? PromptStyle::Zsh : PromptStyle::Posix;
}

std::string ps1_from_prompt(const std::string& prompt, PromptStyle style) {
  if (style == PromptStyle::Zsh) return prompt_text(prompt, "%/", "$", "%%") + " ";
  return prompt_text(prompt, "${PWD}", "\\$") + " ";
}

PromptParts split_prompt(const std::string& prompt, const std::string& cwd, PromptStyle style) {
  PromptParts parts;
  const size_t cut = prompt.find("$_");
  if (cut == std::string::npos) {
    parts.ps1 = ps1_from_prompt(prompt, style);
    return parts;
  }
  parts.banner = prompt_text(prompt.substr(0, cut), cwd, "$") + "\r\n";
  if (cut + 2 < prompt.size()) parts.ps1 = ps1_from_prompt(prompt.substr(cut + 2), style);
  return parts;
}

namespace {

// After a hangup, or SIGTERM or SIGHUP while a started program ran, the
// process ends by that signal as it would have at once, now that the
// terminal is back and the swap space freed.
int end_by(int sig) {
  struct sigaction now {};
  sigaction(sig, nullptr, &now);
  if (now.sa_handler != SIG_IGN) {
    signal(sig, SIG_DFL);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, sig);
    sigprocmask(SIG_UNBLOCK, &one, nullptr);
    raise(sig);
  }
  return 128 + sig;   // ignored, as under nohup
}

}  // namespace

int run_program(ProgramEntry entry, int argc, char** argv, bool keeps_own_files) {
  int sig = 0;
  RunResult r;
  const std::string self = self_path(argc > 0 ? argv[0] : nullptr);
  const std::string program_dir = self.substr(0, std::max<size_t>(self.rfind('/'), 1));
  OwnDir own;
  own.dir = program_dir;
  if (keeps_own_files) {
    own = own_directory(program_dir, own_dir_env());
    const std::string name = self.substr(self.rfind('/') + 1);
    if (!own.notice.empty()) std::fprintf(stderr, "%s: %s\n", name.c_str(), own.notice.c_str());
    if (!own.error.empty()) {
      std::fprintf(stderr, "%s: %s\n", name.c_str(), own.error.c_str());
      return 1;
    }
  }
  {
    HostAdapter adapter;
    if (const std::string why = adapter.refusal(); !why.empty()) {
      // Said before anything runs: the terminal is left as it was, with
      // nothing sent to it.
      const std::string self = argc > 0 && argv[0] ? argv[0] : "tavello";
      const std::string line = self.substr(self.rfind('/') + 1) + ": " + why + "\n";
      const ssize_t ignored = ::write(2, line.data(), line.size());
      (void)ignored;
      return 1;
    }
    MachineConfig cfg;
    cfg.drives = drive_map(std::getenv("HOME"), std::getenv("TAVELLO_DRIVES"));
    cfg.video = adapter.monochrome() ? VideoHardware::Mda : VideoHardware::Vga;
    cfg.mouse = env_or("TAVELLO_MOUSE", "1") != "0";
    cfg.mouse_pointer_fixed = true;
    std::vector<std::string> args;
    {
      // Every host path of the start-up is named in one look at the host.
      DosfsLookup look;
      // The drives, the program's own among them, before any path is put in
      // DOS form.
      own_drive(&cfg.drives, own.dir, own.xdg);
      if (own.per_user) {
        cfg.append_dirs.push_back(program_dir);
        cfg.append_names.assign(std::begin(kReleaseFiles), std::end(kReleaseFiles));
      }
      std::vector<std::string> host_env;
      for (char** e = environ; e && *e; ++e) host_env.emplace_back(*e);
      std::vector<HostForm> forms;
      cfg.environment = dos_environment_from(host_env, &forms);
      adapter.set_host_forms(std::move(forms));
      char cwd[PATH_MAX];
      const bool have_cwd = getcwd(cwd, sizeof cwd) != nullptr;
      const std::vector<std::string> here = dosfs_host_to_dos_all({have_cwd ? cwd : "/", self, own.dir});
      if (have_cwd) cfg.start_dir = here[0];
      // Argument 0 names the program in its own directory, which is all a
      // program learns of where its files are.
      if (own.per_user) {
        const std::string& dir = here[2];
        args.push_back((dir.size() == 3 ? dir : dir + "\\") + here[1].substr(here[1].rfind('\\') + 1));
      } else {
        args.push_back(here[1]);
      }
    }
    for (auto [name, kb] : {std::pair{"TAVELLO_XMS_KB", &cfg.xms_kb}, std::pair{"TAVELLO_EMS_KB", &cfg.ems_kb}})
      if (const char* v = std::getenv(name); v && *v) *kb = static_cast<uint32_t>(std::strtoul(v, nullptr, 10));
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    r = machine_run(adapter, cfg, entry, args);
    sig = adapter.end_signal();
  }
  if (sig) return end_by(sig);
  return r.exit_code;
}

}  // namespace tav::host
