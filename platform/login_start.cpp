// The login profile block that starts a program at each interactive login.
#include "platform/login_start.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "platform/dos.h"
#include "platform/dosfs.h"

namespace tav {

const char* const kLoginBlockBegin = "# >>> TAVELLO5 start at login >>>";
const char* const kLoginBlockEnd = "# <<< TAVELLO5 start at login <<<";

namespace {

bool is_file(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string home_dir() {
  const char* home = dos_getenv("HOME");
  if (home && home[0] == '/') return home;
  return dosfs_drive_mapped(2) ? dosfs_drive_root(2) : std::string("/");
}

// A host path as one word for a POSIX shell.
std::string shell_quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string block_for(const std::string& program) {
  const std::string p = shell_quote(program);
  return std::string(kLoginBlockBegin) +
         "\n"
         "# Added by the TAVELLO installer: starts the menu program on an interactive\n"
         "# login at a terminal, never in the menu's own DOS prompt, never for scp or\n"
         "# ssh with a command. Delete this block to stop it.\n"
         "if [ -z \"${TAVELLO5+set}\" ] && [ -t 0 ] && [ -t 1 ]; then\n"
         "  case $- in\n"
         "    *i*) if [ -x " + p + " ]; then " + p + "; fi ;;\n"
         "  esac\n"
         "fi\n" +
         kLoginBlockEnd + "\n";
}

// The profile's text, when it is a regular file or not there at all.
// Opened without waiting, so a FIFO in its place (which would wait for a
// writer) is only found out, and never by a link swapped in meanwhile.
bool read_all(const std::string& path, std::string* out, mode_t* mode) {
  out->clear();
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY);
  if (fd < 0) return errno == ENOENT;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return false;
  }
  *mode = st.st_mode & 07777;
  char buf[8192];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
    if (n > 0) out->append(buf, static_cast<size_t>(n));
  close(fd);
  return n == 0;
}

// Where a whole line (with its line end) begins in text, from `from` on.
size_t find_line(const std::string& text, const std::string& line, size_t from = 0) {
  for (size_t at = text.find(line, from); at != std::string::npos; at = text.find(line, at + 1))
    if (at == 0 || text[at - 1] == '\n') return at;
  return std::string::npos;
}

// The text with the block in place of an earlier one, or after the rest.
// The earlier block ends at the first closing line after an opening one
// and begins at the last opening line before that: a marker line left
// behind by a hand edit is kept, and so is everything around it.
std::string with_block(const std::string& text, const std::string& block) {
  const std::string begin = std::string(kLoginBlockBegin) + "\n";
  const std::string end = std::string(kLoginBlockEnd) + "\n";
  size_t b = find_line(text, begin);
  const size_t e = b == std::string::npos ? b : find_line(text, end, b);
  if (e != std::string::npos) {
    for (size_t at = b; at < e; at = find_line(text, begin, at + 1)) b = at;
    return text.substr(0, b) + block + text.substr(e + end.size());
  }
  // Straight after the rest, so that deleting the block gives back the
  // profile as it was.
  std::string out = text;
  if (!out.empty() && out.back() != '\n') out += '\n';
  return out + block;
}

// Writes text beside path and renames it into place.
bool replace_file(const std::string& path, const std::string& text, mode_t mode) {
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string tmp = dosfs_join(dir, ".tavello-profile." + std::to_string(getpid()) + "." + std::to_string(attempt));
    const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return false;
    size_t done = 0;
    bool ok = true;
    while (ok && done < text.size()) {
      const ssize_t n = write(fd, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) ok = false;
      else done += static_cast<size_t>(n);
    }
    ok = ok && fchmod(fd, mode) == 0 && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (ok && rename(tmp.c_str(), path.c_str()) == 0) return true;
    unlink(tmp.c_str());
    return false;
  }
  return false;
}

}  // namespace

std::string login_profile_path() {
  const std::string home = home_dir();
  const char* shell = dos_getenv("SHELL");
  std::string name = shell ? shell : "";
  if (const size_t slash = name.rfind('/'); slash != std::string::npos) name = name.substr(slash + 1);
  if (name == "zsh") return dosfs_join(home, ".zprofile");
  if (name == "bash")
    for (const char* p : {".bash_profile", ".bash_login"})
      if (is_file(dosfs_join(home, p))) return dosfs_join(home, p);
  return dosfs_join(home, ".profile");
}

int dos_start_at_login(const char* program) {
  std::string host;
  if (!program || dos_host_path(program, &host) != 0 || !is_file(host)) return kErrFileNotFound;
  std::string path = login_profile_path();
  // A profile kept elsewhere through a link (a dotfiles checkout) is
  // changed there, and the link stays.
  char real[PATH_MAX];
  struct stat st;
  if (realpath(path.c_str(), real)) {
    path = real;
  } else if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    // A link to nothing (a checkout not there): the link is the user's,
    // and a profile of ours in its place would lose it.
    return kErrAccessDenied;
  }
  // Only a profile that is a regular file is ever replaced: a device, a
  // FIFO, a socket or a directory in its place (a profile linked to
  // /dev/null to have none) is the user's choice, and a file of ours
  // there would put our lines where no one wants them.
  if (lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return kErrAccessDenied;
  std::string text;
  mode_t mode = 0644;
  if (!read_all(path, &text, &mode)) return kErrAccessDenied;
  const std::string changed = with_block(text, block_for(host));
  if (changed == text) return 0;
  return replace_file(path, changed, mode) ? 0 : kErrAccessDenied;
}

}  // namespace tav
