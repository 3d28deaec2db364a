// Lays out the menus of a demo directory with the menu program's own
// writers: the configuration and three menus whose items are programs this
// machine has. Usage: mkdemo DIR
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

struct Item {
  const char* description;
  std::vector<const char*> candidates;   // host programs, the first found is taken
  const char* parameters;
  bool prints = false;   // only prints: run through the shell, which waits for a key after it
};

const std::vector<Item> kApplications = {
    {"Shell", {"/usr/bin/bash", "/bin/bash", "/bin/sh"}, ""},
    {"Process viewer", {"/usr/bin/top"}, ""},
    {"Text editor", {"/usr/bin/nano", "/usr/bin/vim", "/usr/bin/vi"}, ""},
    {"Calendar", {"/usr/bin/ncal", "/usr/bin/cal"}, ""},
    {"Files here", {"/bin/ls", "/usr/bin/ls"}, "-l", true},
};
const std::vector<Item> kGames = {
    {"Fortune", {"/usr/games/fortune"}, ""},
    {"Calculator", {"/usr/bin/bc"}, "-q"},
};
const std::vector<Item> kUtilities = {
    {"Disk space", {"/bin/df", "/usr/bin/df"}, "-h", true},
    {"Memory", {"/usr/bin/free"}, "-h", true},
    {"Who is on", {"/usr/bin/who"}, "", true},
    {"Date and time", {"/bin/date", "/usr/bin/date"}, "", true},
};

bool executable(const char* p) { return access(p, X_OK) == 0; }

const char* first_found(const std::vector<const char*>& candidates) {
  for (const char* c : candidates)
    if (executable(c)) return c;
  return nullptr;
}

// An item for a program that only prints, as one writes it on Linux: the
// shell runs it and then waits for a key, so the output can be read before
// the menu comes back. bash reads one key; a plain sh waits for Enter.
bool shell_item(const char* program, const char* parameters, std::string* path, std::string* line) {
  const char* bash = first_found({"/usr/bin/bash", "/bin/bash"});
  const char* shell = bash ? bash : first_found({"/bin/sh", "/usr/bin/sh"});
  if (!shell) return false;
  std::string name = program;
  name = name.substr(name.rfind('/') + 1);
  std::string command = name + (*parameters ? " " : "") + parameters;
  command += bash ? "; read -rsn1 -p 'Press any key...'" : "; printf 'Press Enter...'; read k";
  *line = "-c \"" + command + "\"";
  *path = tav::dosfs_host_to_dos(shell);
  return line->size() <= 60;
}

// Fills the item table from the programs found and saves the menu.
void make_menu(const char* data_file, const std::vector<Item>& items) {
  tav::clear_items();
  int n = 0;
  for (const Item& it : items) {
    const char* found = first_found(it.candidates);
    if (!found) continue;
    std::string dos = tav::dosfs_host_to_dos(found), parameters = it.parameters;
    if (it.prints && !shell_item(found, it.parameters, &dos, &parameters)) {
      dos = tav::dosfs_host_to_dos(found);
      parameters = it.parameters;
    }
    if (dos.empty() || dos.size() > 60) continue;
    tav::MenuItem& m = tav::item_table[n++];
    std::snprintf(m.description, sizeof m.description, "%s", it.description);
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
    make_menu("TAAPPS", kApplications);
    make_menu("TAGAME", kGames);
    make_menu("TAUTIL", kUtilities);
    ok = 1;
  });
  if (!ok) {
    std::fprintf(stderr, "mkdemo: could not write the demo menus into %s\n", real);
    return 1;
  }
  return 0;
}
