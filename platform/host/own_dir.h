// Where the menu program keeps its files: the one decision of its own
// directory, made before the machine starts. A copy that a user owns
// keeps them beside the program. The release installed for every user
// (its directory holds kSystemMarker) cannot: each user gets
// ${XDG_CONFIG_HOME:-~/.config}/tavello, made 0700 on the first start and
// filled from the administrator's menu set. TAVELLO_HOME names the
// directory outright. The program is then told only its own directory,
// with the release directory behind it for the files it merely reads
// (the help and About files).
#pragma once
#include <string>

namespace tav::host {

// The file `make install` and the package put beside the programs.
constexpr const char* kSystemMarker = ".tavello-system";
// What an own directory that is not the program's reads from the program's
// directory when it lacks them: the release's help and About files and the
// converter the menu program starts. Never a configuration or a menu.
constexpr const char* kReleaseFiles[] = {"TAVELLO5.HLP", "TAVELLO5.ABT", "CNFLIFT.EXE"};
// The administrator's menu set (the build's TAV_SYSCONFDIR, /etc/tavello),
// unless TAVELLO_SYSCONFDIR names another.
extern const char* const kSystemMenuDir;

// What the decision reads from the environment.
struct OwnDirEnv {
  const char* tavello_home = nullptr;     // TAVELLO_HOME
  const char* xdg_config_home = nullptr;  // XDG_CONFIG_HOME
  const char* home = nullptr;             // HOME
  const char* system_dir = nullptr;       // TAVELLO_SYSCONFDIR, else kSystemMenuDir
};
OwnDirEnv own_dir_env();

struct OwnDir {
  std::string dir;          // the program's own directory (host path)
  bool per_user = false;    // not the program's directory: the release directory stands behind it
  bool xdg = false;         // the per-user directory under the XDG config home
  std::string error;        // not empty: no directory may be used, and why
  std::string notice;       // not empty: the system menu set was passed over, and why
};

// The own directory of a program in program_dir. A directory that is to
// be the per-user one is made (0700, parents as XDG asks) when missing,
// and refused when it is a link or a directory another user could
// change. A new own directory without TAVELLO5.CNF gets the files of the
// system menu set (TAVELLO5.CNF, *.OPT), copied for the user alone;
// files already there are never replaced. A set that every user may
// change, or that neither the superuser nor the user owns, is not copied.
OwnDir own_directory(const std::string& program_dir, const OwnDirEnv& env);

}  // namespace tav::host
