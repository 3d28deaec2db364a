// Saves through the private temporary file, as every program's saves go:
// whatever already stands at the temporary name (a link to another file
// of the user's, a dangling link, a hard link, a stale file) is never
// written through, and a file that failed to load never pushes the last
// good version out of .BAK.
#include "menu/shell/data_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "menu/shell/config.h"
#include "menu/shell/menu_file.h"
#include "menu/shell/menu_state.h"
#include "menu/shell/settings_state.h"
#include "tests/menu/shell/data_fixture.h"
#include "toolkit/toolkit.h"

namespace tav {
namespace {

using fixture::file_bytes;
using fixture::put_file;

using SaveTest = fixture::DriveCTest;

// The two saves of the menu program, each with the file it writes and its
// temporary.
struct Save {
  const char* what;
  const char* file;
  const char* temp;
  const char* bak;
  const char* bad;
  int (*save)();
};
int save_settings() {
  set_default_config();
  return save_config();
}
int save_work_menu() {
  clear_items();
  std::strcpy(item_table[0].description, "Editor");
  std::strcpy(item_table[0].path, "C:\\BIN\\EDIT.EXE");
  last_item = 0;
  return save_menu("WORK");
}
const Save kSaves[] = {
    {"configuration", "TAVELLO5.CNF", "TAVELLO5.$$$", "TAVELLO5.BAK", "TAVELLO5.BAD", save_settings},
    {"menu data file", "WORK.OPT", "WORK.$$$", "WORK.BAK", "WORK.BAD", save_work_menu},
};

bool is_link(const std::string& p) {
  struct stat st {};
  return lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

TEST_F(SaveTest, NothingAtTheTemporaryNameIsWrittenThrough) {
  const std::string victim = path("victim.txt");
  struct Case {
    const char* what;
    std::function<void(const std::string& temp)> plant;
    bool saved;   // a dangling link cannot be taken away through DOS: the save is refused
  };
  const Case cases[] = {
      {"a link to another file", [&](const std::string& t) { std::filesystem::create_symlink(victim, t); }, true},
      {"a hard link to another file", [&](const std::string& t) { std::filesystem::create_hard_link(victim, t); },
       true},
      {"a dangling link", [&](const std::string& t) { std::filesystem::create_symlink(path("made.txt"), t); },
       false},
      {"a stale temporary", [&](const std::string& t) { put_file(t, "half a save"); }, true},
  };
  for (const Save& s : kSaves) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(s.what) + ", " + c.what);
      for (const auto& e : std::filesystem::directory_iterator(dir)) std::filesystem::remove_all(e.path());
      put_file(victim, "the user's own file");
      chmod(victim.c_str(), 0644);
      run([&] { s.save(); });   // a first save, so that the file is a good one
      const std::string before = file_bytes(path(s.file));
      c.plant(path(s.temp));
      std::string screen;
      if (!c.saved) fixture::answer_box(sim, &screen);
      int r = 0;
      run([&] { r = s.save(); });
      EXPECT_EQ(file_bytes(victim), "the user's own file");
      EXPECT_EQ(fixture::file_mode(victim), 0644u);
      EXPECT_FALSE(fixture::has_file(path("made.txt")));
      EXPECT_FALSE(is_link(path(s.file)));
      if (c.saved) {
        EXPECT_EQ(r, 1);
        EXPECT_EQ(fixture::file_mode(path(s.file)), 0600u);
        EXPECT_EQ(file_bytes(path(s.bak)), before);
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path(s.temp))));
      } else {
        EXPECT_EQ(r, -1);
        EXPECT_TRUE(fixture::shows(screen, " Cannot open file.")) << screen;
        EXPECT_EQ(file_bytes(path(s.file)), before);
        EXPECT_TRUE(is_link(path(s.temp)));   // not ours to remove
      }
    }
  }
}

TEST_F(SaveTest, AFileThatFailedToLoadNeverBecomesTheBackup) {
  for (const Save& s : kSaves) {
    SCOPED_TRACE(s.what);
    for (const auto& e : std::filesystem::directory_iterator(dir)) std::filesystem::remove_all(e.path());
    // A good backup from an earlier save, and the file itself cut short
    // (a configuration of 60 bytes) or with a foreign magic.
    run([&] {
      s.save();
      s.save();
    });
    const std::string good = file_bytes(path(s.bak));
    ASSERT_FALSE(good.empty());
    const std::string broken =
        std::strcmp(s.file, "TAVELLO5.CNF") == 0 ? file_bytes(path(s.file)).substr(0, 60) : "TA39OPT junk\n";
    put_file(path(s.file), broken);
    std::string screen;
    fixture::answer_box(sim, &screen);
    int loaded = 0, saved = 0;
    run([&] {
      MenuEntry work{};
      std::strcpy(work.data_file, "WORK");
      loaded = std::strcmp(s.file, "TAVELLO5.CNF") == 0 ? load_config(s.file) : load_menu(&work);
      saved = s.save();
    });
    EXPECT_EQ(loaded, 0);
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(file_bytes(path(s.bak)), good);
    EXPECT_EQ(file_bytes(path(s.bad)), broken);
    EXPECT_EQ(fixture::file_mode(path(s.file)), 0600u);
    // The next save is an ordinary one again: the new file is good.
    const std::string saved_file = file_bytes(path(s.file));
    run([&] { s.save(); });
    EXPECT_EQ(file_bytes(path(s.bak)), saved_file);
    EXPECT_EQ(file_bytes(path(s.bad)), broken);
  }
}

}  // namespace
}  // namespace tav
