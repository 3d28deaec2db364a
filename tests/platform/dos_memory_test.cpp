// DOS memory: the MCB chain and its services, the list of lists, a loaded
// program's environment block and PSP, and the far heap over DOS blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/dos_memory.h"
#include "platform/far_heap.h"
#include "platform/platform.h"
#include "platform/sim/sim_machine.h"

namespace tav {
namespace {

std::vector<McbInfo> chain() {
  std::vector<McbInfo> c;
  EXPECT_EQ(dos_walk_mcbs(&c), 0);
  return c;
}

// The MCB of the block at seg, as the chain has it.
McbInfo mcb_of(uint16_t seg) {
  for (const McbInfo& m : chain())
    if (m.seg + 1 == seg) return m;
  ADD_FAILURE() << "no block at " << std::hex << seg;
  return {};
}

uint16_t alloc(uint16_t paragraphs) {
  uint16_t seg = 0, largest = 0;
  EXPECT_EQ(dos_alloc(paragraphs, &seg, &largest), 0);
  return seg;
}

uint16_t seg_of(const void* p) { return far_addr_of(p).seg; }

// A program body run by the machine, after it has loaded the program.
std::function<void()> g_body;
int body_main(int, char**) {
  g_body();
  return 0;
}
bool run_body(sim::SimMachine& sim, const std::function<void()>& fn, std::vector<std::string> args = {}) {
  bool ran = false;
  g_body = [&] {
    ran = true;
    fn();
  };
  sim.run(body_main, std::move(args));
  g_body = nullptr;
  return ran;
}

class DosMemoryTest : public ::testing::Test {
 protected:
  void SetUp() override { sim.power_on(); }
  sim::SimMachine sim;
};

TEST_F(DosMemoryTest, PowerOnChainStartsAtTheListOfListsAndIsContiguous) {
  const FarAddr lol = dos_list_of_lists();
  EXPECT_EQ(lol, (FarAddr{kDosDataSeg, kListOfListsOff}));
  EXPECT_EQ(peek16(lol.seg, static_cast<uint16_t>(lol.off - 2)), dos_first_mcb());
  const std::vector<McbInfo> c = chain();
  ASSERT_GE(c.size(), 3u);
  EXPECT_EQ(c.front().seg, dos_first_mcb());
  EXPECT_EQ(c.front().owner, kOwnerDos);
  for (size_t i = 0; i + 1 < c.size(); ++i) {
    EXPECT_EQ(c[i].type, kMcbMiddle);
    EXPECT_EQ(c[i + 1].seg, c[i].seg + c[i].size + 1);
  }
  EXPECT_EQ(c.back().type, kMcbLast);
  EXPECT_EQ(c.back().owner, kOwnerFree);
  EXPECT_EQ(c.back().seg + c.back().size + 1, 0xA000);

  // Before any program runs, the command interpreter is the current PSP:
  // it owns itself, is its own parent and holds the master environment.
  const uint16_t shell = dos_get_psp();
  EXPECT_EQ(mcb_of(shell).owner, shell);
  EXPECT_STREQ(mcb_of(shell).name, "COMMAND");
  EXPECT_EQ(peek16(shell, 0x16), shell);
  EXPECT_EQ(dos_env_block_strings(dos_env_segment()), sim.config.environment);
  EXPECT_EQ(mcb_of(dos_env_segment()).owner, shell);
}

TEST(DosMemorySize, ConventionalMemoryEndsWhereTheConfigSays) {
  struct Case {
    uint16_t kb, top;
  };
  // Beyond 640 KB is the video adapter's.
  for (const Case& c : {Case{640, 0xA000}, Case{80, 0x1400}, Case{256, 0x4000}, Case{704, 0xA000}}) {
    sim::SimMachine sim;
    sim.config.conventional_kb = c.kb;
    sim.power_on();
    SCOPED_TRACE(c.kb);
    EXPECT_EQ(peek16(kBiosDataSeg, bda::kMemoryKb), c.top / 64);
    EXPECT_EQ(dos_memory_top(), c.top);
    const McbInfo last = chain().back();
    EXPECT_EQ(last.seg + last.size + 1, c.top);
  }
}

TEST_F(DosMemoryTest, AllocationIsFirstFitAndBelongsToTheCurrentPsp) {
  const uint16_t a = alloc(0x100), b = alloc(0x100), c = alloc(0x100);
  EXPECT_EQ(b, a + 0x101);
  EXPECT_EQ(c, b + 0x101);
  for (uint16_t s : {a, b, c}) EXPECT_EQ(mcb_of(s).owner, dos_get_psp());

  ASSERT_EQ(dos_free(b), 0);
  EXPECT_EQ(mcb_of(b).owner, kOwnerFree);
  // A smaller block goes into the hole, splitting it.
  EXPECT_EQ(alloc(0x80), b);
  EXPECT_EQ(mcb_of(b).size, 0x80);
  EXPECT_EQ(mcb_of(b + 0x81).owner, kOwnerFree);
  EXPECT_EQ(mcb_of(b + 0x81).size, 0x7F);
  // One paragraph over is still split off, as a free block of none.
  EXPECT_EQ(alloc(0x7E), b + 0x81);
  EXPECT_EQ(mcb_of(b + 0x81).size, 0x7E);
  const McbInfo none = mcb_of(b + 0x100);
  EXPECT_EQ(none.seg, b + 0xFF);
  EXPECT_EQ(none.owner, kOwnerFree);
  EXPECT_EQ(none.size, 0);
  EXPECT_EQ(mcb_of(c).seg, b + 0x100);

  dos_set_psp(0x1234);
  EXPECT_EQ(dos_get_psp(), 0x1234);
  EXPECT_EQ(mcb_of(alloc(1)).owner, 0x1234);
}

TEST_F(DosMemoryTest, TooLargeGivesTheLargestBlockWhereverItIs) {
  const uint16_t free_size = chain().back().size;
  const uint16_t big = alloc(static_cast<uint16_t>(free_size - 0x200));
  alloc(0x10);
  const uint16_t tail = chain().back().size;
  ASSERT_EQ(dos_free(big), 0);
  uint16_t seg = 0, largest = 0;
  EXPECT_EQ(dos_alloc(0xFFFF, &seg, &largest), kErrNoMemory);
  EXPECT_EQ(largest, free_size - 0x200);
  // Blocks that fit exactly are taken whole.
  EXPECT_EQ(alloc(largest), big);
  EXPECT_EQ(alloc(tail), chain().back().seg + 1);
  EXPECT_EQ(chain().back().owner, dos_get_psp());
  EXPECT_EQ(dos_alloc(1, &seg, &largest), kErrNoMemory);
  EXPECT_EQ(largest, 0);
}

TEST_F(DosMemoryTest, SegmentsThatAreNotBlocksGiveError9) {
  const uint16_t a = alloc(0x100);
  alloc(0x10);
  uint16_t largest = 0;
  for (uint16_t s : {uint16_t(a + 1), uint16_t(a - 1), uint16_t(0), uint16_t(0xB800), dos_memory_top()}) {
    SCOPED_TRACE(s);
    EXPECT_EQ(dos_free(s), kErrBadBlock);
    EXPECT_EQ(dos_resize(s, 1, &largest), kErrBadBlock);
  }
  ASSERT_EQ(dos_free(a), 0);
  EXPECT_EQ(dos_resize(a, 1, &largest), kErrBadBlock);   // a free block is no one's to resize
  EXPECT_EQ(mcb_of(a).size, 0x100);
}

TEST_F(DosMemoryTest, FreeBlocksJoinOnlyWhenAnAllocationWalksOverThem) {
  const uint16_t a = alloc(0x100), b = alloc(0x100), c = alloc(0x100), d = alloc(0x100), e = alloc(0x100);
  const McbInfo tail = mcb_of(e + 0x101);
  ASSERT_EQ(dos_free(b), 0);
  ASSERT_EQ(dos_free(c), 0);
  // Freeing joins nothing.
  EXPECT_EQ(mcb_of(b).size, 0x100);
  EXPECT_EQ(mcb_of(c).size, 0x100);
  // A block that fits only in the two together lands there.
  EXPECT_EQ(alloc(0x201), b);
  EXPECT_EQ(mcb_of(d).seg, b + 0x201);

  // A failing allocation walks the whole chain and joins every run of free
  // blocks, the one before the last included.
  ASSERT_EQ(dos_free(a), 0);
  ASSERT_EQ(dos_free(b), 0);
  ASSERT_EQ(dos_free(e), 0);
  uint16_t seg = 0, largest = 0;
  EXPECT_EQ(dos_alloc(0xFFFF, &seg, &largest), kErrNoMemory);
  EXPECT_EQ(largest, tail.size + 0x101);
  const std::vector<McbInfo> after = chain();
  ASSERT_GE(after.size(), 3u);
  const McbInfo& joined = after[after.size() - 3];
  EXPECT_EQ(joined.seg, a - 1);
  EXPECT_EQ(joined.size, 0x302);
  EXPECT_EQ(joined.owner, kOwnerFree);
  EXPECT_EQ(after[after.size() - 2].seg, d - 1);
  EXPECT_EQ(after.back().seg, e - 1);
  EXPECT_EQ(after.back().type, kMcbLast);
  EXPECT_EQ(after.back().size, largest);
}

TEST_F(DosMemoryTest, ResizeGrowsIntoFreeNeighboursAndShrinksInPlace) {
  const uint16_t a = alloc(0x100), b = alloc(0x40), b2 = alloc(0x40), c = alloc(0x100);
  ASSERT_EQ(dos_free(b), 0);
  ASSERT_EQ(dos_free(b2), 0);
  uint16_t largest = 0;
  // Too much: the block stays as it was, the free blocks after it joined.
  EXPECT_EQ(dos_resize(a, 0x1000, &largest), kErrNoMemory);
  EXPECT_EQ(largest, 0x100 + 0x82);
  EXPECT_EQ(mcb_of(a).size, 0x100);
  EXPECT_EQ(mcb_of(b).size, 0x81);
  EXPECT_EQ(mcb_of(b).owner, kOwnerFree);

  EXPECT_EQ(dos_resize(a, 0x150, &largest), 0);
  EXPECT_EQ(mcb_of(a).size, 0x150);
  EXPECT_EQ(mcb_of(a + 0x151).size, 0x31);
  EXPECT_EQ(dos_resize(a, 0x182, &largest), 0);   // everything up to c, MCB and all
  EXPECT_EQ(mcb_of(a).size, 0x182);
  EXPECT_EQ(mcb_of(c).seg, a + 0x182);

  EXPECT_EQ(dos_resize(a, 0x10, &largest), 0);
  EXPECT_EQ(mcb_of(a + 0x11).owner, kOwnerFree);
  EXPECT_EQ(mcb_of(a + 0x11).size, 0x171);
  // Shrinking again: what comes free joins the free block after it.
  EXPECT_EQ(dos_resize(a, 0x08, &largest), 0);
  EXPECT_EQ(mcb_of(a + 0x09).size, 0x179);
  EXPECT_EQ(mcb_of(c).owner, dos_get_psp());
}

TEST_F(DosMemoryTest, TheBlockBeforeTheLastGrowsIntoItAndCanBecomeTheLast) {
  const uint16_t a = alloc(0x100);
  const uint16_t rest = chain().back().size;
  uint16_t largest = 0;
  EXPECT_EQ(dos_resize(a, 0x200, &largest), 0);
  EXPECT_EQ(chain().back().size, rest - 0x100);
  EXPECT_EQ(dos_resize(a, 0xFFFF, &largest), kErrNoMemory);
  EXPECT_EQ(largest, rest + 0x101);
  EXPECT_EQ(dos_resize(a, largest, &largest), 0);
  EXPECT_EQ(chain().back().seg, a - 1);
  EXPECT_EQ(chain().back().type, kMcbLast);
  EXPECT_EQ(chain().back().seg + chain().back().size + 1, dos_memory_top());
}

TEST(DosMemoryDamage, ABrokenChainGivesError7PastTheDamage) {
  struct Case {
    const char* what;
    void (*damage)(uint16_t mcb);
  };
  const Case cases[] = {
      {"signature", [](uint16_t mcb) { poke8(mcb, 0, 'X'); }},
      {"size running off the address space", [](uint16_t mcb) { poke16(mcb, 3, 0xFFFF); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    sim::SimMachine sim;
    sim.power_on();
    const uint16_t a = alloc(0x10), b = alloc(0x10), c = alloc(0x10);
    k.damage(static_cast<uint16_t>(b - 1));
    std::vector<McbInfo> walked;
    EXPECT_EQ(dos_walk_mcbs(&walked), kErrMcbDestroyed);
    ASSERT_FALSE(walked.empty());
    EXPECT_LE(walked.back().seg, b - 1);
    uint16_t seg = 0, largest = 0;
    EXPECT_EQ(dos_alloc(0x100, &seg, &largest), kErrMcbDestroyed);
    EXPECT_EQ(dos_free(c), kErrMcbDestroyed);
    EXPECT_EQ(dos_resize(c, 1, &largest), kErrMcbDestroyed);
    EXPECT_EQ(far_heap_free_bytes(), 0u);
    // A block before the damage is still found.
    EXPECT_EQ(dos_free(a), 0);
  }
}

// The program as the machine loads it.

TEST(DosProgramLoad, ChainHoldsTheEnvironmentThenThePspBlockThenFreeMemory) {
  for (uint16_t kb : {uint16_t(640), uint16_t(80)}) {
    SCOPED_TRACE(kb);
    sim::SimMachine sim;
    sim.config.conventional_kb = kb;
    sim.config.environment = {"PATH=C:\\DOS;C:\\TAVELLO", "PROMPT=$P$G"};
    const bool ran = run_body(sim, [&] {
      const uint16_t psp = dos_get_psp(), env = dos_env_segment();
      const uint16_t shell = peek16(psp, 0x16);
      const std::vector<McbInfo> c = chain();
      ASSERT_EQ(c.size(), 6u);
      const uint16_t owners[] = {kOwnerDos, shell, shell, psp, psp, kOwnerFree};
      for (size_t i = 0; i < c.size(); ++i) {
        EXPECT_EQ(c[i].owner, owners[i]) << i;
        EXPECT_EQ(c[i].type, i + 1 < c.size() ? kMcbMiddle : kMcbLast) << i;
      }
      EXPECT_STREQ(c[1].name, "COMMAND");
      EXPECT_EQ(c[3].seg + 1, env);
      EXPECT_EQ(c[4].seg + 1, psp);
      EXPECT_EQ(c[4].size, kPspParagraphs + sim.config.program_paragraphs);
      EXPECT_STREQ(c[4].name, "TAVELLO5");
      EXPECT_EQ(c[5].seg + c[5].size + 1, kb * 64);
      EXPECT_EQ(dos_env_block_strings(env), sim.config.environment);
    }, {"C:\\TAVELLO\\TAVELLO5.EXE", "/X"});
    EXPECT_TRUE(ran);
  }
}

TEST_F(DosMemoryTest, LoadedPspHasDosFields) {
  dos_set_vector(0x22, {0x1111, 0x0022});
  dos_set_vector(0x23, {0x2222, 0x0023});
  dos_set_vector(0x24, {0x3333, 0x0024});
  const uint16_t parent = dos_get_psp();
  uint16_t psp = 0;
  ASSERT_EQ(dos_load_program("C:\\TAVELLO5.EXE", " /X", {"A=1"}, 0x1000, &psp), 0);
  EXPECT_EQ(dos_get_psp(), psp);
  EXPECT_EQ(peek16(psp, 0x00), 0x20CD);
  EXPECT_EQ(peek16(psp, 0x02), psp + 0x1010);
  EXPECT_EQ(peek32(psp, 0x0A), 0x11110022u);
  EXPECT_EQ(peek32(psp, 0x0E), 0x22220023u);
  EXPECT_EQ(peek32(psp, 0x12), 0x33330024u);
  EXPECT_EQ(peek16(psp, 0x16), parent);
  const uint8_t jft[20] = {1, 1, 1, 0, 2, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                           0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(std::memcmp(far_ptr(psp, 0x18), jft, 20), 0);
  EXPECT_EQ(peek16(psp, 0x2C), dos_env_segment());
  EXPECT_EQ(mcb_of(dos_env_segment()).owner, psp);
  EXPECT_EQ(peek16(psp, 0x32), 20);
  EXPECT_EQ(peek16(psp, 0x34), 0x0018);
  EXPECT_EQ(peek16(psp, 0x36), psp);
  for (uint16_t fcb : {uint16_t(0x5C), uint16_t(0x6C)}) {
    EXPECT_EQ(peek8(psp, fcb), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(far_ptr(psp, fcb + 1)), 11), std::string(11, ' '));
  }
}

TEST_F(DosMemoryTest, CommandTailIsTheArgumentsAfterTheProgram) {
  struct Case {
    std::vector<std::string> args;
    std::string tail;
  };
  const std::string long_arg(200, 'x');
  const Case cases[] = {
      {{"C:\\P.EXE"}, ""},
      {{"C:\\P.EXE", "/X", "MENU1"}, " /X MENU1"},
      {{"C:\\P.EXE", long_arg}, " " + long_arg.substr(0, 125)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    sim.power_on();
    ASSERT_EQ(dos_start_program(c.args, 0x100), 0);
    const uint16_t psp = dos_get_psp();
    EXPECT_EQ(peek8(psp, 0x80), c.tail.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(far_ptr(psp, 0x81)), c.tail.size()), c.tail);
    EXPECT_EQ(peek8(psp, static_cast<uint16_t>(0x81 + c.tail.size())), 0x0D);
  }
}

TEST_F(DosMemoryTest, EnvironmentBlockEndsWithTheProgramsFullPath) {
  struct Case {
    std::vector<std::string> env;
    std::string arg0, path, name;
  };
  const Case cases[] = {
      {{"PATH=C:\\DOS", "COMSPEC=C:\\COMMAND.COM"}, "C:\\TAVELLO\\TAVELLO5.EXE", "C:\\TAVELLO\\TAVELLO5.EXE",
       "TAVELLO5"},
      {{"A=1"}, "tadial.exe", "C:\\TADIAL.EXE", "TADIAL"},
      {{"A=1"}, "C:\\V1.0\\CNFLIFT", "C:\\V1.0\\CNFLIFT", "CNFLIFT"},
      {{}, "C:\\P.EXE", "C:\\P.EXE", "P"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg0);
    sim.config.environment = c.env;
    sim.power_on();
    ASSERT_EQ(dos_start_program({c.arg0}, 0x100), 0);
    const uint16_t env = dos_env_segment();
    EXPECT_EQ(dos_env_block_strings(env), c.env);
    EXPECT_EQ(dos_env_block_program(env), c.path);
    EXPECT_STREQ(mcb_of(dos_get_psp()).name, c.name.c_str());
    // The bytes: each string with its NUL, one more NUL (two when there
    // are none), the word 0001h, the path with its NUL.
    std::string bytes;
    for (const std::string& s : c.env) bytes.append(s.c_str(), s.size() + 1);
    bytes += c.env.empty() ? std::string(2, '\0') : std::string(1, '\0');
    bytes += std::string("\x01\0", 2) + c.path + '\0';
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(far_ptr(env, 0)), bytes.size()), bytes);
  }
}

TEST(DosProgramLoad, ProgramThatDoesNotFitNeverRuns) {
  struct Case {
    uint16_t image;
    bool runs;
  };
  for (const Case& c : {Case{0x1000, false}, Case{0x0400, true}}) {
    SCOPED_TRACE(c.image);
    sim::SimMachine sim;
    sim.config.conventional_kb = 64;
    sim.config.program_paragraphs = c.image;
    bool ran = false;
    g_body = [&] { ran = true; };
    const RunResult r = sim.run(body_main);
    g_body = nullptr;
    EXPECT_EQ(ran, c.runs);
    if (!c.runs) {
      EXPECT_EQ(r.exit_code, kErrNoMemory);
      EXPECT_NE(sim.console_output().find("Program too big to fit in memory"), std::string::npos);
    }
  }
}

// The far heap.

TEST(FarHeap, BlocksAreTheProgramsOwnInsideTheImage) {
  sim::SimMachine sim;
  EXPECT_TRUE(run_body(sim, [] {
    auto* p = static_cast<uint8_t*>(far_alloc(100));
    ASSERT_NE(p, nullptr);
    EXPECT_GE(p, memory_base());
    EXPECT_LT(p + 100, memory_base() + 0xA0000);
    const FarAddr a = far_addr_of(p);
    EXPECT_EQ(a.off, 0);
    EXPECT_EQ(far_ptr_of(a), p);
    EXPECT_EQ(far_addr_of(p + 21), (FarAddr{static_cast<uint16_t>(a.seg + 1), 5}));
    const McbInfo m = mcb_of(a.seg);
    EXPECT_EQ(m.owner, dos_get_psp());
    EXPECT_NE(m.owner, peek16(dos_get_psp(), 0x16));   // not the parent's
    EXPECT_EQ(m.size, 7);
    void* empty = far_alloc(0);
    EXPECT_NE(empty, nullptr);
    EXPECT_NE(empty, p);
    int local = 0;
    EXPECT_EQ(far_addr_of(&local), (FarAddr{0, 0}));
  }));
}

TEST(FarHeap, ExhaustingAShrunkMachineGivesNullAndFreesMakeRoom) {
  sim::SimMachine sim;
  sim.config.conventional_kb = 80;
  EXPECT_TRUE(run_body(sim, [] {
    const std::vector<McbInfo> before = chain();
    const uint32_t initial = far_heap_free_bytes();
    EXPECT_EQ(initial, before.back().size * 16u);
    std::vector<void*> blocks;
    while (void* p = far_alloc(1024)) {
      blocks.push_back(p);
      ASSERT_LT(blocks.size(), 100u);
    }
    ASSERT_GE(blocks.size(), 2u);
    EXPECT_LT(far_heap_free_bytes(), 1024u);
    void* middle = blocks[blocks.size() / 2];
    far_free(middle);
    EXPECT_EQ(far_alloc(1024), middle);
    for (void* p : blocks) far_free(p);
    EXPECT_EQ(far_heap_free_bytes(), initial);
    EXPECT_EQ(chain(), before);
  }));
}

// What a caller keeps free for a later allocation is exactly what it takes.
TEST(FarHeap, ABlockTakesWhatFarBlockBytesSays) {
  sim::SimMachine sim;
  EXPECT_TRUE(run_body(sim, [] {
    for (const size_t bytes : {size_t{0}, size_t{1}, size_t{15}, size_t{16}, size_t{17}, size_t{2064}, size_t{40000}}) {
      const uint32_t before = far_heap_free_bytes();
      void* p = far_alloc(bytes);
      ASSERT_NE(p, nullptr) << bytes;
      EXPECT_EQ(before - far_heap_free_bytes(), far_block_bytes(bytes)) << bytes;
      far_free(p);
    }
  }));
}

TEST_F(DosMemoryTest, FreeingWhatTheHeapDidNotGiveChangesNothing) {
  auto* a = static_cast<uint8_t*>(far_alloc(64));
  void* b = far_alloc(64);
  ASSERT_TRUE(a && b);
  const std::vector<McbInfo> before = chain();
  int local = 0;
  far_free(nullptr);
  far_free(&local);
  far_free(a + 16);                                  // a paragraph inside a block
  far_free(far_ptr(dos_get_psp(), 0));               // real blocks, not the heap's
  far_free(far_ptr(dos_env_segment(), 0));
  EXPECT_EQ(chain(), before);

  // Freed twice, after DOS has given the place to someone else.
  far_free(b);
  const uint16_t other = alloc(4);
  ASSERT_EQ(other, seg_of(b));
  far_free(b);
  EXPECT_EQ(mcb_of(other).owner, dos_get_psp());
}

TEST(FarHeap, ReallocGrowsInPlaceWhenItCanAndOtherwiseMovesTheContents) {
  sim::SimMachine sim;
  sim.config.conventional_kb = 80;
  EXPECT_TRUE(run_body(sim, [] {
    auto* a = static_cast<uint8_t*>(far_alloc(32));
    auto* b = static_cast<uint8_t*>(far_alloc(32));
    for (int i = 0; i < 32; ++i) a[i] = static_cast<uint8_t>(i + 1);
    std::memset(b, 0xB5, 32);

    EXPECT_EQ(far_realloc(b, 500), b);   // free memory follows b
    EXPECT_EQ(mcb_of(seg_of(b)).size, 32);

    auto* moved = static_cast<uint8_t*>(far_realloc(a, 500));
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(moved, a);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(moved[i], i + 1);
    EXPECT_EQ(mcb_of(seg_of(a)).owner, kOwnerFree);
    EXPECT_EQ(far_realloc(moved, 16), moved);
    EXPECT_EQ(mcb_of(seg_of(moved)).size, 1);

    // No room: the old block stays as it was.
    EXPECT_EQ(far_realloc(b, 200000), nullptr);
    EXPECT_EQ(mcb_of(seg_of(b)).size, 32);
    EXPECT_EQ(b[31], 0xB5);
  }));
}

}  // namespace
}  // namespace tav
