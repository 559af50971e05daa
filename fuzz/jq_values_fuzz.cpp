// --jq hands libjq values built from a writer's events instead of the text the
// writer would write. For any document, and for any list of issues decoded
// from it, jq must print the same bytes either way.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>

#include "api/records/records.h"
#include "core/json_text.h"
#include "core/json_writer.h"
#include "output/jq_filter.h"

namespace {

using namespace qv;

void check(bool ok) {
  if (!ok) std::abort();
}

const output::JqFilter& identity() {
  static const output::JqFilter filter = [] {
    auto f = output::JqFilter::compile(".");
    check(f.ok());
    return std::move(*f);
  }();
  return filter;
}

std::string collect(const std::function<Status(const std::function<Status(std::string_view)>&)>& run) {
  std::string out;
  Status st = run([&out](std::string_view line) {
    out += line;
    return okStatus();
  });
  if (!st) out += "error: " + st.error().message();
  return out;
}

void sameEitherWay(const std::function<void(JsonWriter&)>& write) {
  std::string text;
  JsonWriter w(text);
  write(w);
  w.finish();
  const auto& jq = identity();
  std::string viaText = collect([&](const auto& emit) { return jq.run(text, emit); });
  std::string viaEvents = collect([&](const auto& emit) { return jq.run(write, emit); });
  check(viaText == viaEvents);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  Result<Json> parsed = api::parseJson(text);
  if (!parsed.ok()) return 0;
  sameEitherWay([&](JsonWriter& w) { w.jsonValue(*parsed); });
  Result<api::List<api::Issue>> issues = api::decodeList<api::Issue>(*parsed);
  if (issues.ok()) sameEitherWay([&](JsonWriter& w) { api::encodeTo(w, *issues); });
  return 0;
}
