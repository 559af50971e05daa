#pragma once
// URL pieces the API layer needs: escaping values into paths and queries,
// form encoding, and a small parser for absolute http(s) addresses.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "api/http.h"
#include "core/result.h"

namespace qv::api {

// Percent-encodes `value` as exactly one path segment ("a/b" -> "a%2Fb").
// Empty, "." and ".." are refused: they would change which resource is meant.
Result<std::string> pathSegment(std::string_view value);
// Query-string encoding of one key or value (space -> "+").
std::string queryEscape(std::string_view value);

// A form: keys in ascending byte order, each with its values in order.
using Form = std::map<std::string, std::vector<std::string>>;
// "a=1&a=2&b=x+y"
std::string encodeForm(const Form& form);

struct ParsedUrl {
  std::string scheme;     // lower case
  std::string authority;  // host and port as written, without user info
  std::string hostname;   // lower case, IPv6 without brackets
  int port = 0;           // 0 when none is written
  std::string pathAndQuery;  // from the first "/" or "?" on, fragment removed

  // Scheme, host and port, with the scheme's default port filled in.
  Origin origin() const;
};

// Parses an absolute URL with an authority ("scheme://host[:port][/path]").
Result<ParsedUrl> parseUrl(std::string_view url);
// The origin of "https://" + host, where host may carry a port.
Result<Origin> httpsOrigin(std::string_view host);
// True when `url` is an absolute https URL with a host.
bool isAbsoluteHttps(std::string_view url);
// The absolute address a Location value points to, seen from `base`.
Result<std::string> resolveReference(std::string_view base, std::string_view ref);

}  // namespace qv::api
