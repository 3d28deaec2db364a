// The C run-time library's text for a DOS error number, as the programs
// show it when a DOS call fails (strerror of their library).
#pragma once

namespace tav {

const char* DosErrorText(int err);

}  // namespace tav
