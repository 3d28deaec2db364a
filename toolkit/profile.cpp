// The toolkit's build profile, set by each program at its start.
#include "toolkit/profile.h"

namespace tav {

ToolkitProfile toolkit_profile = FULL_PROFILE;

void SetToolkitProfile(const ToolkitProfile& profile) { toolkit_profile = profile; }

void profile_unit_reset() { toolkit_profile = FULL_PROFILE; }

}  // namespace tav
