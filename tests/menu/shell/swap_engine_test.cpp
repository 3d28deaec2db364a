// The swap engine on the test machine: the menu program's blocks out and
// back byte for byte while a program that scribbles over every free
// paragraph runs, the stub it leaves, the stream format of each method,
// the codes for a chain that changed and a write that failed, and the ends
// of a menu program whose image cannot come back.
#include "menu/shell/swap_engine.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/dos_memory.h"
#include "platform/far_heap.h"
#include "platform/platform.h"
#include "platform/sim/sim_machine.h"
#include "toolkit/screen.h"
#include "toolkit/toolkit.h"
#include "toolkit/window.h"

namespace tav {
namespace {

constexpr char kSwapName[] = "C:\\TMP\\TAVELLO5.SWP";
constexpr char kKid[] = "C:\\KID.EXE";
const ColorSet kColors = {0x1F, 0x1E, 0x1A, 0x70, 0x1C, 0x30, 0x3F};

uint16_t w16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// A block of the chain with its header and contents.
struct Block {
  McbInfo mcb;
  std::vector<uint8_t> bytes;   // from the MCB on
  bool operator==(const Block&) const = default;
};

std::vector<McbInfo> chain() {
  std::vector<McbInfo> v;
  EXPECT_EQ(dos_walk_mcbs(&v), 0);
  return v;
}

std::vector<Block> owned_blocks(uint16_t psp) {
  std::vector<Block> out;
  for (const McbInfo& m : chain()) {
    if (m.owner != psp) continue;
    const uint8_t* p = far_ptr(m.seg, 0);
    out.push_back({m, std::vector<uint8_t>(p, p + (m.size + 1u) * 16)});
  }
  return out;
}

// The first difference, or "" - whole images make unreadable messages.
// With jft_of set, that PSP's handle table is left out: a swap file
// opened after the snapshot is closed again.
std::string difference(const std::vector<Block>& want, const std::vector<Block>& got, uint16_t jft_of = 0) {
  if (want.size() != got.size())
    return "block count " + std::to_string(want.size()) + " -> " + std::to_string(got.size());
  for (size_t i = 0; i < want.size(); ++i) {
    if (!(want[i].mcb == got[i].mcb)) return "header of block " + std::to_string(i);
    const bool skip = jft_of && want[i].mcb.seg == jft_of - 1;
    for (size_t b = 0; b < want[i].bytes.size(); ++b)
      if (want[i].bytes[b] != got[i].bytes[b] && !(skip && b >= 16 + 0x18 && b < 16 + 0x2C))
        return "block at " + std::to_string(want[i].mcb.seg) + ", byte " + std::to_string(b);
  }
  return "";
}

// The stream the engine must write for these blocks: the program block
// after the stub, then each further block behind its descriptor.
std::vector<uint8_t> expected_stream(const std::vector<Block>& blocks, uint16_t psp, uint16_t kept_env_mcb) {
  std::vector<uint8_t> s;
  std::vector<const Block*> further;
  for (const Block& b : blocks) {
    if (b.mcb.seg == psp - 1) s.insert(s.end(), b.bytes.begin() + 0x570, b.bytes.end());
    else if (b.mcb.seg != kept_env_mcb) further.push_back(&b);
  }
  for (size_t i = 0; i < further.size(); ++i) {
    const McbInfo& m = further[i]->mcb;
    const uint16_t d[8] = {m.seg, m.size, 0, static_cast<uint16_t>(m.size + 1),
                           static_cast<uint16_t>(further.size() - 1 - i), 0, 0, 0};
    for (uint16_t w : d) {
      s.push_back(static_cast<uint8_t>(w));
      s.push_back(static_cast<uint8_t>(w >> 8));
    }
    s.insert(s.end(), further[i]->bytes.begin(), further[i]->bytes.end());
  }
  return s;
}

const SwapParams& params_of(uint16_t psp) { return *reinterpret_cast<const SwapParams*>(far_ptr(psp, stub::kParams)); }

// What the swap space holds, read by a child through the drivers (its
// own 1 KB image as the buffer) or from the host file.
std::vector<uint8_t> read_swap_space(uint16_t menu_psp, uint16_t child_psp, size_t bytes, const std::string& host) {
  const SwapParams& p = params_of(menu_psp);
  const uint16_t h = w16(p.handle);
  std::vector<uint8_t> out;
  if (p.method == kSwapXms) {
    auto* move = reinterpret_cast<XmsMove*>(far_ptr(child_psp, 0x80));
    const auto buf = static_cast<uint16_t>(child_psp + kPspParagraphs);
    while (out.size() < bytes) {
      const auto n = static_cast<uint32_t>(std::min<size_t>(512, bytes - out.size()));
      xms_move_set(move, n, h, static_cast<uint32_t>(out.size()), 0, xms_real_address(buf, 0));
      EXPECT_EQ(xms_move({child_psp, 0x80}), 0);
      out.insert(out.end(), far_ptr(buf, 0), far_ptr(buf, 0) + n);
    }
  } else if (p.method == kSwapEms) {
    for (uint16_t page = 0; out.size() < bytes; ++page) {
      EXPECT_EQ(ems_map(0, page, h), 0);
      const uint8_t* f = far_ptr(w16(p.ems_frame), 0);
      out.insert(out.end(), f, f + std::min<size_t>(kEmsPageBytes, bytes - out.size()));
    }
    ems_map(0, kEmsUnmap, h);
  } else {
    std::ifstream in(host, std::ios::binary);
    out.assign(std::istreambuf_iterator<char>(in), {});
  }
  return out;
}

void fill(void* p, size_t n, uint8_t seed) {
  auto* b = static_cast<uint8_t*>(p);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
}

std::vector<uint8_t> screen_now() { return std::vector<uint8_t>(video_cells(), video_cells() + 4000); }

// The menu program's memory: its code and data after the PSP, and, when
// asked, far-heap blocks with three open windows among them and a free
// hole between them; screens[i] is the screen before window i opened,
// screens[3] with all three open.
struct Menu {
  uint16_t psp = 0;
  Window* windows[3] = {};
  std::vector<std::vector<uint8_t>> screens;
  void* big = nullptr;
  void* small = nullptr;
};

Menu build_menu(bool with_blocks) {
  Menu m;
  m.psp = dos_get_psp();
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c)
      PutCellAt(c, r, static_cast<uint8_t>('!' + (r * 80 + c) % 90), static_cast<uint16_t>((r + c) & 0x7F));
  const uint16_t own = peek16(static_cast<uint16_t>(m.psp - 1), offsetof(Mcb, size));
  fill(far_ptr(m.psp, stub::kSavedFrom), own * 16u - stub::kSavedFrom, 3);
  if (!with_blocks) return m;
  const int rects[3][4] = {{2, 2, 40, 12}, {20, 6, 70, 20}, {10, 15, 50, 23}};
  fill(far_alloc(3000), 3000, 0x11);
  void* hole = nullptr;
  for (int i = 0; i < 3; ++i) {
    m.screens.push_back(screen_now());
    Window* w = NewWindow(rects[i][0], rects[i][1], rects[i][2], rects[i][3]);
    SetWindowStyle(w, FRAME_SINGLE, " SWAP ", 1, 0);
    SetWindowColors(w, &kColors);
    EXPECT_EQ(OpenWindow(w), 1);
    m.windows[i] = w;
    if (i == 0) {
      hole = far_alloc(5000);
      m.big = far_alloc(70000);
      fill(m.big, 70000, 0x22);
    }
    if (i == 1) {
      m.small = far_alloc(100);
      fill(m.small, 100, 0x33);
      far_free(hole);
    }
  }
  m.screens.push_back(screen_now());
  return m;
}

// After a program scribbled over the screen: the menu repaints, then each
// window closing must give back the screen it was opened over.
void expect_windows_close_to_their_screens(Menu& m) {
  std::memcpy(video_cells(), m.screens[3].data(), 4000);
  for (int i = 2; i >= 0; --i) {
    CloseWindow(m.windows[i]);
    EXPECT_EQ(screen_now(), m.screens[i]) << "closing window " << i;
  }
}

class SwapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(sim.drive_dir('C') + "/TMP");
    swap_host = sim.drive_dir('C') + "/TMP/TAVELLO5.SWP";
  }
  // Runs body as the menu program, which must come back to its end.
  void run_menu(const std::function<void()>& body) {
    bool finished = false;
    const RunResult r = sim.run([&] {
      body();
      finished = true;
    });
    EXPECT_TRUE(finished) << "the menu program ended with " << r.exit_code;
  }
  void drivers(uint32_t xms_kb, uint32_t ems_kb) {
    sim.config.xms_kb = xms_kb;
    sim.config.ems_kb = ems_kb;
  }
  // Nothing of the drivers' memory held, no file left.
  void expect_swap_space_gone() {
    uint16_t largest = 0, total = 0;
    if (sim.config.xms_kb) {
      EXPECT_EQ(xms_query_free(&largest, &total), 0);
      EXPECT_EQ(total, sim.config.xms_kb);
    }
    if (sim.config.ems_kb) {
      EXPECT_EQ(ems_page_counts(&largest, &total), 0);
      EXPECT_EQ(largest, total);
    }
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(swap_host)));
  }
  sim::SimMachine sim;
  std::string swap_host;
};

// --- The round trip, per method ----------------------------------------------

struct RoundTrip {
  const char* name;
  uint32_t xms_kb, ems_kb;
  int method;
  bool with_blocks;
};

class SwapRoundTrip : public SwapTest, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(SwapRoundTrip, EveryBlockComesBackAtItsSegmentAfterTheProgramScribbled) {
  const RoundTrip& c = GetParam();
  drivers(c.xms_kb, c.ems_kb);
  Menu menu;
  std::vector<Block> before;
  std::vector<uint8_t> stream;
  std::vector<McbInfo> owned_while_running;
  bool file_there = false;
  mode_t file_mode = 0;
  sim.program(kKid, [&](const sim::SimChild& child) {
    const uint16_t psp = menu.psp;
    const SwapParams& p = params_of(psp);
    EXPECT_EQ(p.method, c.method);
    if (c.method == kSwapEms) {
      EXPECT_EQ(peek16(kEmsFrameSeg, 0), 0xFFFF) << "the frame unmapped after writing";
    }
    stream = read_swap_space(psp, child.psp, expected_stream(before, psp, before[0].mcb.seg).size(), swap_host);
    struct stat st {};
    file_there = lstat(swap_host.c_str(), &st) == 0;
    file_mode = st.st_mode & 0777;
    for (const McbInfo& m : chain())
      if (m.owner == psp) owned_while_running.push_back(m);
    EXPECT_EQ(child.env, dos_env_block_strings(peek16(psp, offsetof(Psp, env)))) << "a copy of the menu's own";
    // The stub as the table lays it out.
    const FarAddr int0 = dos_get_vector(0);
    EXPECT_EQ(int0, (FarAddr{psp, stub::kIret}));
    EXPECT_EQ(peek8(int0.seg, int0.off), 0xCF);
    EXPECT_EQ(peek16(psp, stub::kRebuildAddr), stub::kCode);
    EXPECT_EQ(peek16(psp, stub::kOwnTail), 0x0D00);
    EXPECT_STREQ(reinterpret_cast<const char*>(far_ptr(psp, stub::kPath)), kKid);
    EXPECT_EQ(peek8(psp, stub::kTail), 15);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(far_ptr(psp, stub::kTail + 1)), 16), "ONE.TXT TWO.DAT\r");
    EXPECT_EQ(peek16(psp, stub::kExecBlock), 0) << "the menu's own environment, copied";
    EXPECT_EQ(peek32(psp, stub::kExecBlock + 2), static_cast<uint32_t>(psp) << 16 | stub::kTail);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(far_ptr(child.psp, 0x5D)), 11), "ONE     TXT");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(far_ptr(child.psp, 0x6D)), 11), "TWO     DAT");
    const auto* d = reinterpret_cast<const BlockDescriptor*>(far_ptr(psp, stub::kDescriptor));
    const Block& prog = before[1];
    EXPECT_EQ(w16(d->seg), psp - 1);
    EXPECT_EQ(w16(d->size), prog.mcb.size);
    EXPECT_EQ(w16(d->start), 0x570);
    EXPECT_EQ(w16(d->paragraphs), prog.mcb.size - kStubParagraphs);
    EXPECT_EQ(w16(d->follow), before.size() - 2);
    std::memset(video_cells(), 0x5A, 4000);
    EXPECT_GT(sim::scribble_free_memory(0xE7), 0x8000u);
    return 7;
  });
  run_menu([&] {
    toolkit_reset();
    menu = build_menu(c.with_blocks);
    before = owned_blocks(menu.psp);
    ASSERT_GE(before.size(), 2u);
    ASSERT_EQ(before[1].mcb.seg, menu.psp - 1) << "environment, then the program block";
    ASSERT_EQ(prepare_swap(kSwapName, false), c.method);
    EXPECT_EQ(spawn_swapped(kKid, "ONE.TXT TWO.DAT", 0, nullptr), 7);
    EXPECT_EQ(difference(before, owned_blocks(menu.psp)), "");
    if (c.with_blocks) expect_windows_close_to_their_screens(menu);
    expect_swap_space_gone();
  });
  // While it ran: only the stub and the kept environment, the image in the
  // space exactly as the format gives it, the file the user's alone.
  ASSERT_EQ(owned_while_running.size(), 2u);
  EXPECT_EQ(owned_while_running[0], before[0].mcb);
  EXPECT_EQ(owned_while_running[1].size, kStubParagraphs);
  const std::vector<uint8_t> want = expected_stream(before, menu.psp, before[0].mcb.seg);
  ASSERT_GE(stream.size(), want.size());
  EXPECT_TRUE(std::equal(want.begin(), want.end(), stream.begin()));
  EXPECT_EQ(file_there, c.method == kSwapFile);
  if (c.method == kSwapFile) {
    // One paragraph behind the stream names the image.
    ASSERT_EQ(stream.size(), want.size() + 16);
    EXPECT_EQ(std::string(stream.begin() + want.size(), stream.begin() + want.size() + 8), "TAV5SWAP");
    EXPECT_EQ(file_mode, 0600u);
  }
}

const RoundTrip kRoundTrips[] = {
    {"XmsBeforeEms", 16384, 4096, kSwapXms, true},
    {"EmsWithoutXms", 0, 4096, kSwapEms, true},
    {"EmsWhenXmsIsTooSmall", 64, 4096, kSwapEms, true},
    {"FileWithoutEither", 0, 0, kSwapFile, true},
    {"FileWhenBothAreTooSmall", 64, 64, kSwapFile, true},
    {"ProgramBlockAloneXms", 16384, 0, kSwapXms, false},
    {"ProgramBlockAloneEms", 0, 4096, kSwapEms, false},
    {"ProgramBlockAloneFile", 0, 0, kSwapFile, false},
};
INSTANTIATE_TEST_SUITE_P(SwapMethods, SwapRoundTrip, ::testing::ValuesIn(kRoundTrips),
                         [](const auto& info) { return std::string(info.param.name); });

// --- What the started program is given --------------------------------------

TEST_F(SwapTest, AHandedOverEnvironmentLivesInTheStubAndTheMenusOwnGoesOut) {
  drivers(16384, 0);
  sim.config.environment = {"PATH=C:\\", "MENU=own"};
  static const char kEnv[] = "PROMPT=$P$G\0TAVELLO5=ACTIVE\0";   // and the final NUL
  std::vector<std::vector<std::string>> seen_env;
  std::vector<McbInfo> owned_while_running;
  uint16_t env_word_while_running = 1;
  int first_free = -1;
  bool inherited[2] = {true, true};
  uint32_t table_while_running = 0;
  uint16_t table_size_while_running = 0;
  Menu menu;
  sim.program(kKid, [&](const sim::SimChild& child) {
    seen_env.push_back(child.env);
    if (seen_env.size() > 1) return 0;
    table_while_running = peek32(menu.psp, offsetof(Psp, jft_ptr));
    table_size_while_running = peek16(menu.psp, offsetof(Psp, jft_size));
    env_word_while_running = peek16(menu.psp, offsetof(Psp, env));
    for (const McbInfo& m : chain())
      if (m.owner == menu.psp) owned_while_running.push_back(m);
    for (int h = 5; h < 7; ++h) {
      int dup = -1;
      inherited[h - 5] = dos_dup(h, &dup) == 0;
    }
    uint16_t wrote = 0;
    EXPECT_EQ(dos_write(1, "kid", 3, &wrote), 0);
    int h = -1;
    EXPECT_EQ(dos_create("C:\\KIDFILE.TXT", 0, &h), 0);
    first_free = h;
    dos_close(h);
    return 0;
  });
  run_menu([&] {
    toolkit_reset();
    menu = build_menu(true);
    // A handle table of 40 in the far heap, as a program that wants more
    // files sets up; it goes out with the rest.
    auto* table = static_cast<uint8_t*>(far_alloc(40));
    std::memset(table, 0xFF, 40);
    std::memcpy(table, far_ptr(menu.psp, offsetof(Psp, jft)), 5);
    const FarAddr at = far_addr_of(table);
    poke16(menu.psp, offsetof(Psp, jft_size), 40);
    poke32(menu.psp, offsetof(Psp, jft_ptr), static_cast<uint32_t>(at.seg) << 16 | at.off);
    int a = -1, b = -1;
    ASSERT_EQ(dos_create("C:\\A.TXT", 0, &a), 0);
    ASSERT_EQ(dos_create("C:\\B.TXT", 0, &b), 0);
    ASSERT_EQ(a, 5);
    ASSERT_EQ(dos_dup2(a, 1), 0) << "standard output into A.TXT, in the far table only";
    char* env = static_cast<char*>(far_alloc(sizeof kEnv));
    std::memcpy(env, kEnv, sizeof kEnv);
    const uint16_t env_seg = dos_env_segment();
    const std::vector<Block> before = owned_blocks(menu.psp);
    ASSERT_EQ(prepare_swap(kSwapName, true), kSwapXms);
    EXPECT_EQ(spawn_swapped(kKid, "", sizeof kEnv, env), 0);
    EXPECT_EQ(difference(before, owned_blocks(menu.psp)), "");
    EXPECT_EQ(dos_env_segment(), env_seg);
    EXPECT_EQ(peek16(menu.psp, offsetof(Psp, jft_size)), 40);
    EXPECT_EQ(peek32(menu.psp, offsetof(Psp, jft_ptr)), static_cast<uint32_t>(at.seg) << 16 | at.off);
    uint16_t written = 0;
    EXPECT_EQ(dos_write(b, "x", 1, &written), 0) << "the menu's handles work again";
    EXPECT_EQ(written, 1);
    // Handed over from outside DOS memory: put in the stub by the main code.
    ASSERT_EQ(prepare_swap(kSwapName, true), kSwapXms);
    EXPECT_EQ(spawn_swapped(kKid, "", sizeof kEnv, kEnv), 0);
  });
  const std::vector<std::string> given = {"PROMPT=$P$G", "TAVELLO5=ACTIVE"};
  EXPECT_EQ(seen_env, (std::vector<std::vector<std::string>>{given, given}));
  EXPECT_EQ(env_word_while_running, 0) << "the environment block was freed";
  ASSERT_EQ(owned_while_running.size(), 1u);
  EXPECT_EQ(owned_while_running[0].size, kStubParagraphs + (sizeof kEnv + 15) / 16);
  EXPECT_FALSE(inherited[0] || inherited[1]);
  EXPECT_EQ(table_while_running, static_cast<uint32_t>(menu.psp) << 16 | offsetof(Psp, jft)) << "back in the PSP";
  EXPECT_EQ(table_size_while_running, 20);
  EXPECT_EQ(first_free, 5);
  std::ifstream in(sim.drive_dir('C') + "/A.TXT");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "kid") << "the first five from the far table";
}

// --- Failures while writing out: the menu as it was --------------------------

struct WriteFailure {
  const char* name;
  uint32_t xms_kb, ems_kb;
  int method;
  uint16_t code;
  void (*after_prepare)(sim::SimMachine& sim, Menu& m);
};

class SwapWriteFailure : public SwapTest, public ::testing::WithParamInterface<WriteFailure> {};

TEST_P(SwapWriteFailure, GivesItsCodeReleasesTheSpaceAndLeavesTheMenuIntact) {
  const WriteFailure& c = GetParam();
  drivers(c.xms_kb, c.ems_kb);
  bool ran = false;
  sim.program(kKid, [&](const sim::SimChild&) {
    ran = true;
    return 0;
  });
  run_menu([&] {
    toolkit_reset();
    Menu menu = build_menu(true);
    const FarAddr int0 = dos_get_vector(0);
    ASSERT_EQ(prepare_swap(kSwapName, false), c.method);
    c.after_prepare(sim, menu);
    const std::vector<Block> before = owned_blocks(menu.psp);
    EXPECT_EQ(spawn_swapped(kKid, "", 0, nullptr), c.code);
    EXPECT_EQ(difference(before, owned_blocks(menu.psp), menu.psp), "");
    for (int h = 0; h < 20; ++h)
      EXPECT_EQ(peek8(menu.psp, 0x18 + h), h < 5 ? before[1].bytes[16 + 0x18 + h] : 0xFF) << "handle " << h;
    EXPECT_EQ(dos_get_vector(0), int0);
    expect_swap_space_gone();
    sim.clear_drive('C');
    expect_windows_close_to_their_screens(menu);
    // And the engine works again.
    ASSERT_EQ(prepare_swap(kSwapName, false), c.method);
    EXPECT_EQ(spawn_swapped(kKid, "", 0, nullptr), 0);
    EXPECT_TRUE(ran);
  });
}

const WriteFailure kWriteFailures[] = {
    {"BlockFreedAfterPreparing", 16384, 0, kSwapXms, kSwapChainChanged,
     [](sim::SimMachine&, Menu& m) { far_free(m.small); }},
    {"BlockAddedAfterPreparing", 0, 4096, kSwapEms, kSwapChainChanged,
     [](sim::SimMachine&, Menu&) { fill(far_alloc(64), 64, 0x44); }},
    {"BlockAddedAfterPreparingFile", 0, 0, kSwapFile, kSwapChainChanged,
     [](sim::SimMachine&, Menu&) { fill(far_alloc(64), 64, 0x44); }},
    {"XmsBlockTooSmallForTheGrownImage", 16384, 0, kSwapXms, kSwapWriteFailed,
     [](sim::SimMachine&, Menu& m) { m.big = far_realloc(m.big, 70000 + 8192); }},
    {"EmsPagesTooFewForTheGrownImage", 0, 4096, kSwapEms, kSwapWriteFailed,
     [](sim::SimMachine&, Menu& m) { m.big = far_realloc(m.big, 70000 + 40000); }},
    {"FileWriteFault", 0, 0, kSwapFile, kSwapWriteFailed,
     [](sim::SimMachine& s, Menu&) { s.fail_drive('C', CriticalKind::WriteFault, 1); }},
};
INSTANTIATE_TEST_SUITE_P(SwapCases, SwapWriteFailure, ::testing::ValuesIn(kWriteFailures),
                         [](const auto& info) { return std::string(info.param.name); });

// --- An image that cannot come back ends the menu program --------------------

struct Lost {
  const char* name;
  uint32_t xms_kb, ems_kb;
  int method;
  int exit_code;
  int (*child)(const Menu& m);
};

class SwapLost : public SwapTest, public ::testing::WithParamInterface<Lost> {};

TEST_P(SwapLost, TheMenuProgramEndsWithItsExitCodeAndTheSpaceIsGone) {
  const Lost& c = GetParam();
  drivers(c.xms_kb, c.ems_kb);
  Menu menu;
  sim.program(kKid, [&](const sim::SimChild&) { return c.child(menu); });
  bool returned = false;
  const RunResult r = sim.run([&] {
    toolkit_reset();
    menu = build_menu(true);
    ASSERT_EQ(prepare_swap(kSwapName, false), c.method);
    spawn_swapped(kKid, "", 0, nullptr);
    returned = true;
  });
  EXPECT_FALSE(returned);
  EXPECT_TRUE(r.terminated);
  EXPECT_EQ(r.exit_code, c.exit_code);
  expect_swap_space_gone();
}

int stay_resident(const Menu&) { dos_keep_resident(0, 0x40); }
int free_xms(const Menu& m) { return xms_free(w16(params_of(m.psp).handle)); }
int free_ems(const Menu& m) { return ems_free(w16(params_of(m.psp).handle)); }
int delete_file(const Menu& m) { return dos_delete(params_of(m.psp).swap_file_name); }
// Leaves a block that DOS keeps (a driver loaded meanwhile) at offset
// paragraphs from the MCB of the menu's big far-heap block, above the room
// its program block grows back into.
int keep_block_at(const Menu& m, int offset) {
  const uint16_t psp = dos_get_psp();
  const auto at = static_cast<uint16_t>(far_addr_of(m.big).seg - 1 + offset);
  uint16_t pad = 0, kept = 0;
  EXPECT_EQ(dos_resize(psp, 0x40, nullptr), 0);
  EXPECT_EQ(dos_alloc(static_cast<uint16_t>(at - (psp + 0x41)), &pad, nullptr), 0);
  EXPECT_EQ(dos_alloc(0x20, &kept, nullptr), 0);
  EXPECT_EQ(kept, at + 1);
  poke16(at, offsetof(Mcb, owner), kOwnerDos);
  return 0;
}
int keep_block_over_its_header(const Menu& m) { return keep_block_at(m, -4); }
int keep_block_at_its_header(const Menu& m) { return keep_block_at(m, 0); }
int keep_block_inside_it(const Menu& m) { return keep_block_at(m, 0x100); }

const Lost kLost[] = {
    {"ResidentXms", 16384, 0, kSwapXms, 255, stay_resident},
    {"ResidentEms", 0, 4096, kSwapEms, 255, stay_resident},
    {"ResidentFile", 0, 0, kSwapFile, 255, stay_resident},
    {"XmsBlockGone", 16384, 0, kSwapXms, 0, free_xms},
    {"EmsPagesGone", 0, 4096, kSwapEms, 255, free_ems},
    {"SwapFileGone", 0, 0, kSwapFile, 255, delete_file},
    {"BlockOverItsPlaceXms", 16384, 0, kSwapXms, 0, keep_block_over_its_header},
    {"BlockAtItsPlaceEms", 0, 4096, kSwapEms, 255, keep_block_at_its_header},
    {"BlockInsideItsPlaceFile", 0, 0, kSwapFile, 255, keep_block_inside_it},
};
INSTANTIATE_TEST_SUITE_P(SwapCases, SwapLost, ::testing::ValuesIn(kLost),
                         [](const auto& info) { return std::string(info.param.name); });

// --- A swap file that does not hold this image -------------------------------

// What another program may leave at the swap file's name while the menu
// program is out: another copy of the menu program's image (its trailer
// names another image), this image with bytes changed, a file without a
// trailer, a file cut short.
std::string flip_byte(std::string f, size_t at) {
  f[at] = static_cast<char>(f[at] ^ 0x55);
  return f;
}
struct Foreign {
  const char* name;
  std::string (*change)(const std::string& ours);
  bool ours;   // still the file this program made: deleted like a file that failed to read
};
const Foreign kForeign[] = {
    {"AnotherMenusImage",
     [](const std::string& f) { return flip_byte(flip_byte(f, 100), f.size() - 8); }, false},
    {"ThisImageChanged", [](const std::string& f) { return flip_byte(f, f.size() / 2); }, true},
    {"NoTrailer", [](const std::string& f) { return f.substr(0, f.size() - 16); }, false},
    {"CutShort", [](const std::string& f) { return f.substr(0, f.size() / 3); }, false},
};

class SwapForeign : public SwapTest, public ::testing::WithParamInterface<Foreign> {};

TEST_P(SwapForeign, IsNeverReadIntoMemoryAndEndsTheMenuProgram) {
  const Foreign& c = GetParam();
  drivers(0, 0);
  Menu menu;
  std::string planted;
  sim.program(kKid, [&](const sim::SimChild&) {
    // Another program deletes the file and makes its own under the name.
    std::ifstream in(swap_host, std::ios::binary);
    const std::string ours(std::istreambuf_iterator<char>(in), {});
    planted = c.change(ours);
    std::filesystem::remove(swap_host);
    std::ofstream(swap_host, std::ios::binary) << planted;
    return 0;
  });
  bool returned = false;
  const RunResult r = sim.run([&] {
    toolkit_reset();
    menu = build_menu(true);
    ASSERT_EQ(prepare_swap(kSwapName, false), kSwapFile);
    spawn_swapped(kKid, "", 0, nullptr);
    returned = true;
  });
  EXPECT_FALSE(returned);
  EXPECT_TRUE(r.terminated);
  EXPECT_EQ(r.exit_code, kSwapExitLost);
  // Nothing of it reached the blocks: the chain is as the stub left it,
  // the program block grown back and nothing rebuilt from the file.
  std::vector<McbInfo> blocks;
  for (const McbInfo& m : chain())
    if (m.owner == menu.psp) blocks.push_back(m);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[1].seg, menu.psp - 1);
  if (c.ours) {
    EXPECT_FALSE(std::filesystem::exists(swap_host));
  } else {
    std::ifstream in(swap_host, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), planted) << "another program's file, left alone";
  }
}
INSTANTIATE_TEST_SUITE_P(SwapCases, SwapForeign, ::testing::ValuesIn(kForeign),
                         [](const auto& info) { return std::string(info.param.name); });

// --- EXEC refusing: the image comes back as after any run -------------------

TEST_F(SwapTest, DosErrorsOfExecComeBackAsTheirCodesWithTheMenuRestored) {
  drivers(0, 4096);
  sim.program("C:\\HUGE.EXE", [](const sim::SimChild&) { return 0; }, 0xF000);
  run_menu([&] {
    toolkit_reset();
    Menu menu = build_menu(true);
    const std::vector<Block> before = owned_blocks(menu.psp);
    struct Case {
      const char* path;
      uint16_t code;
    };
    for (const Case& e : {Case{"C:\\MISSING.EXE", 0x0302}, Case{"C:\\HUGE.EXE", 0x0308}}) {
      ASSERT_EQ(prepare_swap(kSwapName, false), kSwapEms) << e.path;
      EXPECT_EQ(spawn_swapped(e.path, "", 0, nullptr), e.code) << e.path;
      EXPECT_EQ(difference(before, owned_blocks(menu.psp)), "") << e.path;
      expect_swap_space_gone();
    }
  });
}

// --- No room -----------------------------------------------------------------

TEST_F(SwapTest, NoRoomWithoutDriversAndWithoutAFileToBeMade) {
  drivers(0, 0);
  const std::string dir = sim.drive_dir('C');
  std::filesystem::create_directories(dir + "/TMP/TAVELLO5.DIR");
  {
    std::ofstream(dir + "/SECRET.TXT") << "keep";
  }
  struct Case {
    const char* name;
    const char* swap_file;
    const char* link_to;   // a symbolic link of the swap file's name, to this
  };
  const Case cases[] = {
      {"missing directory", "C:\\NOPE\\TAVELLO5.SWP", nullptr},
      {"a directory of that name", "C:\\TMP\\TAVELLO5.DIR", nullptr},
      {"no name", "", nullptr},
      {"a link to another file", kSwapName, "../SECRET.TXT"},
      {"a dangling link", kSwapName, "../GONE.TXT"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(swap_host);
    if (c.link_to) std::filesystem::create_symlink(c.link_to, swap_host);
    sim.run([&] { EXPECT_EQ(prepare_swap(c.swap_file, false), kSwapNone) << c.name; });
    std::ifstream in(dir + "/SECRET.TXT");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep") << c.name;
    EXPECT_FALSE(std::filesystem::exists(dir + "/GONE.TXT")) << c.name;
    EXPECT_FALSE(std::filesystem::exists(dir + "/NOPE")) << c.name;
  }
}

}  // namespace
}  // namespace tav
