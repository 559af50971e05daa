/*
 * Reads a listing page by page and joins the entries into one JSON array as text, without
 * re-encoding them. pagedEndpoint separates page and per_page from the rest of the query, and
 * PagedEndpoint::at puts them back for each request. readAllPages gives forEachFetchedPage three
 * callbacks that share the entries view: decode sets it and take appends it to the result.
 */
#include "cmd/api/pages.h"

#include <fmt/format.h>

#include <climits>

#include "api/endpoint.h"
#include "api/records/codec.h"
#include "cmd/api/endpoint_query.h"
#include "cli/flag.h"

namespace qv::cmd::api_command {
namespace {

Result<int64_t> pageNumber(std::string_view key, std::string_view value) {
  int64_t n = 0;
  // parseInteger accepts a sign, so "+2" needs its own test. Zero, an empty value and numbers
  // above INT32_MAX are refused too.
  if (cli::parseInteger(value, 1, INT32_MAX, n) != cli::IntParse::Ok || value.starts_with('+'))
    return Error::cli(ExitCode::Usage, fmt::format("--paginate needs a positive whole number for {}, not \"{}\"", key, value));
  return n;
}

// The entries between a list's brackets, without the blanks around them.
std::string_view listEntries(std::string_view list) {
  // The text must already be known to be a list. First "[" and last "]" are the outer pair, so
  // brackets inside entries stay: "[ [1], [2] ]" gives "[1], [2]".
  size_t open = list.find('[');
  size_t close = list.rfind(']');
  std::string_view inside = list.substr(open + 1, close - open - 1);
  size_t first = inside.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return inside.substr(first, inside.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

std::string PagedEndpoint::at(int64_t page) const {
  return fmt::format("{}?{}{}per_page={}&page={}", path, query, query.empty() ? "" : "&", perPage, page);
}

Result<PagedEndpoint> pagedEndpoint(std::string_view endpoint) {
  EndpointParts parts = splitEndpoint(endpoint);
  // For "issues?state=all&per_page=50&page=3" the loop leaves the query "state=all", perPage 50
  // and firstPage 3. If a key is repeated, its last value counts.
  PagedEndpoint paged{std::move(parts.path), {}, 1, qv::api::kPageSize};
  std::string_view rest = parts.query;
  while (!rest.empty()) {
    size_t amp = rest.find('&');
    std::string_view piece = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    // Skips the gaps of "a=1&&b=2", which comes out as "a=1&b=2".
    if (piece.empty()) continue;
    size_t eq = piece.find('=');
    std::string_view key = piece.substr(0, eq);
    std::string_view value = eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1);
    if (key == "page" || key == "per_page") {
      auto n = pageNumber(key, value);
      if (!n) return n.error();
      (key == "page" ? paged.firstPage : paged.perPage) = *n;
      continue;
    }
    if (!paged.query.empty()) paged.query += '&';
    paged.query += piece;
  }
  return paged;
}

Result<std::string> readAllPages(qv::api::Client& client, const PagedEndpoint& pages,
                                 const std::shared_ptr<const qv::api::RequestBody>& body,
                                 const qv::api::HeaderList& headers) {
  std::string list = "[";
  // Valid only while the text passed to decode lives, so take must run before that page is
  // released.
  std::string_view entries;  // of the page just read, inside its text
  auto fetch = [&](int64_t page, uint64_t maxBytes) -> Result<std::string> {
    auto resp = client.rawREST("GET", pages.at(page), body, headers, nullptr, maxBytes);
    if (!resp) return resp.error();
    return std::move(resp->body);
  };
  auto decode = [&entries](const std::string& text) -> Result<size_t> {
    entries = {};
    // An empty body counts as a page with no entries instead of a parse failure.
    if (text.empty()) return size_t{0};
    auto shape = qv::api::readListShape(text);
    if (!shape) return Error::wrap("failed to parse response", shape.error());
    if (!shape->isList) return Error::make("--paginate needs an answer that is a list");
    entries = listEntries(text);
    return shape->entries;
  };
  auto take = [&]() -> Status {
    if (entries.empty()) return okStatus();
    // Beyond the opening bracket means entries are present: "[1,2]" and "[3]" join to "[1,2,3]".
    // Empty pages returned above, so no stray comma appears.
    if (list.size() > 1) list += ',';
    list += entries;
    return okStatus();
  };
  if (Status st = qv::api::forEachFetchedPage(fetch, decode, take, pages.perPage, qv::api::kListingBudget,
                                              pages.firstPage);
      !st)
    return st.error();
  // With no entries at all the result is "[]".
  list += ']';
  return list;
}

}  // namespace qv::cmd::api_command
