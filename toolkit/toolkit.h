// The toolkit as a whole: every unit's state back to its built-in value,
// for a program's entry function.
#pragma once

namespace tav {

void toolkit_reset();

}  // namespace tav
