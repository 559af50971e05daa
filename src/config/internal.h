#pragma once
// Steps shared by the configuration and authentication readers.
#include <string>
#include <string_view>

namespace qv::config {

// The variable's value, or "" when it is not set.
std::string env(const char* name);

// `host`, or the default web host when it is empty.
std::string hostOrDefault(std::string_view host);

}  // namespace qv::config
