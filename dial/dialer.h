// TADIAL: dials the telephone number of its command line through a modem
// on COM1-COM3, with tone or pulse dialling as TADIAL.CNF in the current
// directory says; a setup form writes that file when it is missing or not
// valid.
#pragma once
#include <cstdint>

#include "toolkit/colorset.h"
#include "toolkit/window.h"

namespace tav {

// The settings, laid out as in TADIAL.CNF after its signature so that the
// three bytes are read and written in one piece.
struct DialSettings {
  char dial_method;        // 'T' tone, 'P' pulse
  uint8_t port_index[2];   // 0-2 for COM1-COM3, little-endian
};
static_assert(sizeof(DialSettings) == 3);

constexpr int kMaxNumberLength = 60;
constexpr const char* kDialConfigName = "TADIAL.CNF";

extern DialSettings dial_settings;
extern Window* dial_window;
extern const ColorSet kDialColors;

uint16_t dial_port_index();

// Whether name holds settings the dialer takes; nothing is shown or changed.
bool dial_file_loads(const char* name);
// Reads the settings, or runs the setup.
void load_dial_config();
// Asks for both settings in the open window and writes the file. ESC ends
// the program.
void run_dial_setup();
// The modem dialogue on the port: dial, wait for the user to take the
// handset, hang the modem up; the port's line settings are put back.
void dial_number(uint16_t port_index, const char* number);

int tadial_main(int argc, char** argv);

}  // namespace tav
