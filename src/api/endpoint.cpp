/*
 * Builds endpoint paths and queries, and walks paged listings. The walk is layered: forEachPage
 * adds JSON parsing to forEachPageText, which ties a client to forEachFetchedPage, where the loop
 * and its limits live. Each page is fetched, decoded to an item count, then handed to `take`. The
 * first error ends the walk and is returned, but pages already taken are not undone.
 */
#include "api/endpoint.h"

#include <fmt/format.h>

#include <algorithm>

namespace qv::api {

Result<std::string> repoPath(const Repo& repo) {
  auto o = pathSegment(repo.owner);
  if (!o) return o.error();
  auto r = pathSegment(repo.name);
  if (!r) return r.error();
  return "/repos/" + *o + "/" + *r;
}

Result<std::string> numberSegment(int64_t number, std::string_view what) {
  if (number < 1) return Error::cli(ExitCode::Usage, fmt::format("invalid {} number: {}", what, number));
  return std::to_string(number);
}

// `path` must not carry a query yet, since the "?" is added unconditionally.
std::string withQuery(std::string path, const Form& query) {
  if (query.empty()) return path;
  return path + "?" + encodeForm(query);
}

// Appends to the key's values, so a second call with the same key adds a value and does not
// replace the first.
void addPositive(Form& query, const std::string& key, int64_t value) {
  if (value > 0) query[key].push_back(std::to_string(value));
}

void addNonEmpty(Form& query, const std::string& key, const std::string& value) {
  if (!value.empty()) query[key].push_back(value);
}

Form pageQuery(int64_t perPage, int64_t page) {
  Form q;
  addPositive(q, "per_page", perPage);
  addPositive(q, "page", page);
  return q;
}

Status forEachFetchedPage(const PageFetch& fetch, const std::function<Result<size_t>(const std::string& body)>& decode,
                          const std::function<Status()>& take, int64_t pageSize, uint64_t budget, int64_t firstPage,
                          const std::function<bool()>& done) {
  std::string previous;
  uint64_t left = budget;
  auto tooLarge = [budget] { return Error::make(fmt::format("listing too large: more than {} MiB", budget >> 20)); };
  for (int64_t read = 1;; ++read) {
    const int64_t page = firstPage + read - 1;
    // Reading stops where the budget ends, not a page later.
    auto body = fetch(page, left);
    if (!body) {
      // With less than a full response's allowance left, the budget was the limit that was hit;
      // otherwise the single answer was too large and its own error is returned.
      if (left < kMaxResponseBody && isResponseTooLarge(body.error())) return tooLarge();
      return body.error();
    }
    left -= std::min<uint64_t>(left, body->size());
    auto got = decode(*body);
    if (!got) return got.error();
    // An empty page past the limit still ends the listing normally.
    if (*got > 0 && read > kMaxPages) return Error::make(fmt::format("paging did not end after {} pages", kMaxPages));
    // A service that ignores the page asked for would otherwise be read to the page limit.
    if (*got > 0 && *body == previous)
      return Error::make(fmt::format("paging stopped: page {} repeats the previous page", page));
    // Runs before the end checks, so a short or empty last page is delivered too.
    if (Status st = take(); !st) return st;
    if (done && done()) return okStatus();
    // With a pageSize of 100, 30 items end the walk, while exactly 100 cost one more fetch. A
    // pageSize above what the service really sends would stop after page one.
    if (*got < static_cast<size_t>(pageSize)) return okStatus();
    previous = std::move(*body);
  }
}

Status forEachPageText(Client& client, const std::function<std::string(int64_t page)>& pathOf,
                       const std::function<Result<size_t>(const std::string& body)>& decode,
                       const std::function<Status()>& take, int64_t pageSize, const std::function<bool()>& done,
                       uint64_t budget) {
  return forEachFetchedPage([&](int64_t page, uint64_t maxBytes) { return client.getPageBody(pathOf(page), maxBytes); },
                            decode, take, pageSize, budget, 1, done);
}

Status forEachPage(Client& client, const std::function<std::string(int64_t page)>& pathOf,
                   const std::function<Status(const Json& page)>& take, int64_t pageSize,
                   const std::function<bool()>& done, uint64_t budget) {
  Json batch;
  return forEachPageText(
      client, pathOf,
      [&batch](const std::string& body) -> Result<size_t> {
        // Frees the last page before the next is parsed, and leaves null for `take` when the body
        // is empty.
        batch = nullptr;
        if (body.empty()) return size_t{0};
        auto parsed = parseJson(body);
        if (!parsed) return Error::wrap("failed to parse response", parsed.error());
        batch = std::move(*parsed);
        // Anything but an array counts as 0 items, yet `take` still receives it.
        return batch.is_array() ? batch.size() : 0;
      },
      [&] { return take(batch); }, pageSize, done, budget);
}

}  // namespace qv::api
