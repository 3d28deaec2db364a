// "~Colors": the " Color to Change " menu over the eight parts of the
// screen, the attribute lists of the colour sets, the colour grid with its
// mouse hook, and the live samples that show a colour while it is chosen.
#pragma once
#include <cstdint>

#include "toolkit/window.h"

namespace tav {

// Draws the part being edited in the attribute given.
using SampleAction = void (*)(uint16_t attr);

// Runs until the user leaves; OK saves the configuration, Cancel leaves it
// to the caller's reload to take the changes back.
void colour_settings();
// Edits *attr on the grid, calling sample with every new value.
void pick_colour(const char* title, uint16_t* attr, SampleAction sample);
// Opens the attribute list for the hot letters given (a subset of
// "tblhauc"); none when no window could be had.
Window* choose_attribute(const char* title, const char* letters);
// The mouse hook while the grid is open: movement steps the mark.
int grid_mouse_hook();

void colours_reset();

}  // namespace tav
