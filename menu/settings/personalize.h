// "~Personalize": the user's own title line for the main screen.
#pragma once

namespace tav {

// Edits title_text in a small dialog; Enter takes it, Esc leaves it as it
// was. A change is shown at once and saved as every other setting is.
void personalize_title();

}  // namespace tav
