#pragma once
// The query part of a `qv api` endpoint, for the flags that add to it.
#include <string>
#include <string_view>

namespace qv::cmd::api_command {

struct EndpointParts {
  std::string path;   // everything before "?"
  std::string query;  // without "?"; empty when there is none
};

// The endpoint trimmed of blanks as the client trims it, without a fragment
// (which is never sent), cut at its first "?".
EndpointParts splitEndpoint(std::string_view endpoint);

// `endpoint` with `query` after the query it already has; unchanged when
// `query` is empty.
std::string withAddedQuery(std::string_view endpoint, std::string_view query);

}  // namespace qv::cmd::api_command
