// The run-time library's error texts, shared by every program.
#include "toolkit/error_text.h"

namespace tav {

const char* DosErrorText(int err) {
  switch (err) {
    case 1: return "Invalid function number";
    case 2: return "No such file or directory";
    case 3: return "Path not found";
    case 4: return "Too many open files";
    case 5: return "Permission denied";
    case 6: return "Bad file number";
    case 8: return "Not enough memory";
    case 10: return "Invalid environment";
    case 11: return "Invalid format";
    case 15: return "Invalid drive specified";
    case 19: return "Write-protected disk";
    case 21: return "Drive not ready";
    case 31:
    case 83: return "General failure";
    default: return "Unknown error";
  }
}

}  // namespace tav
