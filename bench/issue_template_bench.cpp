// Prints 10,000 decoded Issue records through the IssueListPrinter with a
// five-field template (record-to-value conversion included) and reports the
// first run and the median of several.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "api/records/issue.h"
#include "output/issue_list_printer.h"

namespace {

// Counts bytes instead of keeping them, so the timing is the printer's alone.
class CountingStream final : public qv::OutStream {
 public:
  void write(std::string_view s) override { bytes += s.size(); }
  size_t bytes = 0;
};

// Writes the records as one JSON array and runs it through decodeListText, so the benchmark prints
// what the record decoder makes of such text. The remainders vary the data in a fixed pattern:
// user ids 0 to 96 repeat, and records 0, 3, 6 and so on are closed, 3,334 of 10,000.
std::vector<qv::api::Issue> makeIssues(int n) {
  std::string json = "[";
  for (int i = 0; i < n; ++i) {
    if (i) json += ',';
    json += "{\"id\":" + std::to_string(100000 + i) + ",\"number\":\"I" + std::to_string(i + 1) +
            "\",\"title\":\"Issue title number " + std::to_string(i) +
            " with some words to make it realistic\",\"body\":\"Steps to reproduce: run it.\",\"state\":\"" +
            (i % 3 ? "open" : "closed") + "\",\"html_url\":\"https://example.test/o/r/issues/I" +
            std::to_string(i + 1) + "\",\"user\":{\"id\":" + std::to_string(i % 97) + ",\"login\":\"user" +
            std::to_string(i % 97) +
            "\",\"name\":\"User\",\"avatar_url\":\"https://example.test/a.png\"},\"labels\":[{\"id\":1,\"name\":\"bug\","
            "\"color\":\"d73a4a\"}],\"assignees\":[],\"created_at\":\"2024-01-01T08:00:00+08:00\",\"updated_at\":"
            "\"2024-03-05T22:07:09+08:00\",\"comments\":" +
            std::to_string(i % 17) + "}";
  }
  json += "]";
  auto list = qv::api::decodeListText<qv::api::Issue>(json);
  if (!list) {
    std::fprintf(stderr, "decode: %s\n", list.error().message().c_str());
    std::exit(1);
  }
  return {list->begin(), list->end()};
}

// Sorts its own copy, so the caller's run order survives; measure() needs that to report times[0]
// as the first run. With 15 values it returns index 7, the eighth smallest. The vector must not be
// empty.
double medianOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  constexpr int kRecords = 10000;
  constexpr int kRuns = 15;
  const char* text =
      "{{range .}}{{.Number}}\t{{.State}}\t{{.User.Login}}\t{{trunc .Title 40}}\t{{.UpdatedAt | time}}\n{{end}}";
  const std::vector<qv::api::Issue> issues = makeIssues(kRecords);

  using Clock = std::chrono::steady_clock;
  auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };

  auto measure = [&](const char* format, const char* tmplText) {
    // One printer serves every run of a measurement, and creating it is not timed.
    auto printer = qv::output::newIssueListPrinter(format, "absolute", tmplText, nullptr);
    if (!printer) {
      std::fprintf(stderr, "%s\n", printer.error().message().c_str());
      std::exit(1);
    }
    std::vector<double> times;
    size_t bytes = 0;
    for (int run = 0; run < kRuns; ++run) {
      // A fresh counter for each run keeps the byte count that of a single run instead of a
      // running sum.
      CountingStream out;
      auto t0 = Clock::now();
      qv::Status st = printer->print(out, issues);
      // The clock is read before the status is checked, so error handling stays out of the timing.
      times.push_back(ms(Clock::now() - t0));
      if (!st.ok()) {
        std::fprintf(stderr, "%s\n", st.error().message().c_str());
        std::exit(1);
      }
      bytes = out.bytes;
    }
    // An empty template text means the plain format was measured, so the row is then labelled with
    // the format's name.
    std::printf("%-9s first %.1f ms, median %.1f ms of %d runs, %zu bytes\n", tmplText[0] ? "template" : format,
                times[0], medianOf(times), kRuns, bytes);
  };
  std::printf("%d issues\n", kRecords);
  measure("table", text);
  measure("table", "");
  return 0;
}
