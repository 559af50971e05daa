#pragma once
// Pieces shared by the endpoint operations: escaped resource paths, optional
// queries, and one request decoded into a record or a list of records.
#include <cstdint>
#include <functional>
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

template <Record T>
Result<T> restRecord(Client& client, std::string_view method, const std::string& path, const Json* body) {
  Json out;
  if (Status st = client.rest(method, path, body, &out); !st) return st.error();
  return decodeResponse<T>(out);
}

// GETs pathOf(1), pathOf(2), ... and hands each page (a JSON array, or null
// for an empty answer) to `take`, until a page holds fewer than `pageSize`
// entries or `done` says enough. Every listing read page by page goes through
// here: it stops with an error when the listing passes kMaxPages pages, a
// page repeats the one before it, or the answers together pass `budget` bytes.
Status forEachPage(Client& client, const std::function<std::string(int64_t page)>& pathOf,
                   const std::function<Status(const Json& page)>& take, int64_t pageSize = kPageSize,
                   const std::function<bool()>& done = nullptr, uint64_t budget = kListingBudget);

// Every page of a listing as one list; an absent list when nothing came at all.
template <Record T>
Result<List<T>> collectPages(Client& client, const std::function<std::string(int64_t page)>& pathOf) {
  List<T> all;
  Status st = forEachPage(client, pathOf, [&all](const Json& page) -> Status {
    Result<List<T>> batch = decodeList<T>(page);
    if (!batch) return Error::wrap("failed to parse response", batch.error());
    for (auto& e : *batch) all.push_back(std::move(e));
    return okStatus();
  });
  if (!st) return st.error();
  return all;
}

template <Record T>
Result<List<T>> restList(Client& client, std::string_view method, const std::string& path, const Json* body) {
  Json out;
  if (Status st = client.rest(method, path, body, &out); !st) return st.error();
  Result<List<T>> r = decodeList<T>(out);
  if (!r) return Error::wrap("failed to parse response", r.error());
  return r;
}

}  // namespace qv::api
