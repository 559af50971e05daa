// Feeds one input to a record decoder or to the time reader; the first byte
// picks which. A record read from text must match the one read from the
// parsed document; whatever decodes must write JSON that reads back to the
// same JSON, and a time that reads must read again from its own RFC 3339 form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "api/records/records.h"
#include "api/records/stream_decode.h"
#include "core/json_text.h"
#include "core/json_writer.h"
#include "core/time_layout.h"

namespace {

using namespace qv;
using namespace qv::api;

void check(bool ok) {
  if (!ok) std::abort();
}

// The record read straight from the text must be the one read from the parsed
// document (or fail with the same message), and writing it as it is encoded
// must give the text of its tree.
template <class T>
void sameOutcome(const Result<T>& streamed, const Result<T>& viaTree) {
  check(streamed.ok() == viaTree.ok());
  if (!streamed.ok()) {
    check(streamed.error().message() == viaTree.error().message());
    return;
  }
  check(jsonIndented(encode(*streamed)) == jsonIndented(encode(*viaTree)));
}

template <class T>
std::string writtenAsItGoes(const T& value) {
  std::string text;
  JsonWriter w(text);
  encodeTo(w, value);
  w.finish();
  return text;
}

template <Record T>
void roundTrip(std::string_view text) {
  Result<T> r = decodeText<T>(text);
  if (Result<Json> parsed = parseJson(text); parsed.ok()) sameOutcome(r, decode<T>(*parsed));
  else check(!r.ok() && r.error().message() == parsed.error().message());
  if (!r.ok()) return;
  Json first = r->toJson();
  check(writtenAsItGoes(*r) == jsonIndented(first));
  visitFields(*r, [](const char* name, const auto&) { check(name != nullptr); });
  Result<T> again = decode<T>(first);
  check(again.ok());
  check(jsonCompact(again->toJson()) == jsonCompact(first));
}

template <Record T>
void roundTripList(std::string_view text) {
  Result<List<T>> r = decodeListText<T>(text);
  if (Result<Json> parsed = parseJson(text); parsed.ok()) sameOutcome(r, decodeList<T>(*parsed));
  else check(!r.ok() && r.error().message() == parsed.error().message());
  // Kept as checked text, the list fails and writes as the decoded one (an
  // empty text is no answer there, an absent list).
  if (!text.empty()) {
    Result<ListAnswer<T>> kept = ListAnswer<T>::check(std::string(text));
    check(kept.ok() == r.ok());
    if (!r.ok()) check(kept.error().message() == r.error().message());
    if (r.ok()) {
      std::string keptText;
      JsonWriter keptWriter(keptText);
      kept->encodeTo(keptWriter);
      keptWriter.finish();
      check(keptText == writtenAsItGoes(*r));
    }
  }
  if (!r.ok()) return;
  Json first = encode(*r);
  check(writtenAsItGoes(*r) == jsonIndented(first));
  Result<List<T>> again = decodeList<T>(first);
  check(again.ok());
  check(jsonCompact(encode(*again)) == jsonCompact(first));
}

void timeText(std::string_view text) {
  // RFC 3339 read without walking the layout agrees with the general path
  // (a trailing blank in layout and value takes that path; a blank in the
  // layout takes any number of them, so texts ending in one are left out).
  const std::string general = std::string(kLayoutRfc3339) + " ";
  Result<Timestamp> fast = parseTime(kLayoutRfc3339, text);
  Result<Timestamp> slow = parseTime(general, std::string(text) + " ");
  if (!text.ends_with(' ')) check(fast.ok() == slow.ok());
  if (fast.ok() && slow.ok()) {
    check(*fast == *slow);
    std::string written = formatTime(*fast, general);
    written.pop_back();
    check(formatTime(*fast, kLayoutRfc3339) == written);
  }
  Result<FlexibleTime> t = FlexibleTime::parse(text);
  if (!t.ok()) return;
  (void)t->string();
  (void)t->format("Mon Jan _2 15:04:05.000 MST 2006 pm -07 Z070000 __2 002");
  Json written = t->toJson();
  Result<FlexibleTime> back = FlexibleTime::fromJson(written);
  check(back.ok());
  check(back->isZero() == t->isZero());
  if (!t->isZero()) {
    check(back->unixSeconds() == t->unixSeconds());
    check(back->offsetSeconds() == t->offsetSeconds());
  }
}

void ids(std::string_view text) {
  Result<Json> j = parseJson(text);
  if (!j.ok()) return;
  (void)formatApiId(*j);
  Result<int64_t> id = releaseIdFrom(*j);
  if (id.ok()) check(*id > 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 24) {
    case 0: roundTrip<User>(text); break;
    case 1: roundTrip<Label>(text); break;
    case 2: roundTrip<Milestone>(text); break;
    case 3: roundTrip<Issue>(text); break;
    case 4: roundTrip<IssueComment>(text); break;
    case 5: roundTrip<PrBranch>(text); break;
    case 6: roundTrip<IssuePr>(text); break;
    case 7: roundTrip<PullRequest>(text); break;
    case 8: roundTrip<PrComment>(text); break;
    case 9: roundTrip<ReplyPrCommentReply>(text); break;
    case 10: roundTrip<PrFilesResponse>(text); break;
    case 11: roundTrip<Repository>(text); break;
    case 12: {
      Result<Commit> c = decodeText<Commit>(text);
      if (c.ok()) (void)c->messageText();
      roundTrip<Commit>(text);
      break;
    }
    case 13: roundTrip<RepositoryCommit>(text); break;
    case 14: roundTrip<CommitComment>(text); break;
    case 15: roundTrip<CommitStatistics>(text); break;
    case 16: {
      Result<Release> r = decodeText<Release>(text);
      if (r.ok()) (void)r->getId();
      roundTrip<Release>(text);
      break;
    }
    case 17: roundTrip<AssetUploadUrl>(text); break;
    case 18: roundTripList<Issue>(text); break;
    case 19: roundTripList<PullRequest>(text); break;
    case 20: timeText(text); break;
    case 21: {
      Result<Json> j = parseJson(text);
      if (j.ok()) (void)FlexibleTime::fromJson(*j);
      break;
    }
    case 22: ids(text); break;
    default: roundTrip<CreateReleaseOptions>(text); break;
  }
  return 0;
}
