#include "cmd/issue/shared.h"

#include <fmt/format.h>

#include <algorithm>
#include <climits>
#include <set>

#include "api/issues.h"
#include "api/records/api_id.h"
#include "cli/flag.h"
#include "cmdutil/auth_client.h"
#include "cmdutil/repo_helpers.h"
#include "core/quote.h"
#include "text/user_text.h"

namespace qv::cmd::issue {

std::string trimSpace(std::string_view s) {
  const char* blanks = " \t\r\n\v\f";
  size_t b = s.find_first_not_of(blanks);
  if (b == std::string_view::npos) return {};
  return std::string(s.substr(b, s.find_last_not_of(blanks) - b + 1));
}

Result<int> issueNumberToInt(std::string_view text) {
  Error bad = Error::cli(2, fmt::format("invalid issue number {}", qv::quoted(text)));
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return bad;
  int64_t value = 0;
  if (cli::parseInteger(text, 1, INT_MAX, value) != cli::IntParse::Ok) return bad;
  return static_cast<int>(value);
}

Result<std::string> resolveBody(IOStreams& io, const std::string& body, const std::string& bodyFile) {
  if (!body.empty() && !bodyFile.empty()) return Error::make("cannot use both --body and --body-file");
  if (!body.empty()) return body;
  if (bodyFile.empty()) return std::string();
  if (bodyFile == "-") {
    auto text = text::readTextFromFlag(io.in(), "--body-file");
    if (!text) return Error::wrap("failed to read from stdin", text.error());
    return trimSpace(*text);
  }
  auto text = text::readTextFile(bodyFile);
  if (!text) return Error::wrap(fmt::format("failed to read file {}", bodyFile), text.error());
  return trimSpace(*text);
}

Result<ViewTimeFormat> parseViewTimeFormat(std::string_view value) {
  std::string v = trimSpace(value);
  for (char& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (v.empty() || v == "absolute") return ViewTimeFormat::Absolute;
  if (v == "relative") return ViewTimeFormat::Relative;
  return Error::cli(2, fmt::format("invalid time format {}: expected absolute or relative", qv::quoted(v)));
}

namespace {

std::string countText(int64_t n, std::string_view unit) {
  if (n == 1) return fmt::format("1 {} ago", unit);
  return fmt::format("{} {}s ago", n, unit);
}

}  // namespace

std::string formatDuration(std::chrono::nanoseconds d) {
  using namespace std::chrono;
  if (d < minutes(1)) return "just now";
  if (d < hours(1)) return countText(duration_cast<minutes>(d).count(), "minute");
  int64_t h = duration_cast<hours>(d).count();
  if (d < hours(24)) return countText(h, "hour");
  if (d < hours(24 * 7)) return countText(h / 24, "day");
  if (d < hours(24 * 30)) return countText(h / 168, "week");
  if (d < hours(24 * 365)) return countText(h / 720, "month");
  return countText(h / 8760, "year");
}

std::string formatRelativeTime(const api::FlexibleTime& t, const api::FlexibleTime& now) {
  auto d = now.sub(t);
  if (d >= std::chrono::nanoseconds(0)) return formatDuration(d);
  // A time ahead of the local clock: same ladder on the distance.
  std::string past = formatDuration(-d);
  if (past == "just now") return "in less than a minute";
  return "in " + past.substr(0, past.size() - std::string_view(" ago").size());
}

std::string formatViewTime(const api::FlexibleTime& t, ViewTimeFormat f, const api::FlexibleTime& now) {
  if (t.isZero()) return "unknown";
  if (f == ViewTimeFormat::Relative) return formatRelativeTime(t, now);
  return t.format("2006-01-02 15:04");
}

api::FlexibleTime currentTime() {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                std::chrono::system_clock::now().time_since_epoch())
                .count();
  int64_t secs = ns / 1'000'000'000;
  int32_t rest = static_cast<int32_t>(ns % 1'000'000'000);
  if (rest < 0) {
    rest += 1'000'000'000;
    --secs;
  }
  return api::FlexibleTime(Timestamp::fromUnix(secs, rest));
}

bool hasExpectedAssignees(const api::Issue& issue, const std::vector<std::string>& expected) {
  if (expected.empty()) return true;
  std::set<std::string> have;
  for (const auto& u : issue.assignees) {
    std::string id = api::formatApiId(u.id);
    if (!id.empty()) have.insert(std::move(id));
  }
  return std::all_of(expected.begin(), expected.end(), [&](const std::string& id) { return have.count(id) > 0; });
}

Status ensureAssigneesApplied(api::Client& client, const Repo& repo, int number,
                              const std::string& numberText, const std::string& url,
                              const std::vector<std::string>& expected, std::string_view action) {
  if (expected.empty()) return {};
  auto fresh = api::getIssue(client, repo, number);
  if (!fresh) return {};  // the change itself went through; a failed read proves nothing
  if (hasExpectedAssignees(*fresh, expected)) return {};
  if (url.empty())
    return Error::make(
        fmt::format("issue #{} was {}, but Quarvel API did not apply the requested assignees", numberText, action));
  return Error::make(fmt::format("issue #{} was {} at {}, but Quarvel API did not apply the requested assignees",
                                 numberText, action, url));
}

}  // namespace qv::cmd::issue
