#pragma once
// Pieces shared by the endpoint operations: escaped resource paths, optional
// queries, and one request decoded into a record or a list of records.
#include <cstdint>
#include <algorithm>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>

#include "api/client.h"
#include "api/records/codec.h"
#include "api/url.h"
#include "core/repo.h"

namespace qv::api {

// "/repos/{owner}/{repo}", each part escaped as one path segment (a sub-group
// name with "/" stays one segment).
Result<std::string> repoPath(const Repo& repo);
// An issue or milestone number in decimal. Numbers below 1 name nothing the
// service has, so they are refused before any request.
Result<std::string> numberSegment(int64_t number, std::string_view what);
// `path` with "?" and the encoded query, or `path` alone when the query is empty.
std::string withQuery(std::string path, const Form& query);
// Adds key=decimal to `query` when the number is above 0.
void addPositive(Form& query, const std::string& key, int64_t value);
// Adds key=value to `query` when the value is not empty.
void addNonEmpty(Form& query, const std::string& key, const std::string& value);
// per_page and page of a list, each when above 0.
Form pageQuery(int64_t perPage, int64_t page);

// Close and reopen of issues and pull requests: read, ask for the new state,
// and check that the service applied it, in the update's answer or else in a
// second read; `stillText` is the failure when neither shows it.
template <class T>
Result<T> changeAndVerify(const std::function<Result<T>()>& read, const std::function<Result<T>(const T&)>& update,
                          const std::function<bool(const T&)>& reached, std::string_view readContext,
                          std::string_view verifyContext, std::string stillText) {
  auto current = read();
  if (!current) return Error::wrap(readContext, current.error());
  auto updated = update(*current);
  if (!updated) return updated.error();
  if (reached(*updated)) return updated;
  auto again = read();
  if (!again) return Error::wrap(verifyContext, again.error());
  if (reached(*again)) return again;
  return Error::make(std::move(stillText));
}

// Entries per page when every page of a listing is read.
inline constexpr int64_t kPageSize = 100;
// A listing that passes this many pages is taken for one that never ends.
inline constexpr int kMaxPages = 1000;
// All pages of one listing together: answer bytes past this are refused.
inline constexpr uint64_t kListingBudget = uint64_t(256) << 20;

// A record of a successful answer; a member of the wrong kind fails as the
// answer's parse failure.
template <Record T>
Result<T> decodeResponse(const Json& j) {
  Result<T> r = decode<T>(j);
  if (!r) return Error::wrap("failed to parse response", r.error());
  return r;
}

// The same from the answer's text; an empty answer reads as null.
template <Record T>
Result<T> decodeAnswer(const std::string& text) {
  if (text.empty()) return T{};
  Result<T> r = decodeText<T>(text);
  if (!r) return Error::wrap("failed to parse response", r.error());
  return r;
}

template <Record T>
Result<List<T>> decodeListAnswer(const std::string& text) {
  if (text.empty()) return List<T>();
  Result<List<T>> r = decodeListText<T>(text);
  if (!r) return Error::wrap("failed to parse response", r.error());
  return r;
}

template <Record T>
Result<T> restRecord(Client& client, std::string_view method, const std::string& path, const Json* body) {
  auto text = client.restBody(method, path, body);
  if (!text) return text.error();
  return decodeAnswer<T>(*text);
}

// GETs pathOf(1), pathOf(2), ... and hands each page (a JSON array, or null
// for an empty answer) to `take`, until a page holds fewer than `pageSize`
// entries or `done` says enough. Every listing read page by page goes through
// here: it stops with an error when the listing passes kMaxPages pages, a
// page repeats the one before it, or the answers together pass `budget` bytes.
Status forEachPage(Client& client, const std::function<std::string(int64_t page)>& pathOf,
                   const std::function<Status(const Json& page)>& take, int64_t pageSize = kPageSize,
                   const std::function<bool()>& done = nullptr, uint64_t budget = kListingBudget);

// The walk of forEachPage over answer texts: `decode` reads a page (an empty
// text is an empty page) and says how many entries it held; `take` then
// keeps them. A page whose text repeats the one before stops the walk.
Status forEachPageText(Client& client, const std::function<std::string(int64_t page)>& pathOf,
                       const std::function<Result<size_t>(const std::string& body)>& decode,
                       const std::function<Status()>& take, int64_t pageSize = kPageSize,
                       const std::function<bool()>& done = nullptr, uint64_t budget = kListingBudget);

// The text of one page, its body read with at most `maxBytes`.
using PageFetch = std::function<Result<std::string>(int64_t page, uint64_t maxBytes)>;
// The same walk over pages read some other way (qv api sends its own
// requests), numbered from `firstPage`; the page limit counts the pages read.
Status forEachFetchedPage(const PageFetch& fetch, const std::function<Result<size_t>(const std::string& body)>& decode,
                          const std::function<Status()>& take, int64_t pageSize, uint64_t budget = kListingBudget,
                          int64_t firstPage = 1, const std::function<bool()>& done = nullptr);

// Every page of a listing, each decoded straight into records and handed to
// `take`.
template <Record T>
Status forEachRecordPage(Client& client, const std::function<std::string(int64_t page)>& pathOf,
                         const std::function<Status(List<T>& batch)>& take, int64_t pageSize = kPageSize,
                         const std::function<bool()>& done = nullptr) {
  List<T> batch;
  return forEachPageText(
      client, pathOf,
      [&batch](const std::string& body) -> Result<size_t> {
        auto got = decodeListAnswer<T>(body);
        if (!got) return got.error();
        batch = std::move(*got);
        return batch.size();
      },
      [&] { return take(batch); }, pageSize, done);
}

// Pages a listing of more than one page makes room for at once.
inline constexpr size_t kReservedPages = 16;

// Every page of a listing as one list; an absent list when nothing came at all.
template <Record T>
Result<List<T>> collectPages(Client& client, const std::function<std::string(int64_t page)>& pathOf) {
  List<T> all;
  Status st = forEachRecordPage<T>(client, pathOf, [&all](List<T>& batch) -> Status {
    if (batch.empty()) return okStatus();
    if (all.empty()) {
      all = std::move(batch);
      all.markPresent(false);  // as if filled entry by entry
    } else {
      // Room for many pages at once: a large block is mapped, and only the
      // pages written to cost memory, so the list is not moved page after page.
      if (all.capacity() - all.size() < batch.size())
        all.reserve(std::max(2 * all.capacity(), all.size() + kReservedPages * batch.size()));
      std::move(batch.begin(), batch.end(), std::back_inserter(all));
    }
    return okStatus();
  });
  if (!st) return st.error();
  return all;
}

// The same list kept as its checked text (ListAnswer); an empty answer is
// an absent list.
template <Record T>
Result<ListAnswer<T>> restListAnswer(Client& client, std::string_view method, const std::string& path,
                                     const Json* body) {
  auto text = client.restBody(method, path, body);
  if (!text) return text.error();
  auto checked = ListAnswer<T>::check(std::move(*text));
  if (!checked) return Error::wrap("failed to parse response", checked.error());
  return checked;
}

template <Record T>
Result<List<T>> restList(Client& client, std::string_view method, const std::string& path, const Json* body) {
  auto text = client.restBody(method, path, body);
  if (!text) return text.error();
  return decodeListAnswer<T>(*text);
}

}  // namespace qv::api
