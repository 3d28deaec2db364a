// The EMS driver (LIM EMS 4.0 functions 40h-46h): recognised by its device
// name "EMMXXXX0" at offset 0Ah of the segment interrupt 67h points into;
// logical pages of 16 KB kept beside the image and shown in the four
// windows of the page frame. Every call gives 0 or the error in AH.
//
// Mapping a page points the window at it, as an expanded memory board
// decodes the window's addresses to one of its pages: far_ptr, peek/poke
// and XMS moves reach the page itself, and nothing is copied. A far
// pointer into the frame reaches to the end of its window. An unmapped
// window reads FFh and what is written to it is lost at the next mapping,
// as with no memory behind the bus. One logical page shown in two windows
// at once is the same bytes in both.
#pragma once
#include <cstdint>

namespace tav {

constexpr uint8_t kEmsInternalError = 0x80;
constexpr uint8_t kEmsInvalidHandle = 0x83;
constexpr uint8_t kEmsUndefinedFunction = 0x84;
constexpr uint8_t kEmsNoHandles = 0x85;
constexpr uint8_t kEmsNotEnoughPagesTotal = 0x87;
constexpr uint8_t kEmsNotEnoughPagesFree = 0x88;
constexpr uint8_t kEmsZeroPages = 0x89;
constexpr uint8_t kEmsLogicalPageRange = 0x8A;
constexpr uint8_t kEmsPhysicalPageRange = 0x8B;

constexpr uint16_t kEmsDriverSeg = 0x0118;   // device header, in DOS's block
constexpr uint16_t kEmsHandlerOff = 0x0012;  // where vector 67h points: IRET
constexpr uint16_t kEmsFrameSeg = 0xE000;
constexpr uint16_t kEmsPageBytes = 0x4000;
constexpr int kEmsWindows = 4;
constexpr int kEmsHandles = 64;             // handle 0 is the system's, with no pages
constexpr uint16_t kEmsUnmap = 0xFFFF;

// Whether "EMMXXXX0" is at offset 0Ah of vector 67h's segment: the check
// a program makes before it calls the driver.
bool ems_driver_present();

// Function 40h.
int ems_status();
// Function 41h: BX, the page frame segment.
int ems_page_frame(uint16_t* seg);
// Function 42h: BX unallocated pages, DX total pages.
int ems_page_counts(uint16_t* free_pages, uint16_t* total_pages);
// Function 43h.
int ems_alloc(uint16_t pages, uint16_t* handle);
// Function 44h: AL physical page, BX logical page (FFFFh unmaps), DX handle.
int ems_map(uint8_t physical, uint16_t logical, uint16_t handle);
// Function 45h: the pages go back; windows that showed them are unmapped.
int ems_free(uint16_t handle);
// Function 46h: AL 40h for 4.0.
int ems_version(uint8_t* version);

// Power-on from the machine's configuration (ems_kb, 0 = no driver).
void ems_reset();

}  // namespace tav
