// Saves through a private temporary file, as every program's saves go:
// nothing already standing beside the file (a link to another file of the
// user's) is written through, two saves at once do not share a temporary,
// and a file that failed to load never pushes the last good version out
// of .BAK.
#include "menu/shell/data_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <set>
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

// The two saves of the menu program, each with the file it writes and the
// temporary name that earlier releases used for it.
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

// Links planted where a save might write (the temporary name of earlier
// releases, the backup's name) are never written through, and a save
// leaves nothing of its own but the file and its backup.
TEST_F(SaveTest, APlantedLinkIsNeverWrittenThroughAndNothingIsLeftBehind) {
  const std::string victim = path("victim.txt");
  for (const Save& s : kSaves) {
    SCOPED_TRACE(s.what);
    for (const auto& e : std::filesystem::directory_iterator(dir)) std::filesystem::remove_all(e.path());
    put_file(victim, "the user's own file");
    chmod(victim.c_str(), 0644);
    run([&] { s.save(); });   // a first save, so that the file is a good one
    const std::string before = file_bytes(path(s.file));
    std::filesystem::create_symlink(victim, path(s.temp));
    int r = 0;
    run([&] { r = s.save(); });
    EXPECT_EQ(r, 1);
    EXPECT_EQ(file_bytes(victim), "the user's own file");
    EXPECT_EQ(fixture::file_mode(victim), 0644u);
    EXPECT_EQ(fixture::file_mode(path(s.file)), 0600u);
    EXPECT_EQ(file_bytes(path(s.bak)), before);
    EXPECT_EQ(fixture::listing(dir), (std::set<std::string>{s.file, s.bak, s.temp, "victim.txt"}));
  }
}

// Two copies of a program saving the same file at the same moment: each
// writes a temporary of its own, so both saves are whole, the later one
// is the file and the earlier one its backup.
TEST_F(SaveTest, TwoSavesAtOnceEachKeepTheirOwnWholeFile) {
  put_file(path("WORK.OPT"), "the file before");
  int first = -1, second = -1;
  run([&] {
    DataWriter a, b;
    ASSERT_EQ(writer_begin(&a, "C:\\WORK.OPT"), 0);
    writer_text(&a, "the first save", 80);
    ASSERT_EQ(writer_begin(&b, "C:\\WORK.OPT"), 0);
    EXPECT_STRNE(a.temp, b.temp);
    writer_text(&b, "the second save", 80);
    first = writer_commit(&a);
    second = writer_commit(&b);
  });
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 0);
  EXPECT_EQ(file_bytes(path("WORK.OPT")), "the second save");
  EXPECT_EQ(file_bytes(path("WORK.BAK")), "the first save");
  EXPECT_EQ(fixture::listing(dir), (std::set<std::string>{"WORK.BAK", "WORK.OPT"}));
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

TEST_F(SaveTest, ACopyComesOutWholeInOrderWithItsTimeAndNoBackup) {
  // Bytes, a block larger than the buffer and bytes again, as a copy
  // writes them; the time given is the file's even though the last bytes
  // leave the buffer only as the file is ended.
  put_file(path("PROG.DAT"), "the file before");
  std::string block(70000, '\0');
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>('a' + i % 26);
  const uint16_t time = 10 << 11 | 30 << 5, date = (2001 - 1980) << 9 | 9 << 5 | 9;
  int ended = -1, placed = -1;
  run([&] {
    DataWriter w;
    ASSERT_EQ(writer_begin(&w, "C:\\PROG.DAT"), 0);
    writer_text(&w, "<", 1);
    writer_put(&w, block.data(), block.size());
    writer_text(&w, ">", 1);
    writer_set_time(&w, time, date);
    ended = writer_end(&w);
    placed = writer_replace(&w, 0);
  });
  EXPECT_EQ(ended, 0);
  EXPECT_EQ(placed, 0);
  EXPECT_EQ(file_bytes(path("PROG.DAT")), "<" + block + ">");
  struct stat st;
  ASSERT_EQ(stat(path("PROG.DAT").c_str(), &st), 0);
  uint16_t t = 0, d = 0;
  dosfs_time_words(st.st_mtime, &t, &d);
  EXPECT_EQ(t, time);
  EXPECT_EQ(d, date);
  EXPECT_EQ(fixture::listing(dir), (std::set<std::string>{"PROG.DAT"}));
}

TEST_F(SaveTest, ANameLongerThanTheWriterHoldsIsRefusedNotCut) {
  // Cut, it would name another file, perhaps one that is there.
  const std::string name = "C:\\" + std::string(kDataNameSize, 'A');
  int begun = -1;
  run([&] {
    DataWriter w;
    begun = writer_begin(&w, name.c_str());
    if (begun == 0) writer_commit(&w);
  });
  EXPECT_EQ(begun, kErrPathNotFound);
  EXPECT_TRUE(fixture::listing(dir).empty());
}

}  // namespace
}  // namespace tav
