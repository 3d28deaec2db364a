// Resets the state of every toolkit unit.
#include "toolkit/toolkit.h"

#include "toolkit/colorset.h"
#include "toolkit/event.h"
#include "toolkit/field.h"
#include "toolkit/help.h"
#include "toolkit/menubar.h"
#include "toolkit/mouse.h"
#include "toolkit/msgbox.h"
#include "toolkit/picklist.h"
#include "toolkit/profile.h"
#include "toolkit/screen.h"

namespace tav {

void toolkit_reset() {
  screen_reset();
  mouse_unit_reset();
  event_unit_reset();
  msgbox_reset();
  colorsets_reset();
  picklist_reset();
  menubar_reset();
  field_unit_reset();
  help_unit_reset();
  profile_unit_reset();
}

}  // namespace tav
