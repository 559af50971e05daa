// Renders 10,000 issue-like records through a five-field list template and
// prints the median time of several runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "output/template/program_funcs.h"
#include "output/template/template.h"

namespace {

using qv::tmpl::Value;

// Values are given by position, so the list in Value::record must follow the order of the fields
// declared here: number, title, state, user, update time, comments, body. Both record types are
// made once and shared by all the items.
Value makeIssues(int n) {
  auto user = qv::tmpl::RecordType::make("User", {{"Login", "login"}});
  auto issue = qv::tmpl::RecordType::make(
      "Issue", {{"Number", "number"}, {"Title", "title"}, {"State", "state"}, {"User", "user"},
                {"UpdatedAt", "updated_at"}, {"Comments", "comments"}, {"Body", "body"}});
  Value::List items;
  items.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    std::string title = "Issue title number " + std::to_string(i) + " with some words to make it realistic";
    // Times lie one minute apart. The sum is computed as int: 10,000 records end at 1700599940,
    // well below the 32-bit limit, but several million would overflow it.
    items.push_back(Value::record(
        issue, {Value(std::to_string(i + 1)), Value(std::move(title)), Value(i % 3 == 0 ? "closed" : "open"),
                Value::record(user, {Value("user" + std::to_string(i % 97))}),
                Value(qv::Timestamp::fromUnix(1700000000 + i * 60)), Value(static_cast<int64_t>(i % 17)),
                Value("body text")}));
  }
  return Value::list(std::move(items));
}

// Takes a copy, so sorting does not disturb the caller's vector. For 15 runs it picks index 7; an
// empty vector is not allowed.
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
  // Writes a time to the minute, 16 characters for a four-digit year, which fits the buffer with
  // room to spare.
  auto funcs = qv::tmpl::programFuncs([](const qv::Timestamp& t) {
    auto c = t.civil();
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04lld-%02d-%02d %02d:%02d", static_cast<long long>(c.year), c.month, c.day,
                  c.hour, c.minute);
    return std::string(buf);
  });

  using Clock = std::chrono::steady_clock;
  auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };

  // Building the values is timed once and apart, so the render figures leave it out.
  auto t0 = Clock::now();
  Value data = makeIssues(kRecords);
  double buildMs = ms(Clock::now() - t0);

  std::vector<double> render;
  size_t bytes = 0;
  for (int run = 0; run < kRuns; ++run) {
    // The clock starts before parsing, and the output string starts empty in each run, so every
    // sample covers the parse and the growth of the output as well as the rendering.
    auto start = Clock::now();
    auto tmpl = qv::tmpl::Template::parse("issues", text, funcs);
    if (!tmpl) {
      std::fprintf(stderr, "%s\n", tmpl.error().message().c_str());
      return 1;
    }
    std::string out;
    auto st = tmpl->execute(out, data);
    if (!st) {
      std::fprintf(stderr, "%s\n", st.error().message().c_str());
      return 1;
    }
    render.push_back(ms(Clock::now() - start));
    bytes = out.size();
  }
  std::printf("records: %d, output: %zu bytes\n", kRecords, bytes);
  std::printf("building the values: %.2f ms\n", buildMs);
  std::printf("parse + render, median of %d runs: %.2f ms (min %.2f, max %.2f)\n", kRuns, medianOf(render),
              *std::min_element(render.begin(), render.end()), *std::max_element(render.begin(), render.end()));
  return 0;
}
