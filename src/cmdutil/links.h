#pragma once
// Web addresses the program builds itself when the service leaves them out.
#include <string>
#include <string_view>

namespace qv::cmdutil {

// The service's address when it sent one, else the merge-request page on `host`.
std::string resolvePRURL(const std::string& serviceURL, std::string_view host, std::string_view owner,
                         std::string_view name, long number);

}  // namespace qv::cmdutil
