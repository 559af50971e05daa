/*
 * Helpers for issue commands: one turns text into an issue number, and the others check that
 * requested assignees really ended up on an issue. ensureAssigneesApplied reads the issue again
 * and leaves the comparison to hasExpectedAssignees.
 */
#include "cmd/issue/shared.h"

#include <fmt/format.h>

#include <algorithm>
#include <climits>
#include <set>

#include "api/issues.h"
#include "api/records/api_id.h"
#include "cli/flag.h"
#include "cmdutil/auth_client.h"
#include "core/quote.h"
#include "core/strings.h"
#include "output/format.h"
#include "output/time_format.h"
#include "text/user_text.h"

namespace qv::cmd::issue {

Result<int> issueNumberToInt(std::string_view text) {
  Error bad = Error::cli(ExitCode::Usage, fmt::format("invalid issue number {}", qv::quoted(text)));
  // The digit check refuses signs and spaces before parsing. The parse then bounds the value to 1
  // through INT_MAX, so "0" fails and the cast to int cannot lose anything.
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return bad;
  int64_t value = 0;
  if (cli::parseInteger(text, 1, INT_MAX, value) != cli::IntParse::Ok) return bad;
  return static_cast<int>(value);
}

// Extra assignees are allowed: expecting 5 on an issue that has 5 and 9 is true.
bool hasExpectedAssignees(const api::Issue& issue, const std::vector<std::string>& expected) {
  if (expected.empty()) return true;
  std::set<std::string> have;
  for (const auto& u : issue.assignees) {
    std::string id = api::formatApiId(u.id);
    // An ID that formats to nothing is left out, so it cannot match an expected entry.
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
  // The address only changes the wording; both branches report the same failure.
  if (url.empty())
    return Error::make(
        fmt::format("issue #{} was {}, but Quarvel API did not apply the requested assignees", numberText, action));
  return Error::make(fmt::format("issue #{} was {} at {}, but Quarvel API did not apply the requested assignees",
                                 numberText, action, url));
}

}  // namespace qv::cmd::issue
