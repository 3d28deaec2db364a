// The dialer: its window, TADIAL.CNF and the setup form, and the modem
// dialogue through the BIOS serial services. The port's own line settings
// are read from its UART before dialling and written back afterwards, so
// a communications program that set the port up finds it as it left it.
#include "dial/dialer.h"

#include <cstdlib>
#include <cstring>

#include "menu/shell/data_file.h"
#include "platform/platform.h"
#include "toolkit/event.h"
#include "toolkit/field.h"
#include "toolkit/keys.h"
#include "toolkit/msgbox.h"
#include "toolkit/profile.h"
#include "toolkit/screen.h"
#include "toolkit/toolkit.h"

namespace tav {

DialSettings dial_settings;
Window* dial_window = nullptr;
const ColorSet kDialColors = {0x1F, 0x17, 0x1E, 0x5E, 0x31, 0, 0};

namespace {

constexpr ColorSet kDialErrorColors = {0x4E, 0x47, 0x4E, 0x47, 0x47, 0, 0};
constexpr char kSignature[] = "TADIAL10";
constexpr int kSignatureLength = 8;
constexpr int kInteriorColumns = 39;
constexpr int kKeySpace = 32;
constexpr uint8_t kLine2400_8N1 = 0xA3;   // BIOS parameters: 2400 baud, no parity, 1 stop, 8 bits
constexpr uint16_t kTimeOutBit = 0x8000;  // AH bit 7
constexpr int kDrainSeconds = 2;
constexpr char kHangUp[] = "ATH0\r";

void dial_reset() {
  dial_settings = {};
  dial_window = nullptr;
}

void set_port_index(uint16_t index) {
  dial_settings.port_index[0] = static_cast<uint8_t>(index);
  dial_settings.port_index[1] = static_cast<uint8_t>(index >> 8);
}

bool settings_valid(const DialSettings& s) {
  const uint16_t port = static_cast<uint16_t>(s.port_index[0] | s.port_index[1] << 8);
  return (s.dial_method == 'T' || s.dial_method == 'P') && port < kSerialPorts;
}

// ESC in the setup: nothing is dialled and nothing written.
[[noreturn]] void end_from_setup() {
  dial_window = DeleteWindow(dial_window);
  dos_terminate(0);
}

enum class DialFile { kValid, kMissing, kInvalid };

// The settings of the file name into out when it is a sound one. A file
// cut short or holding a method or port we cannot dial with is as good as
// a wrong signature.
DialFile read_dial_file(const char* name, DialSettings* out) {
  DataReader r;
  if (reader_open(&r, name) != 0) return DialFile::kMissing;
  // The signature is read as a line of at most 8 characters.
  char sig[kSignatureLength];
  int n = 0;
  while (n < kSignatureLength) {
    const int b = reader_byte(&r);
    if (b < 0) break;
    sig[n++] = static_cast<char>(b);
    if (b == '\n') break;
  }
  DialSettings read{};
  const bool valid = n == kSignatureLength && std::memcmp(sig, kSignature, kSignatureLength) == 0 &&
                     reader_bytes(&r, &read, sizeof read) == sizeof read && settings_valid(read);
  reader_close(&r);
  if (!valid) return DialFile::kInvalid;
  *out = read;
  return DialFile::kValid;
}


void save_settings() {
  // Through a temporary file made new: an existing name (a symbolic link
  // among them) is never written through, and a failed write leaves the
  // old file as it was. There is no message for a file that cannot be
  // made; the setup simply runs again next time. The setup runs because
  // the file there did not load, so that one is kept as TADIAL.BAD and a
  // good TADIAL.BAK stays.
  DataWriter w;
  if (writer_begin(&w, kDialConfigName) != 0) return;
  writer_put(&w, kSignature, kSignatureLength);
  writer_put(&w, &dial_settings, sizeof dial_settings);
  writer_commit(&w, dial_file_loads);
}

void teletype(const char* text) {
  for (; *text; ++text) bios_teletype(static_cast<uint8_t>(*text));
}

// Sends every character of text; false at the first time-out.
bool send_all(int port, const char* text) {
  for (; *text; ++text)
    if (bios_serial_send(port, static_cast<uint8_t>(*text)) & kTimeOutBit) return false;
  return true;
}

// The dial command: ATDT or ATDP, the number's digits and commas (the
// modem's pause) in order, ';' to keep the modem in command mode, CR.
void build_dial_command(char method, const char* number, char* out) {
  char* p = out;
  for (const char* s = method == 'P' ? "ATDP" : "ATDT"; *s; ++s) *p++ = *s;
  for (const char* s = number; *s; ++s)
    if ((*s >= '0' && *s <= '9') || *s == ',') *p++ = *s;
  *p++ = ';';
  *p++ = '\r';
  *p = '\0';
}

// After the hang-up command: until the UART says the last byte has left
// the port, so the line settings are not put back under it.
void wait_until_sent(uint16_t base) {
  const int64_t until = monotonic_ms() + kDrainSeconds * 1000LL;
  while (!(port_in8(static_cast<uint16_t>(base + uart::kLsr)) & uart::kLsrTemt) && monotonic_ms() < until) {
  }
}

}  // namespace

bool dial_file_loads(const char* name) {
  DialSettings ignored{};
  return read_dial_file(name, &ignored) == DialFile::kValid;
}

uint16_t dial_port_index() {
  return static_cast<uint16_t>(dial_settings.port_index[0] | dial_settings.port_index[1] << 8);
}

void run_dial_setup() {
  dial_settings.dial_method = 'T';
  char method[2] = {'T', '\0'};
  char port[2] = {'1', '\0'};
  PutText(2, 1, "Tone or Pulse.....");
  PutText(2, 3, "COMM Port Number..");
  for (;;) {
    if (EditLine(21, 1, kDialColors.highlight, method, 1, FIELD_UPPER) == KEY_ESC) end_from_setup();
    if (method[0] == 'T' || method[0] == 'P') break;
    Beep();
  }
  dial_settings.dial_method = method[0];
  int n = 0;
  for (;;) {
    if (EditLine(21, 3, kDialColors.highlight, port, 1, FIELD_DIGITS) == KEY_ESC) end_from_setup();
    n = std::atoi(port);
    if (n >= 1 && n <= kSerialPorts) break;
    ErrorBox("Numbers 1 thru 3 only");
  }
  set_port_index(static_cast<uint16_t>(n - 1));
  save_settings();
}

void load_dial_config() {
  switch (read_dial_file(kDialConfigName, &dial_settings)) {
    case DialFile::kValid:
      return;
    case DialFile::kMissing:
      ErrorBox("Could not fine TADIAL.CNF - running setup");
      break;
    case DialFile::kInvalid:
      ErrorBox("Not a valid TADIAL.CNF file - running setup");
      break;
  }
  run_dial_setup();
}

void dial_number(uint16_t port_index, const char* number) {
  if (port_index >= kSerialPorts) return;
  const uint16_t base = peek16(kBiosDataSeg, static_cast<uint16_t>(bda::kComPorts + port_index * 2));
  if (base == 0) return;
  const auto reg = [base](uint16_t r) { return static_cast<uint16_t>(base + r); };
  const uint8_t lcr = port_in8(reg(uart::kLcr));
  port_out8(reg(uart::kLcr), lcr | uart::kDlab);
  const uint8_t divisor_low = port_in8(reg(uart::kData));
  const uint8_t divisor_high = port_in8(reg(uart::kIer));
  port_out8(reg(uart::kLcr), lcr & static_cast<uint8_t>(~uart::kDlab));
  const uint8_t ier = port_in8(reg(uart::kIer));

  bios_serial_init(port_index, kLine2400_8N1);
  char command[4 + kMaxNumberLength + 3];
  build_dial_command(dial_settings.dial_method, number, command);
  if (send_all(port_index, command)) {
    // From here the modem holds the line: should the program be ended
    // before the space bar (a signal, the terminal gone), the platform
    // sends the hang-up itself, so the line is not left off-hook.
    serial_set_hang_up(port_index, kHangUp);
    teletype("Pick up phone and press SPACE BAR.");
    while (WaitEvent() != kKeySpace) {
    }
    send_all(port_index, kHangUp);   // time-outs ignored: the call is on the handset
    serial_set_hang_up(port_index, nullptr);
    wait_until_sent(base);
  } else {
    teletype("Modem not responding.");
    while (WaitEvent() != KEY_ESC) {
    }
  }

  port_out8(reg(uart::kLcr), port_in8(reg(uart::kLcr)) | uart::kDlab);
  port_out8(reg(uart::kData), divisor_low);
  port_out8(reg(uart::kIer), divisor_high);
  port_out8(reg(uart::kLcr), 0);
  port_out8(reg(uart::kIer), ier);
  port_out8(reg(uart::kLcr), lcr);
}

int tadial_main(int argc, char** argv) {
  dial_reset();
  toolkit_reset();
  SetToolkitProfile(DIALER_PROFILE);
  if (argc < 2) return 1;
  const char* number = argv[1];
  const int length = static_cast<int>(std::strlen(number));
  if (length > kMaxNumberLength) return 2;

  dial_window = NewWindow(20, 8, 60, 14);
  if (!dial_window) return 0;
  SetWindowStyle(dial_window, FRAME_SINGLE, " TA DIAL ", 1, 0);
  SetWindowColors(dial_window, &kDialColors);
  if (!OpenWindow(dial_window)) {
    dial_window = DeleteWindow(dial_window);
    return 0;
  }
  error_colors = kDialErrorColors;
  load_dial_config();

  // The setup leaves the field colour current; the window is cleared in
  // its own.
  con_textattr(static_cast<uint8_t>(kDialColors.text));
  con_clrscr();
  PutText(16, 2, "Dialing...");
  // A number too long for the centring is written from the first column
  // and goes on in the row below: the interior is 39 columns wide.
  if (length <= kInteriorColumns)
    PutText((42 - length) / 2, 3, number);
  else
    PutText(1, 3, number);
  con_gotoxy(4, 5);
  CursorOff();
  dial_number(dial_port_index(), number);
  dial_window = DeleteWindow(dial_window);
  return 0;
}

}  // namespace tav
