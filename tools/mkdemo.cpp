// Lays out the menus of a demo directory with the menu program's own
// writers: the configuration and three menus whose items are programs this
// machine has. Programs that only print run through DIR/keywait, which it
// writes beside them. Usage: mkdemo DIR
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "menu/shell/config.h"
#include "menu/shell/menu_file.h"
#include "menu/shell/menu_state.h"
#include "menu/shell/settings_state.h"
#include "platform/dosfs.h"
#include "platform/platform.h"
#include "platform/sim/sim_machine.h"

namespace {

struct Candidate {
  const char* program;       // a host program
  const char* description;   // the item's description when this one is taken
};

struct Item {
  std::vector<Candidate> candidates;   // the first found is taken
  const char* parameters;
  bool prints = false;   // only prints: run through keywait, which waits for a key after it
};

// Every description and parameter line fits the item editor's fields (22
// and 40 characters), so an item can be edited without losing anything.
// An interactive program says in its description how it is left.
const std::vector<Item> kApplications = {
    {{{"/usr/bin/bash", "Shell, exit leaves"}, {"/bin/bash", "Shell, exit leaves"},
      {"/bin/sh", "Shell, exit leaves"}}, ""},
    {{{"/usr/bin/top", "Processes, q leaves"}}, ""},
    {{{"/usr/bin/nano", "Text editor, ^X leaves"}, {"/usr/bin/vim", "Text editor, :q leaves"},
      {"/usr/bin/vi", "Text editor, :q leaves"}}, ""},
    {{{"/usr/bin/ncal", "Calendar"}, {"/usr/bin/cal", "Calendar"}}, "", true},
    {{{"/bin/ls", "Files of the demo"}, {"/usr/bin/ls", "Files of the demo"}}, "-l", true},
};
const std::vector<Item> kGames = {
    {{{"/usr/games/fortune", "Fortune"}}, "", true},
    {{{"/usr/bin/bc", "Calculator, ^D leaves"}}, "-q"},
};
const std::vector<Item> kUtilities = {
    {{{"/bin/df", "Disk space"}, {"/usr/bin/df", "Disk space"}}, "-h", true},
    {{{"/usr/bin/free", "Memory"}}, "-h", true},
    {{{"/usr/bin/who", "Who is on"}}, "", true},
    {{{"/bin/date", "Date and time"}, {"/usr/bin/date", "Date and time"}}, "", true},
};

constexpr std::size_t kPathField = 60, kParametersField = 40, kDescriptionField = 22;

bool executable(const char* p) { return access(p, X_OK) == 0; }

const Candidate* first_found(const std::vector<Candidate>& candidates) {
  for (const Candidate& c : candidates)
    if (executable(c.program)) return &c;
  return nullptr;
}

// keywait PROGRAM [ARGUMENTS]: the demo's items of programs that only print
// run through it, so what they printed can be read before the menu comes
// back.
const char kKeywait[] =
    "#!/bin/sh\n"
    "# keywait PROGRAM [ARGUMENTS]: runs a program that only prints, then waits\n"
    "# for a key, so what it printed can be read before the menu comes back.\n"
    "\"$@\"\n"
    "status=$?\n"
    "printf '\\nPress any key...'\n"
    "if [ -t 0 ] && saved=$(stty -g 2>/dev/null); then\n"
    "  stty -icanon -echo min 1 time 0\n"
    "  dd bs=1 count=1 of=/dev/null 2>/dev/null\n"
    "  stty \"$saved\"\n"
    "else\n"
    "  read -r _\n"
    "fi\n"
    "echo\n"
    "exit $status\n";

// Writes DIR/keywait: a new file beside the menus, through a temporary, so
// no link or other file already there is written through. It is named
// bare in the items, so the menu finds it in its own directory (the
// current one when an item starts) wherever the demo lies. Empty when it
// could not be written: the programs then run without the wait.
std::string write_keywait(const std::string& demo_dir) {
  const std::string target = demo_dir + "/keywait", temp = demo_dir + "/.keywait.new";
  unlink(temp.c_str());
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0755);
  if (fd < 0) return "";
  const ssize_t want = static_cast<ssize_t>(sizeof kKeywait - 1);
  const bool written = write(fd, kKeywait, want) == want;
  if (close(fd) != 0 || !written || rename(temp.c_str(), target.c_str()) != 0) {
    unlink(temp.c_str());
    return "";
  }
  return "KEYWAIT.EXE";
}

// Fills the item table from the programs found and saves the menu.
void make_menu(const char* data_file, const std::vector<Item>& items, const std::string& keywait) {
  tav::clear_items();
  int n = 0;
  for (const Item& it : items) {
    const Candidate* found = first_found(it.candidates);
    if (!found) continue;
    std::string dos = tav::dosfs_host_to_dos(found->program), parameters = it.parameters;
    if (it.prints && !keywait.empty()) {
      std::string name = found->program;
      name = name.substr(name.rfind('/') + 1);
      parameters = name + (*it.parameters ? " " : "") + it.parameters;
      dos = keywait;
    }
    if (dos.empty() || dos.size() > kPathField || parameters.size() > kParametersField ||
        std::strlen(found->description) > kDescriptionField)
      continue;
    tav::MenuItem& m = tav::item_table[n++];
    std::snprintf(m.description, sizeof m.description, "%s", found->description);
    tav::pad_description(m.description);
    std::snprintf(m.path, sizeof m.path, "%s", dos.c_str());
    std::snprintf(m.parameters, sizeof m.parameters, "%s", parameters.c_str());
  }
  tav::last_item = static_cast<int16_t>(n - 1);
  if (n > 0) tav::save_menu(data_file);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mkdemo DIR\n");
    return 2;
  }
  char real[4096];
  if (!realpath(argv[1], real)) {
    std::perror(argv[1]);
    return 1;
  }
  tav::sim::SimMachine sim;
  sim.config.drives = {{'C', real}, {'Z', "/"}};
  sim.config.start_dir = "C:\\";
  int ok = 0;
  sim.run([&] {
    tav::settings_reset();
    tav::menu_state_reset();
    tav::set_default_config();
    tav::auto_save = 1;
    std::snprintf(tav::title_text, sizeof tav::title_text, "T A V E L L O   5.01");
    if (tav::save_config() != 1) return;
    const std::string keywait = write_keywait(real);
    make_menu("TAAPPS", kApplications, keywait);
    make_menu("TAGAME", kGames, keywait);
    make_menu("TAUTIL", kUtilities, keywait);
    ok = 1;
  });
  if (!ok) {
    std::fprintf(stderr, "mkdemo: could not write the demo menus into %s\n", real);
    return 1;
  }
  return 0;
}
