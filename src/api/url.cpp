/*
 * Escapes values for paths and forms, splits absolute addresses into parts, and resolves
 * references against a base. parseUrl is the centre: httpsOrigin, isAbsoluteHttps and
 * resolveReference rely on it, so they share its rules on hosts and ports. Parsing lowers the case
 * of scheme and hostname, which makes origins comparable, while authority keeps its spelling for
 * rebuilding an address. All functions work on their arguments alone and keep no state.
 */
#include "api/url.h"

#include <fmt/format.h>

#include "core/strings.h"

namespace qv::api {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

bool isUnreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == '~';
}

void appendEscaped(std::string& out, unsigned char c) {
  out += '%';
  out += kHex[c >> 4];
  out += kHex[c & 15];
}

size_t schemeLength(std::string_view s) {
  if (s.empty() || !((s[0] >= 'a' && s[0] <= 'z') || (s[0] >= 'A' && s[0] <= 'Z'))) return 0;
  for (size_t i = 1; i < s.size(); ++i) {
    char c = s[i];
    if (c == ':') return i;
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
              c == '-' || c == '.';
    if (!ok) return 0;
  }
  return 0;
}

// RFC 3986 dot-segment removal on a path without query.
std::string removeDotSegments(std::string_view path) {
  // For an absolute path the first entry is the empty text before the leading slash. "/a/b/../c"
  // grows to "", "a", "b", loses "b" at "..", and is joined as "/a/c".
  std::vector<std::string_view> out;
  size_t i = 0;
  bool trailingSlash = false;
  // Running up to and including size() yields a last empty segment for "/a/", which keeps its
  // closing slash when joined.
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view seg = path.substr(i, j - i);
    trailingSlash = false;
    if (seg == ".") {
      trailingSlash = true;
    } else if (seg == "..") {
      // The first entry stays, so ".." cannot climb above the root.
      if (out.size() > 1) out.pop_back();
      trailingSlash = true;
    } else {
      out.push_back(seg);
    }
    i = j + 1;
  }
  std::string result;
  for (size_t k = 0; k < out.size(); ++k) {
    if (k) result += '/';
    result += out[k];
  }
  // A final "." or ".." names a directory: "/a/b/.." becomes "/a/", not "/a".
  if (trailingSlash && !result.ends_with('/')) result += '/';
  if (!result.starts_with('/')) result.insert(result.begin(), '/');
  return result;
}

}  // namespace

Result<std::string> pathSegment(std::string_view value) {
  if (value.empty() || value == "." || value == "..")
    return Error::make(fmt::format("invalid path segment \"{}\"", value));
  std::string out;
  out.reserve(value.size());
  for (unsigned char c : value) {
    // These marks may stand in a path segment as they are. "%" is not among them, so text that is
    // already escaped gets escaped again: "a%2Fb" becomes "a%252Fb".
    if (isUnreserved(c) || c == '$' || c == '&' || c == '+' || c == ':' || c == '=' || c == '@') out += static_cast<char>(c);
    else appendEscaped(out, c);
  }
  return out;
}

std::string queryEscape(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  // A literal "+" goes out as "%2B", which keeps it apart from an encoded space.
  for (unsigned char c : value) {
    if (isUnreserved(c)) out += static_cast<char>(c);
    else if (c == ' ') out += '+';
    else appendEscaped(out, c);
  }
  return out;
}

std::string encodeForm(const Form& form) {
  std::string out;
  for (const auto& [key, values] : form) {
    std::string k = queryEscape(key);
    for (const auto& v : values) {
      // Every pair adds at least "=", so `out` is empty only before the first pair, even when key
      // and value are both empty. A key without values adds nothing.
      if (!out.empty()) out += '&';
      out += k;
      out += '=';
      out += queryEscape(v);
    }
  }
  return out;
}

Origin ParsedUrl::origin() const {
  int p = port;
  if (p == 0) p = scheme == "https" ? 443 : scheme == "http" ? 80 : 0;
  return Origin{scheme, hostname, p};
}

Result<ParsedUrl> parseUrl(std::string_view url) {
  size_t n = schemeLength(url);
  if (n == 0) return Error::make("missing protocol scheme");
  if (url.substr(n, 3) != "://") return Error::make("missing host");
  ParsedUrl u;
  u.scheme = strings::toLower(url.substr(0, n));
  std::string_view rest = url.substr(n + 3);
  // The fragment goes first, then the authority is cut off at "/" or "?", and only then is user
  // info looked for. An "@" in the path therefore never shifts the host.
  if (size_t hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
  size_t end = rest.find_first_of("/?");
  std::string_view authority = rest.substr(0, end);
  u.pathAndQuery = end == std::string_view::npos ? std::string() : std::string(rest.substr(end));
  if (size_t at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
  for (unsigned char c : authority)
    if (c <= 0x20 || c == 0x7f || c == '\\' || c == '%') return Error::make("invalid character in host name");
  u.authority = std::string(authority);
  std::string_view host = authority;
  std::string_view port;
  // An IPv6 address contains colons itself, so the port is looked for only after the bracket:
  // "[::1]:8080" gives host "::1" and port "8080".
  if (host.starts_with('[')) {
    size_t close = host.find(']');
    if (close == std::string_view::npos) return Error::make("missing ']' in host");
    port = host.substr(close + 1);
    host = host.substr(1, close - 1);
    if (!port.empty() && port[0] != ':') return Error::make("invalid port after host");
    if (!port.empty()) port.remove_prefix(1);
  } else if (size_t colon = host.find(':'); colon != std::string_view::npos) {
    port = host.substr(colon + 1);
    host = host.substr(0, colon);
  }
  if (host.empty()) return Error::make("missing host");
  // A colon with nothing after it ("host:") counts as no port and leaves 0.
  if (!port.empty()) {
    long p = 0;
    for (char c : port) {
      // Testing `p` before it is multiplied bounds it at 655359, so a long run of digits cannot
      // overflow.
      if (c < '0' || c > '9' || p > 65535) return Error::make(fmt::format("invalid port \":{}\" after host", port));
      p = p * 10 + (c - '0');
    }
    if (p > 65535 || p == 0) return Error::make(fmt::format("invalid port \":{}\" after host", port));
    u.port = static_cast<int>(p);
  }
  u.hostname = strings::toLower(host);
  return u;
}

Result<Origin> httpsOrigin(std::string_view host) {
  auto u = parseUrl(fmt::format("https://{}", host));
  if (!u) return u.error();
  return u->origin();
}

bool isAbsoluteHttps(std::string_view url) {
  auto u = parseUrl(url);
  return u && u->scheme == "https";
}

// Tries the forms of a reference from the most complete to the least: own scheme, own host, then
// path or query alone. The results built from `base` carry its authority without user info.
Result<std::string> resolveReference(std::string_view base, std::string_view ref) {
  if (size_t hash = ref.find('#'); hash != std::string_view::npos) ref = ref.substr(0, hash);
  if (schemeLength(ref) > 0) {
    auto u = parseUrl(ref);
    if (!u) return u.error();
    return std::string(ref);
  }
  auto b = parseUrl(base);
  if (!b) return b.error();
  std::string prefix = b->scheme + "://";
  if (ref.starts_with("//")) {
    std::string out = b->scheme + ":" + std::string(ref);
    auto u = parseUrl(out);
    if (!u) return u.error();
    return out;
  }
  std::string basePath = b->pathAndQuery.substr(0, b->pathAndQuery.find('?'));
  if (basePath.empty()) basePath = "/";
  std::string path, query;
  // An empty reference, or one that was only a fragment, means the base itself, and this is the
  // one case that keeps the base's query.
  if (ref.empty()) return prefix + b->authority + b->pathAndQuery;
  size_t q = ref.find('?');
  std::string_view refPath = ref.substr(0, q);
  query = q == std::string_view::npos ? std::string() : std::string(ref.substr(q));
  // "?x=1" keeps the base path, "/c" replaces it, and anything else replaces what follows its last
  // slash: "../c" seen from "/a/b" is "/a/../c", which becomes "/c".
  if (refPath.empty()) path = basePath;
  else if (refPath.starts_with('/')) path = removeDotSegments(refPath);
  else path = removeDotSegments(basePath.substr(0, basePath.rfind('/') + 1) + std::string(refPath));
  return prefix + b->authority + path + query;
}

}  // namespace qv::api
