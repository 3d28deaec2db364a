// Critical errors (interrupt 24h): what DOS tells the program's handler
// about a drive that fails, the handler's answer, and what DOS makes of
// the answer. The file services raise them (platform/dos_file.h).
#pragma once
#include <cstddef>
#include <cstdint>

namespace tav {

// The error code DOS passes in the low byte of DI.
enum class CriticalKind : uint8_t {
  WriteProtected = 0x00,
  NotReady = 0x02,
  SectorNotFound = 0x08,
  WriteFault = 0x0A,
  ReadFault = 0x0B,
  GeneralFailure = 0x0C,
};

// Answers the handler may give (AH bits 3-5).
constexpr uint8_t kCritAllowFail = 0x08;
constexpr uint8_t kCritAllowRetry = 0x10;
constexpr uint8_t kCritAllowIgnore = 0x20;

// Where on the disk it happened (AH bits 1-2).
constexpr uint8_t kCritAreaDos = 0;
constexpr uint8_t kCritAreaFat = 1;
constexpr uint8_t kCritAreaDirectory = 2;
constexpr uint8_t kCritAreaData = 3;

// The device that failed. A disk error names the drive's block driver;
// the character devices have drivers of their own in DOS's driver chain.
enum class CriticalDevice : uint8_t { Disk, Con, Aux, Prn };

struct CriticalError {
  uint8_t drive = 0;   // AL: 0 = A
  CriticalKind kind = CriticalKind::GeneralFailure;
  bool write = false;  // AH bit 0
  uint8_t area = kCritAreaData;
  uint8_t allowed = kCritAllowFail | kCritAllowRetry;
  CriticalDevice device = CriticalDevice::Disk;
  // With a disk's driver: DOS found the drive's allocation table in
  // memory damaged, which it reports as a non-disk error (AH bit 7).
  bool bad_fat = false;
};
// The AH byte the handler would see.
uint8_t critical_ah(const CriticalError& e);

// The registers DOS hands its interrupt 24h handler: AX (AH as above,
// bit 7 set for anything but a disk error; AL the drive), DI (the error
// code in the low byte) and BP:SI, the failing device's driver header
// (attribute word at offset 4, bit 15 for a character device; the name
// at offset 10, eight blank-padded characters).
struct CriticalRegisters {
  uint16_t ax = 0, di = 0, bp = 0, si = 0;
};
CriticalRegisters critical_registers(const CriticalError& e);

// The handler's answer in AL.
constexpr int kCritIgnore = 0;
constexpr int kCritRetry = 1;
constexpr int kCritAbort = 2;
constexpr int kCritFail = 3;
constexpr int kCritNoHandler = -1;

using CriticalHandler = int (*)(const CriticalError&);

// DOS errors for a critical error that nobody answered (its code + 19),
// and for one answered fail.
constexpr int kErrWriteProtect = 19;
constexpr int kErrNotReady = 21;
constexpr int kErrSectorNotFound = 27;
constexpr int kErrWriteFault = 29;
constexpr int kErrReadFault = 30;
constexpr int kErrGeneralFailure = 31;
constexpr int kErrFailOnInt24 = 83;
int critical_dos_error(CriticalKind kind);

// Installs the program's handler: vector 24h is pointed at a stub of its
// own in DOS's data, and the handler is in effect while the vector points
// there, so a program that saves and restores the vector gets the handler
// back with it. nullptr puts back the vector the program was started with
// (PSP:12h).
void dos_set_critical_handler(CriticalHandler handler);
// The handler vector 24h points at now, or nullptr.
CriticalHandler dos_get_critical_handler();

// Raises e for the running program and gives the answer as DOS takes it:
// an ignore or retry the error does not allow counts as fail, a fail it
// does not allow as abort, anything above 3 as fail. Abort closes the
// program's files and ends it with return code 0 (termination type 2).
// kCritNoHandler when no handler is installed.
int dos_raise_critical(const CriticalError& e);

// True when the running program was ended by an abort answer, which
// function 4Dh reports as termination type 2.
bool dos_critical_aborted();

// A test machine that makes drives fail. The file services ask it before
// every attempt at an operation on a drive.
class DriveFaults {
 public:
  virtual ~DriveFaults() = default;
  // True when this attempt fails with *kind.
  virtual bool drive_fault(int drive, bool write, CriticalKind* kind) = 0;
  // Of want bytes about to be written to the drive, how many it still has
  // room for; those are taken. A full disk is no error to DOS: the write
  // gives a shorter count.
  virtual size_t take_room(int drive, size_t want) { (void)drive; return want; }
};

// Power-on: no handler, no abort.
void critical_reset();

}  // namespace tav
