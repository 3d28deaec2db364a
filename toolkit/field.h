// Input fields and forms: the one line editor every text entry goes
// through, and the form that walks a list of fields over one window.
#pragma once
#include <cstdint>

#include "toolkit/window.h"

namespace tav {

struct Field;
using FieldCheck = int (*)(Field* f);       // 0 accepts, anything else stays
using ButtonRowAction = int (*)();          // a key code that ends the form, or 0

struct Field {
  Window* window;
  int16_t length;
  int16_t read_only;
  char* text;                 // the caller's buffer, at least length + 1 bytes
  int16_t type;
  int16_t row, column;        // window position of the first character
  const char* help_key;
  FieldCheck check;
  ButtonRowAction button_row_action;
  Field* next;
  Field* previous;
};

constexpr int FIELD_UPPER = 1;
constexpr int FIELD_DECIMAL = 2;
constexpr int FIELD_SLASHED = 3;
constexpr int FIELD_DASHED = 4;
constexpr int FIELD_DIGITS = 5;
constexpr int FIELD_TEXT = 6;
constexpr int FIELD_SECRET = 7;
constexpr int FIELD_DATE = 'D';

// The program's one form.
extern Field* form_first;
extern Field* form_last;
extern int form_key;
extern int form_done;

int EditLine(int column, int row, uint16_t attr, char* text, int length, int type);
Field* AddField(Window* w, int column, int row, int length, char* text, int type, int read_only);
void SetButtonRowAction(ButtonRowAction action);
void FreeFields();
void DrawField(Field* f);
void DrawFields();
int RunForm(Window* w);
int DateCheck(Field* f);
int IsFieldExitKey(int key);
void TrimRight(char* text);
int IsBlank(const char* text);

void field_unit_reset();

}  // namespace tav
