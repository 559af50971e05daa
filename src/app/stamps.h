#pragma once
#include "app/build_info.h"
#include "core/build_stamps.h"

namespace qv {

// Fills a development build's stamps from the version-control record; a
// stamped release build (version other than "dev") is left untouched.
void applyVcsSettings(BuildStamps& stamps, const BuildSetting* settings);

}  // namespace qv
