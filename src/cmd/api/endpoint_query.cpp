/*
 * Cuts an endpoint into path and query and adds to the query, dropping the fragment first so that
 * a "?" behind "#" is not taken for a query.
 */
#include "cmd/api/endpoint_query.h"

#include "core/strings.h"

namespace qv::cmd::api_command {

EndpointParts splitEndpoint(std::string_view endpoint) {
  std::string_view e = strings::trimSpace(endpoint);
  e = e.substr(0, e.find('#'));
  size_t q = e.find('?');
  if (q == std::string_view::npos) return {std::string(e), {}};
  return {std::string(e.substr(0, q)), std::string(e.substr(q + 1))};
}

std::string withAddedQuery(std::string_view endpoint, std::string_view query) {
  if (query.empty()) return std::string(endpoint);
  EndpointParts parts = splitEndpoint(endpoint);
  std::string out = std::move(parts.path);
  out += '?';
  if (!parts.query.empty()) {
    out += parts.query;
    // "p?x=1" plus "y=2" gives "p?x=1&y=2"; a query already ending in "&" gets no second one.
    if (!parts.query.ends_with('&')) out += '&';
  }
  out += query;
  return out;
}

}  // namespace qv::cmd::api_command
