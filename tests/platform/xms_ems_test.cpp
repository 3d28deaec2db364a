// The XMS and EMS drivers: how a program finds them, their functions with
// the error codes the swap engine relies on, moves between conventional
// and extended memory, and the EMS page frame seen through the image.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/dos_memory.h"
#include "platform/platform.h"
#include "platform/sim/sim_machine.h"

namespace tav {
namespace {

class DriversTest : public ::testing::Test {
 protected:
  void power_on(uint32_t xms_kb = 1024, uint32_t ems_kb = 256) {
    sim.config.xms_kb = xms_kb;
    sim.config.ems_kb = ems_kb;
    sim.power_on();
  }
  sim::SimMachine sim;
};

TEST_F(DriversTest, FoundTheWayProgramsLookForThem) {
  power_on();
  EXPECT_EQ(xms_install_check(), 0x80);
  const FarAddr entry = xms_get_entry();
  ASSERT_NE(entry, FarAddr{});
  const uint8_t hook[] = {0xEB, 0x03, 0x90, 0x90, 0x90};
  EXPECT_EQ(std::memcmp(far_ptr(entry.seg, entry.off), hook, sizeof hook), 0);
  const FarAddr v67 = dos_get_vector(0x67);
  EXPECT_EQ(std::memcmp(far_ptr(v67.seg, 0x0A), "EMMXXXX0", 8), 0);
  EXPECT_EQ(peek8(v67.seg, v67.off), 0xCF);
  EXPECT_TRUE(ems_driver_present());
  uint16_t version = 0, revision = 0;
  bool hma = true;
  EXPECT_EQ(xms_version(&version, &revision, &hma), 0);
  EXPECT_EQ(version, 0x0200);
  uint8_t ems_ver = 0;
  EXPECT_EQ(ems_version(&ems_ver), 0);
  EXPECT_EQ(ems_ver, 0x40);
  EXPECT_EQ(ems_status(), 0);
  uint16_t frame = 0;
  EXPECT_EQ(ems_page_frame(&frame), 0);
  EXPECT_EQ(frame, 0xE000);
}

TEST_F(DriversTest, AbsentWhenTheSizesAreZero) {
  power_on(0, 0);
  EXPECT_EQ(xms_install_check(), 0x00);
  EXPECT_EQ(xms_get_entry(), FarAddr{});
  EXPECT_FALSE(ems_driver_present());
  EXPECT_NE(ems_status(), 0);
  uint16_t h = 0;
  EXPECT_EQ(xms_alloc(1, &h), kXmsNotImplemented);
  EXPECT_NE(ems_alloc(1, &h), 0);
}

TEST_F(DriversTest, BothPresentByDefault) {
  sim::SimMachine fresh;
  fresh.power_on();
  EXPECT_EQ(xms_install_check(), 0x80);
  EXPECT_TRUE(ems_driver_present());
}

TEST_F(DriversTest, XmsAllocationAndFreeErrors) {
  power_on(1024, 0);
  uint16_t largest = 0, total = 0;
  ASSERT_EQ(xms_query_free(&largest, &total), 0);
  EXPECT_EQ(largest, 1024);
  EXPECT_EQ(total, 1024);
  uint16_t h = 0;
  EXPECT_EQ(xms_alloc(1025, &h), kXmsAllMemoryAllocated);
  ASSERT_EQ(xms_alloc(1000, &h), 0);
  EXPECT_NE(h, 0);
  ASSERT_EQ(xms_query_free(&largest, &total), 0);
  EXPECT_EQ(total, 24);
  uint16_t h2 = 0;
  EXPECT_EQ(xms_alloc(25, &h2), kXmsAllMemoryAllocated);
  ASSERT_EQ(xms_alloc(24, &h2), 0);
  EXPECT_EQ(xms_query_free(&largest, &total), kXmsAllMemoryAllocated);
  EXPECT_EQ(largest, 0);
  EXPECT_EQ(xms_free(h2), 0);
  EXPECT_EQ(xms_free(h2), kXmsInvalidHandle);
  EXPECT_EQ(xms_free(0), kXmsInvalidHandle);
  EXPECT_EQ(xms_free(0x1234), kXmsInvalidHandle);
  uint8_t locks = 9, free_handles = 0;
  uint16_t kb = 0;
  EXPECT_EQ(xms_handle_info(h, &locks, &free_handles, &kb), 0);
  EXPECT_EQ(kb, 1000);
  EXPECT_EQ(free_handles, kXmsHandles - 1);
  // Every handle taken: A1h, even for a block of no size.
  std::vector<uint16_t> hs;
  for (int i = 1; i < kXmsHandles; ++i) {
    uint16_t x = 0;
    ASSERT_EQ(xms_alloc(0, &x), 0) << i;
    hs.push_back(x);
  }
  EXPECT_EQ(xms_alloc(0, &h2), kXmsNoHandles);
  EXPECT_EQ(xms_free(hs.back()), 0);
  EXPECT_EQ(xms_alloc(0, &h2), 0);
}

TEST_F(DriversTest, XmsMoveErrorsTable) {
  power_on(64, 0);
  uint16_t h = 0;
  ASSERT_EQ(xms_alloc(4, &h), 0);   // 4096 bytes
  const uint32_t conv = xms_real_address(0x2000, 0);
  struct Case {
    const char* what;
    uint32_t length;
    uint16_t sh;
    uint32_t so;
    uint16_t dh;
    uint32_t doff;
    int err;
  };
  const Case cases[] = {
      {"to extended", 4096, 0, conv, h, 0, 0},
      {"back", 4096, h, 0, 0, conv, 0},
      {"nothing", 0, h, 4096, 0, conv, 0},
      {"odd length", 3, 0, conv, h, 0, kXmsInvalidLength},
      {"bad source handle", 2, 0x77, 0, 0, conv, kXmsInvalidSourceHandle},
      {"bad dest handle", 2, 0, conv, 0x77, 0, kXmsInvalidDestHandle},
      {"source offset past the block", 2, h, 4098, 0, conv, kXmsInvalidSourceOffset},
      {"dest offset past the block", 2, 0, conv, h, 4098, kXmsInvalidDestOffset},
      {"runs past the block", 4098, 0, conv, h, 0, kXmsInvalidLength},
      {"source past 1 MiB", 0x20, 0, xms_real_address(0xFFFF, 0xFFF0), h, 0, kXmsInvalidSourceOffset},
      {"dest past 1 MiB", 0x20, h, 0, 0, xms_real_address(0xFFFF, 0xFFF0), kXmsInvalidDestOffset},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    XmsMove* m = reinterpret_cast<XmsMove*>(far_ptr(0x3000, 0));
    xms_move_set(m, c.length, c.sh, c.so, c.dh, c.doff);
    EXPECT_EQ(xms_move({0x3000, 0}), c.err);
  }
}

TEST_F(DriversTest, XmsMoveRoundTripThroughTheStructureInMemory) {
  power_on(256, 0);
  uint16_t h = 0;
  ASSERT_EQ(xms_alloc(128, &h), 0);
  uint16_t seg = 0, largest = 0;
  ASSERT_EQ(dos_alloc(0x1001, &seg, &largest), 0);   // 64 KB + a paragraph
  const uint32_t bytes = 0x10010;
  uint8_t* p = far_ptr(seg, 0);
  for (uint32_t i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(i * 7 + i / 251);
  const std::vector<uint8_t> before(p, p + bytes);
  // The structure lies in DOS memory, as the swap engine's stub has it.
  uint16_t mseg = 0;
  ASSERT_EQ(dos_alloc(1, &mseg, &largest), 0);
  auto move = [&](uint16_t sh, uint32_t so, uint16_t dh, uint32_t doff) {
    xms_move_set(reinterpret_cast<XmsMove*>(far_ptr(mseg, 0)), bytes, sh, so, dh, doff);
    return xms_move({mseg, 0});
  };
  ASSERT_EQ(move(0, xms_real_address(seg, 0), h, 0x222), 0);
  std::memset(p, 0, bytes);
  ASSERT_EQ(move(h, 0x222, 0, xms_real_address(seg, 0)), 0);
  EXPECT_EQ(std::vector<uint8_t>(p, p + bytes), before);
  // A segment:offset with an offset of its own counts from there.
  ASSERT_EQ(move(0, xms_real_address(static_cast<uint16_t>(seg - 1), 0x10), h, 0), 0);
  std::memset(p, 0, bytes);
  ASSERT_EQ(move(h, 0, 0, xms_real_address(seg, 0)), 0);
  EXPECT_EQ(std::vector<uint8_t>(p, p + bytes), before);
  // Freed, the handle no longer moves anything.
  ASSERT_EQ(xms_free(h), 0);
  EXPECT_EQ(move(h, 0, 0, xms_real_address(seg, 0)), kXmsInvalidSourceHandle);
}

// A new block reads as zero wherever nothing was moved into it, also when
// it takes the room of one freed before it.
TEST_F(DriversTest, XmsBlockReadsZeroWhereNothingWasMovedIn) {
  power_on(256, 0);
  uint16_t seg = 0, mseg = 0, largest = 0;
  ASSERT_EQ(dos_alloc(0x100, &seg, &largest), 0);   // 4 KB
  ASSERT_EQ(dos_alloc(1, &mseg, &largest), 0);
  uint8_t* p = far_ptr(seg, 0);
  auto move = [&](uint32_t length, uint16_t sh, uint32_t so, uint16_t dh, uint32_t doff) {
    xms_move_set(reinterpret_cast<XmsMove*>(far_ptr(mseg, 0)), length, sh, so, dh, doff);
    return xms_move({mseg, 0});
  };
  const uint32_t conv = xms_real_address(seg, 0);
  uint16_t old = 0;
  ASSERT_EQ(xms_alloc(4, &old), 0);
  std::memset(p, 0xA5, 0x1000);
  ASSERT_EQ(move(0x1000, 0, conv, old, 0), 0);
  ASSERT_EQ(xms_free(old), 0);
  struct Case {
    const char* what;
    uint32_t write_at, write_len;   // what goes in first (length 0: nothing)
    uint32_t read_at, read_len;
  } cases[] = {
      {"nothing written", 0, 0, 0, 0x1000},
      {"read past what was written", 0, 0x100, 0x100, 0x200},
      {"the gap below a write", 0x800, 0x100, 0, 0x800},
      {"part of the gap below a write", 0x800, 0x100, 0x400, 0x200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint16_t h = 0;
    ASSERT_EQ(xms_alloc(4, &h), 0);
    std::memset(p, 0x11, 0x1000);
    if (c.write_len) {
      ASSERT_EQ(move(c.write_len, 0, conv, h, c.write_at), 0);
    }
    std::memset(p, 0x77, 0x1000);
    ASSERT_EQ(move(c.read_len, h, c.read_at, 0, conv), 0);
    EXPECT_EQ(std::vector<uint8_t>(p, p + c.read_len), std::vector<uint8_t>(c.read_len, 0));
    ASSERT_EQ(move(0x1000, h, 0, 0, conv), 0);
    for (uint32_t i = 0; i < 0x1000; ++i)
      ASSERT_EQ(p[i], i >= c.write_at && i < c.write_at + c.write_len ? 0x11 : 0) << i;
    ASSERT_EQ(xms_free(h), 0);
  }
}

// The same for EMS pages: those another handle filled and gave back read
// as zero in the next one, however many it takes of them.
TEST_F(DriversTest, EmsPagesReadZeroAfterAnotherHandleGaveThemBack) {
  power_on(0, 256);
  auto window = [](int w) { return far_ptr(static_cast<uint16_t>(kEmsFrameSeg + w * 0x400), 0); };
  for (const uint16_t pages : {3, 2, 5}) {
    SCOPED_TRACE(pages);
    uint16_t h = 0;
    ASSERT_EQ(ems_alloc(pages, &h), 0);
    for (uint16_t page = 0; page < pages; ++page) {
      ASSERT_EQ(ems_map(static_cast<uint8_t>(page % kEmsWindows), page, h), 0);
      const uint8_t* w = window(page % kEmsWindows);
      ASSERT_EQ(std::vector<uint8_t>(w, w + kEmsPageBytes), std::vector<uint8_t>(kEmsPageBytes, 0)) << page;
      std::memset(window(page % kEmsWindows), 0xC3, kEmsPageBytes);
    }
    ASSERT_EQ(ems_free(h), 0);
  }
}

TEST_F(DriversTest, EmsFunctionErrorsTable) {
  power_on(0, 256);   // 16 pages
  uint16_t free_pages = 0, total = 0;
  ASSERT_EQ(ems_page_counts(&free_pages, &total), 0);
  EXPECT_EQ(free_pages, 16);
  EXPECT_EQ(total, 16);
  uint16_t h = 0, h2 = 0;
  EXPECT_EQ(ems_alloc(0, &h), kEmsZeroPages);
  EXPECT_EQ(ems_alloc(17, &h), kEmsNotEnoughPagesTotal);
  ASSERT_EQ(ems_alloc(10, &h), 0);
  EXPECT_EQ(ems_alloc(7, &h2), kEmsNotEnoughPagesFree);
  ASSERT_EQ(ems_page_counts(&free_pages, &total), 0);
  EXPECT_EQ(free_pages, 6);
  struct Case {
    uint8_t physical;
    uint16_t logical, handle;
    int err;
  };
  const Case maps[] = {
      {0, 0, h, 0},          {3, 9, h, 0},          {0, kEmsUnmap, h, 0},
      {4, 0, h, kEmsPhysicalPageRange}, {0, 10, h, kEmsLogicalPageRange},
      {0, 0, 0x3F, kEmsInvalidHandle},  {0, 0, 0x400, kEmsInvalidHandle},
      {0, 0, 0, kEmsLogicalPageRange},   // the system handle has no pages
  };
  for (const Case& c : maps)
    EXPECT_EQ(ems_map(c.physical, c.logical, c.handle), c.err)
        << int(c.physical) << " " << c.logical << " " << c.handle;
  EXPECT_EQ(ems_free(0x3F), kEmsInvalidHandle);
  EXPECT_EQ(ems_free(h), 0);
  EXPECT_EQ(ems_free(h), kEmsInvalidHandle);
  EXPECT_EQ(ems_map(0, 0, h), kEmsInvalidHandle);
  ASSERT_EQ(ems_page_counts(&free_pages, &total), 0);
  EXPECT_EQ(free_pages, 16);
  // Every handle taken: 85h.
  int got = 0;
  for (; got < kEmsHandles; ++got)
    if (ems_alloc(1, &h) != 0) break;
  EXPECT_EQ(got, 16);   // pages run out first here
  power_on(0, 16 * kEmsHandles * 2);
  for (got = 0; got < kEmsHandles; ++got)
    if (ems_alloc(1, &h) != 0) break;
  EXPECT_EQ(got, kEmsHandles - 1);
  EXPECT_EQ(ems_alloc(1, &h), kEmsNoHandles);
}

TEST_F(DriversTest, EmsPageFrameShowsTheMappedPageThroughFarPointers) {
  power_on(64, 256);
  uint16_t h = 0, other = 0;
  ASSERT_EQ(ems_alloc(3, &h), 0);
  ASSERT_EQ(ems_alloc(1, &other), 0);
  auto window = [](int w) { return far_ptr(static_cast<uint16_t>(kEmsFrameSeg + w * 0x400), 0); };
  EXPECT_EQ(window(0)[0], 0xFF);   // nothing mapped yet
  for (uint16_t page = 0; page < 3; ++page) {
    ASSERT_EQ(ems_map(0, page, h), 0);
    std::memset(window(0), 'a' + page, kEmsPageBytes);
    poke16(kEmsFrameSeg, 0x3FFE, static_cast<uint16_t>(0x1000 + page));
  }
  ASSERT_EQ(ems_map(0, 0, other), 0);
  std::memset(window(0), 'z', kEmsPageBytes);
  for (uint16_t page = 0; page < 3; ++page) {
    SCOPED_TRACE(page);
    const int w = page + 1;
    ASSERT_EQ(ems_map(static_cast<uint8_t>(w), page, h), 0);
    EXPECT_EQ(window(w)[0], 'a' + page);
    EXPECT_EQ(peek16(static_cast<uint16_t>(kEmsFrameSeg + w * 0x400), 0x3FFE), 0x1000 + page);
  }
  EXPECT_EQ(window(0)[100], 'z');
  // Unmapped: FFh, and writes there are lost.
  ASSERT_EQ(ems_map(2, kEmsUnmap, h), 0);
  EXPECT_EQ(window(2)[5], 0xFF);
  window(2)[5] = 0;
  ASSERT_EQ(ems_map(2, 1, h), 0);
  EXPECT_EQ(window(2)[5], 'b');
  // An XMS move out of the frame sees what is mapped.
  uint16_t xh = 0;
  ASSERT_EQ(xms_alloc(16, &xh), 0);
  uint16_t mseg = 0, largest = 0;
  ASSERT_EQ(dos_alloc(1, &mseg, &largest), 0);
  xms_move_set(reinterpret_cast<XmsMove*>(far_ptr(mseg, 0)), kEmsPageBytes, 0, xms_real_address(0xE800, 0), xh, 0);
  ASSERT_EQ(xms_move({mseg, 0}), 0);
  ASSERT_EQ(ems_map(2, 0, other), 0);
  xms_move_set(reinterpret_cast<XmsMove*>(far_ptr(mseg, 0)), kEmsPageBytes, xh, 0, 0, xms_real_address(0xE800, 0));
  ASSERT_EQ(xms_move({mseg, 0}), 0);   // page 'z' of the other handle gets page 1's bytes
  ASSERT_EQ(ems_map(0, kEmsUnmap, other), 0);
  ASSERT_EQ(ems_map(0, 0, other), 0);
  EXPECT_EQ(window(0)[0], 'b');
  // Freeing the handle unmaps its windows.
  ASSERT_EQ(ems_free(h), 0);
  EXPECT_EQ(window(1)[0], 0xFF);
  EXPECT_EQ(window(3)[0], 0xFF);
}

// A page shown in two windows is the same bytes in both, and moves and
// far pointers that cross from one window to the next reach the page each
// one shows, not the bytes that follow in the first.
TEST_F(DriversTest, EmsWindowsAreViewsOfTheirPages) {
  power_on(64, 256);
  uint16_t h = 0;
  ASSERT_EQ(ems_alloc(3, &h), 0);
  auto window = [](int w) { return far_ptr(static_cast<uint16_t>(kEmsFrameSeg + w * 0x400), 0); };
  for (uint16_t page = 0; page < 3; ++page) {
    ASSERT_EQ(ems_map(0, page, h), 0);
    std::memset(window(0), 'a' + page, kEmsPageBytes);
  }
  ASSERT_EQ(ems_map(1, 2, h), 0);
  ASSERT_EQ(ems_map(2, 0, h), 0);
  ASSERT_EQ(ems_map(3, 2, h), 0);
  poke8(kEmsFrameSeg + 0x400, 7, 'Q');
  EXPECT_EQ(window(3)[7], 'Q');
  EXPECT_EQ(peek16(kEmsFrameSeg + 0x400, 0x3FFF), 'c' | 'a' << 8);   // the last byte of one, the first of the next
  uint16_t xh = 0, mseg = 0, largest = 0;
  ASSERT_EQ(xms_alloc(64, &xh), 0);
  ASSERT_EQ(dos_alloc(1, &mseg, &largest), 0);
  auto move = [&](uint32_t length, uint16_t sh, uint32_t so, uint16_t dh, uint32_t doff) {
    xms_move_set(reinterpret_cast<XmsMove*>(far_ptr(mseg, 0)), length, sh, so, dh, doff);
    return xms_move({mseg, 0});
  };
  // Windows 1 to 3 out to extended memory: pages 2, 0 and 2 again.
  ASSERT_EQ(move(3 * kEmsPageBytes, 0, xms_real_address(0xE400, 0), xh, 0), 0);
  std::vector<uint8_t> out(3 * kEmsPageBytes);
  uint16_t seg = 0;
  ASSERT_EQ(dos_alloc(0xC00, &seg, &largest), 0);
  ASSERT_EQ(move(3 * kEmsPageBytes, xh, 0, 0, xms_real_address(seg, 0)), 0);
  std::memcpy(out.data(), far_ptr(seg, 0), out.size());
  EXPECT_EQ(out[7], 'Q');
  EXPECT_EQ(out[kEmsPageBytes], 'a');
  EXPECT_EQ(out[2 * kEmsPageBytes + 7], 'Q');
  EXPECT_EQ(out[3 * kEmsPageBytes - 1], 'c');
  // Within the frame, as if through a buffer: window 2 (page 0) onto
  // windows 1 and 3 (both page 2) and half of window 2 itself.
  ASSERT_EQ(move(kEmsPageBytes + 0x100, 0, xms_real_address(0xE800, 0), 0, xms_real_address(0xE400, 0x3F00)), 0);
  EXPECT_EQ(window(1)[0x3EFF], 'c');
  EXPECT_EQ(window(1)[0x3F00], 'a');
  EXPECT_EQ(window(3)[0x3FFF], 'a');
  EXPECT_EQ(window(2)[0x3EFF], 'a');
  EXPECT_EQ(window(2)[0x3F00], 'c');
  EXPECT_EQ(window(2)[0x3F07], 'Q');
}

}  // namespace
}  // namespace tav
