// The EMS driver: pages beside the image, shown in the page frame by
// pointing its windows at them.
#include "platform/ems.h"

#include <cstring>
#include <memory>
#include <vector>

#include "platform/machine.h"
#include "platform/memory.h"

namespace tav {

static_assert(kEmsFrameSeg * 16u == kFrameLinear && kEmsPageBytes == kFrameWindowBytes && kEmsWindows == kFrameWindows);

namespace {

using Page = std::unique_ptr<uint8_t[]>;

struct Handle {
  bool used = false;
  std::vector<Page> pages;
};

struct Window {
  int handle = -1;   // -1: unmapped
  uint16_t page = 0;
};

bool g_present = false;
uint16_t g_total_pages = 0;
Handle g_handles[kEmsHandles];
Window g_windows[kEmsWindows];
// Pages given back, kept for the next allocation: a swap takes as many
// pages each time, and getting and returning them from the host's heap
// cost more than copying the image into them.
std::vector<Page> g_spare;

// What a window shows while nothing is mapped there: its own bytes.
uint8_t* window_bytes(int w) { return memory_base() + kFrameLinear + static_cast<uint32_t>(w) * kEmsPageBytes; }

uint16_t pages_used() {
  size_t n = 0;
  for (const Handle& h : g_handles) n += h.pages.size();
  return static_cast<uint16_t>(n);
}

bool valid_handle(uint16_t h) { return h < kEmsHandles && g_handles[h].used; }

// The window shows nothing: its own bytes, all FFh since it was mapped.
void unmap(int w) {
  g_windows[w].handle = -1;
  memory_show_in_frame(w, nullptr);
}

}  // namespace

void ems_reset() {
  for (int w = 0; w < kEmsWindows; ++w) unmap(w);
  for (Handle& h : g_handles) h = Handle{};
  g_spare.clear();
  const uint32_t pages = machine_config().ems_kb / 16;
  g_total_pages = static_cast<uint16_t>(pages > 2048 ? 2048 : pages);   // LIM 4.0: 32 MB
  g_present = g_total_pages > 0;
  if (!g_present) return;
  g_handles[0].used = true;
  uint8_t* dev = far_ptr(kEmsDriverSeg, 0);
  std::memset(dev, 0, kEmsHandlerOff + 1);
  std::memset(dev, 0xFF, 4);
  dev[5] = 0xC0;   // character device with IOCTL, as expanded memory managers declare
  std::memcpy(dev + 10, "EMMXXXX0", 8);
  dev[kEmsHandlerOff] = 0xCF;
  dos_set_vector(0x67, {kEmsDriverSeg, kEmsHandlerOff});
  for (int w = 0; w < kEmsWindows; ++w) std::memset(window_bytes(w), 0xFF, kEmsPageBytes);
}

bool ems_driver_present() {
  const FarAddr v = dos_get_vector(0x67);
  return std::memcmp(far_ptr(v.seg, 0x0A), "EMMXXXX0", 8) == 0;
}

// Without a driver the vector points at a lone IRET: AH comes back as the
// function number, which callers read as an error.
int ems_status() { return g_present ? 0 : 0x40; }

int ems_page_frame(uint16_t* seg) {
  if (!g_present) return 0x41;
  *seg = kEmsFrameSeg;
  return 0;
}

int ems_page_counts(uint16_t* free_pages, uint16_t* total_pages) {
  if (!g_present) return 0x42;
  *free_pages = static_cast<uint16_t>(g_total_pages - pages_used());
  *total_pages = g_total_pages;
  return 0;
}

int ems_alloc(uint16_t pages, uint16_t* handle) {
  if (!g_present) return 0x43;
  if (pages == 0) return kEmsZeroPages;
  if (pages > g_total_pages) return kEmsNotEnoughPagesTotal;
  if (pages > g_total_pages - pages_used()) return kEmsNotEnoughPagesFree;
  for (uint16_t h = 1; h < kEmsHandles; ++h) {
    if (g_handles[h].used) continue;
    // A new page reads as zero, whether it comes from the host or was
    // another handle's.
    Handle& got = g_handles[h];
    got.used = true;
    got.pages.reserve(pages);
    while (got.pages.size() < pages) {
      if (g_spare.empty()) {
        got.pages.emplace_back(new uint8_t[kEmsPageBytes]());
        continue;
      }
      got.pages.push_back(std::move(g_spare.back()));
      g_spare.pop_back();
      std::memset(got.pages.back().get(), 0, kEmsPageBytes);
    }
    *handle = h;
    return 0;
  }
  return kEmsNoHandles;
}

int ems_map(uint8_t physical, uint16_t logical, uint16_t handle) {
  if (!g_present) return 0x44;
  if (!valid_handle(handle)) return kEmsInvalidHandle;
  if (physical >= kEmsWindows) return kEmsPhysicalPageRange;
  if (logical != kEmsUnmap && logical >= g_handles[handle].pages.size()) return kEmsLogicalPageRange;
  if (logical == kEmsUnmap) {
    unmap(physical);
    return 0;
  }
  // What was written to the window while it showed nothing is lost; it
  // reads FFh again when next it shows nothing.
  if (g_windows[physical].handle < 0) std::memset(window_bytes(physical), 0xFF, kEmsPageBytes);
  memory_show_in_frame(physical, g_handles[handle].pages[logical].get());
  g_windows[physical] = {handle, logical};
  return 0;
}

int ems_free(uint16_t handle) {
  if (!g_present) return 0x45;
  if (!valid_handle(handle)) return kEmsInvalidHandle;
  for (int w = 0; w < kEmsWindows; ++w)
    if (g_windows[w].handle == handle) unmap(w);
  for (Page& page : g_handles[handle].pages) g_spare.push_back(std::move(page));
  g_handles[handle].pages.clear();
  // The system handle stays, with no pages, as LIM 4.0 has it.
  if (handle != 0) g_handles[handle].used = false;
  return 0;
}

int ems_version(uint8_t* version) {
  if (!g_present) return 0x46;
  *version = 0x40;
  return 0;
}

}  // namespace tav
