// Message boxes: the notice box, the error box that closes by itself, and
// the yes/no question. Each opens its own window and restores the screen.
#pragma once
#include <cstdint>

namespace tav {

// Title of the next error box instead of " OH-OH ERROR! "; emptied by it.
extern char error_title[81];

// Lines ended by an empty text (or a null pointer).
void NoticeBox(const char* const* lines);
void ErrorBox(const char* message);
// The far memory the error box takes to show message.
uint32_t ErrorBoxBytes(const char* message);
void ErrorBoxTitled(const char* message, const char* title);
// 1 for yes, 0 for no or ESC.
int AskYesNo(const char* title, const char* question);

void msgbox_reset();

}  // namespace tav
