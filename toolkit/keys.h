// Key codes of the event wait: the character code of a key, or 256 + the
// scan code when the character code is 0.
#pragma once

namespace tav {

constexpr int KEY_ENTER = 13;
constexpr int KEY_ESC = 27;
constexpr int KEY_ALT_O = 280;
constexpr int KEY_ALT_P = 281;
constexpr int KEY_ALT_H = 291;
constexpr int KEY_ALT_X = 301;
constexpr int KEY_ALT_C = 302;
constexpr int KEY_F10 = 324;
constexpr int KEY_HOME = 327;
constexpr int KEY_UP = 328;
constexpr int KEY_PGUP = 329;
constexpr int KEY_LEFT = 331;
constexpr int KEY_RIGHT = 333;
constexpr int KEY_END = 335;
constexpr int KEY_DOWN = 336;
constexpr int KEY_PGDN = 337;
constexpr int KEY_INS = 338;
constexpr int KEY_DEL = 339;
constexpr int KEY_CTRL_PGDN = 374;
constexpr int KEY_CTRL_PGUP = 388;

}  // namespace tav
