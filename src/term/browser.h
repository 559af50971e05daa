#pragma once
#include <string_view>

#include "core/result.h"

namespace qv {

// Starts the desktop launcher (xdg-open) with the address and does not wait.
// Only absolute http and https addresses are opened.
Status openInBrowser(std::string_view url);

}  // namespace qv
