// Test adapter: scripted keyboard, virtual clock, temporary drives.
#include "platform/sim/sim_machine.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <fstream>

#include "platform/dos_memory.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "platform/video.h"

namespace tav::sim {

namespace {

// Days since 1970-01-01 for a civil date, and back.
int64_t days_from_civil(int y, int m, int d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void civil_from_days(int64_t z, int* y, int* m, int* d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  *d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  *m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *y = static_cast<int>(yoe + era * 400 + (*m <= 2));
}

// Scan codes of the US keyboard for the printable characters 32-126.
constexpr uint8_t kScanOf[95] = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28, 0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  //  !"#$%&'()*+,-./
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 0-9:;<=>?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // @A-O
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // P-Z[\]^_
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // `a-o
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,        // p-z{|}~
};

}  // namespace

uint16_t key_word(int code) {
  if (code >= 256) return static_cast<uint16_t>((code - 256) << 8);
  switch (code) {
    case 8: return 0x0E08;
    case 9: return 0x0F09;
    case 13: return 0x1C0D;
    case 27: return 0x011B;
    default: break;
  }
  if (code >= 1 && code <= 26) return static_cast<uint16_t>(kScanOf['a' - 32 + code - 1] << 8 | code);
  if (code >= 32 && code < 127) return static_cast<uint16_t>(kScanOf[code - 32] << 8 | code);
  return static_cast<uint16_t>(code & 0xFF);
}

SimMachine::SimMachine() {
  for (int64_t& r : room_) r = -1;
  std::string tmpl = (std::filesystem::temp_directory_path() / "tavsim-XXXXXX").string();
  if (mkdtemp(tmpl.data())) root_ = tmpl;
  set_time(2026, 12, 22, 10, 0, 0);
  config.drives.push_back({'C', drive_dir('C')});
  config.start_dir = "C:\\";
}

SimMachine::~SimMachine() {
  std::error_code ec;
  if (!root_.empty()) std::filesystem::remove_all(root_, ec);
}

std::string SimMachine::drive_dir(char letter) {
  const std::string dir = root_ + "/" + static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  return dir;
}

SimMachine& SimMachine::fail_drive(char letter, CriticalKind kind, int times) {
  const int d = std::toupper(static_cast<unsigned char>(letter)) - 'A';
  if (d >= 0 && d < 26) faults_[d] = {kind, times};
  return *this;
}

void SimMachine::clear_drive(char letter) { fail_drive(letter, CriticalKind::NotReady, 0); }

SimMachine& SimMachine::disk_full_after(char letter, int64_t bytes) {
  const int d = std::toupper(static_cast<unsigned char>(letter)) - 'A';
  if (d >= 0 && d < 26) room_[d] = bytes;
  return *this;
}

size_t SimMachine::take_room(int drive, size_t want) {
  if (drive < 0 || drive >= 26 || room_[drive] < 0) return want;
  const size_t n = std::min<size_t>(want, static_cast<size_t>(room_[drive]));
  room_[drive] -= static_cast<int64_t>(n);
  return n;
}

bool SimMachine::drive_fault(int drive, bool write, CriticalKind* kind) {
  if (drive < 0 || drive >= 26) return false;
  DriveFault& f = faults_[drive];
  if (f.times == 0) return false;
  const bool writes_only = f.kind == CriticalKind::WriteProtected || f.kind == CriticalKind::WriteFault;
  if ((writes_only && !write) || (f.kind == CriticalKind::ReadFault && write)) return false;
  if (f.times > 0) --f.times;
  *kind = f.kind;
  return true;
}

static std::string upper_name(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

SimMachine& SimMachine::program(const std::string& dos_name, SimProgram fn, uint16_t image_paragraphs) {
  const std::string name = upper_name(dos_name);
  programs_.push_back({name, std::move(fn), image_paragraphs});
  if (name.size() > 3 && name[1] == ':' && name[2] == '\\') {
    std::string host = drive_dir(name[0]);
    std::string rest = name.substr(3);
    for (char& c : rest)
      if (c == '\\') c = '/';
    host += "/" + rest;
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(host).parent_path(), ec);
    if (!std::filesystem::exists(host, ec)) std::ofstream(host, std::ios::binary) << "MZ";
  }
  return *this;
}

const SimMachine::Registered* SimMachine::registered(const std::string& dos_path) const {
  const std::string full = upper_name(dos_path);
  const std::string base = full.substr(full.find_last_of("\\:") + 1);
  for (const Registered& r : programs_)
    if (r.name == full) return &r;
  for (const Registered& r : programs_)
    if (r.name == base) return &r;
  return nullptr;
}

int SimMachine::exec_probe(const ExecChild& child, uint16_t* image_paragraphs) {
  const Registered* r = registered(child.dos_path);
  if (!r) return kErrBadFormat;
  *image_paragraphs = r->image;
  return 0;
}

int SimMachine::exec_run(const ExecChild& child, ExecEnd* end) {
  const Registered* r = registered(child.dos_path);
  if (!r) return kErrBadFormat;
  SimChild c{child.dos_path, child.tail, dos_env_block_strings(child.env_seg), child.psp, child.env_seg,
             child.env_left_out};
  // A copy: the program may register others while it runs.
  const SimProgram fn = r->fn;
  end->type = kEndNormal;
  end->code = static_cast<uint8_t>(fn(c));
  return 0;
}

uint32_t scribble_free_memory(uint8_t pattern) {
  uint32_t filled = 0;
  const uint16_t psp = dos_get_psp();
  const uint16_t own = peek16(static_cast<uint16_t>(psp - 1), offsetof(Mcb, size));
  if (own > kPspParagraphs) {
    std::memset(far_ptr(static_cast<uint16_t>(psp + kPspParagraphs), 0), pattern, (own - kPspParagraphs) * 16u);
    filled += own - kPspParagraphs;
  }
  for (;;) {
    uint16_t seg = 0, largest = 0;
    if (dos_alloc(0xFFFF, &seg, &largest) == 0) largest = 0xFFFF;
    else if (largest == 0 || dos_alloc(largest, &seg, nullptr) != 0) break;
    std::memset(far_ptr(seg, 0), pattern, largest * 16u);
    filled += largest;
  }
  return filled;
}

SimModem& SimMachine::modem(int port) {
  auto& m = modems_[port];
  if (!m) m = std::make_unique<SimModem>();
  return *m;
}

SerialLine* SimMachine::serial_line(int port) { return port >= 0 && port < kSerialPorts ? modems_[port].get() : nullptr; }

SimMachine& SimMachine::keys(std::string_view text) {
  for (char c : text) script_.push_back({static_cast<unsigned char>(c), nullptr});
  return *this;
}

SimMachine& SimMachine::key(int code) {
  script_.push_back({code, nullptr});
  return *this;
}

SimMachine& SimMachine::step(std::function<void()> fn) {
  script_.push_back({-1, std::move(fn)});
  return *this;
}

SimMachine& SimMachine::mouse(int col, int row, uint8_t buttons) {
  Item item;
  item.is_mouse = true;
  item.col = col;
  item.row = row;
  item.buttons = buttons;
  script_.push_back(std::move(item));
  mouse_col_ = col;
  mouse_row_ = row;
  return *this;
}

// A hand moves the pointer there first and presses after; a press that
// comes with a movement is one the toolkit ignores.
SimMachine& SimMachine::click(int col, int row) { return press(col, row).mouse(col, row, 0); }

SimMachine& SimMachine::right_click(int col, int row) {
  return move(col, row).mouse(col, row, 2).mouse(col, row, 0);
}

SimMachine& SimMachine::press(int col, int row) { return move(col, row).mouse(col, row, 1); }

SimMachine& SimMachine::move(int col, int row) {
  if (col == mouse_col_ && row == mouse_row_ && moved_) return *this;
  moved_ = true;
  return mouse(col, row, 0);
}

SimMachine& SimMachine::release() { return mouse(mouse_col_, mouse_row_, 0); }

// Every run is a power-on: what the console and the speaker record is that
// run's alone, so a machine that runs many programs holds no more than one.
RunResult SimMachine::run(ProgramEntry entry, std::vector<std::string> args) {
  if (args.empty()) args.push_back("C:\\PROGRAM.EXE");
  clear_logs();
  return machine_run(*this, config, entry, args);
}

namespace {
const std::function<void()>* g_body = nullptr;
int run_body(int, char**) {
  (*g_body)();
  return 0;
}
}  // namespace

RunResult SimMachine::run(const std::function<void()>& body) {
  clear_logs();
  g_body = &body;
  const RunResult r = machine_run(*this, config, run_body, {"C:\\TEST.EXE"});
  g_body = nullptr;
  return r;
}

void SimMachine::power_on() {
  clear_logs();
  machine_reset(*this, config);
}

void SimMachine::set_time(int year, int month, int day, int hour, int minute, int second) {
  clock_ms_ = (days_from_civil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second) * 1000;
}

void SimMachine::step_time(int64_t ms) { clock_ms_ = std::max<int64_t>(0, clock_ms_ + ms); }

void SimMachine::pass_time(int64_t ms) {
  ms = std::max<int64_t>(0, ms);
  clock_ms_ += ms;
  steady_ms_ += ms;
}

DosDateTime SimMachine::time() const {
  DosDateTime t;
  const int64_t secs = clock_ms_ / 1000;
  const int64_t days = secs / 86400;
  int y, m, d;
  civil_from_days(days, &y, &m, &d);
  t.year = static_cast<uint16_t>(y);
  t.month = static_cast<uint8_t>(m);
  t.day = static_cast<uint8_t>(d);
  t.day_of_week = static_cast<uint8_t>((days + 4) % 7);   // 1970-01-01 was a Thursday
  const int64_t sod = secs % 86400;
  t.hour = static_cast<uint8_t>(sod / 3600);
  t.minute = static_cast<uint8_t>(sod / 60 % 60);
  t.second = static_cast<uint8_t>(sod % 60);
  t.hundredths = static_cast<uint8_t>(clock_ms_ % 1000 / 10);
  return t;
}

void SimMachine::pump(bool idle) {
  if (!idle) return;
  ++idle_calls_;
  clock_ms_ += kTickMs;
  steady_ms_ += kTickMs;
  if (bios_keys_buffered() > 0) return;
  if (script_.empty()) throw MachineStop{false, 0};
  Item item = std::move(script_.front());
  script_.pop_front();
  if (item.fn)
    item.fn();
  else if (item.is_mouse)
    mouse_report(item.col, item.row, item.buttons);
  else
    bios_push_key(key_word(item.key));
}

void SimMachine::now(DosDateTime* t) { *t = time(); }

void SimMachine::speaker(unsigned freq) { speaker_.push_back(freq); }

bool SimMachine::console_write(const char* s, size_t n) {
  console_.append(s, n);
  return false;
}

std::string SimMachine::text(int col, int row, int len) const {
  std::string out;
  const uint8_t* cells = video_cells();
  for (int i = 0; i < len; ++i) {
    const int pos = row * kScreenCols + col + i;
    if (pos >= kScreenCols * kScreenRows) break;
    out += static_cast<char>(cells[pos * 2]);
  }
  return out;
}

std::string SimMachine::row_text(int row) const { return text(0, row, kScreenCols); }

uint8_t SimMachine::ch(int col, int row) const { return video_cells()[(row * kScreenCols + col) * 2]; }

uint8_t SimMachine::attr(int col, int row) const { return video_cells()[(row * kScreenCols + col) * 2 + 1]; }

bool SimMachine::attr_run(int col, int row, int len, uint8_t a) const {
  for (int i = 0; i < len; ++i)
    if (attr(col + i, row) != a) return false;
  return true;
}

std::string SimMachine::screen() const {
  std::string out;
  for (int r = 0; r < kScreenRows; ++r) out += row_text(r) + "\n";
  return out;
}

}  // namespace tav::sim
