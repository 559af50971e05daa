#pragma once
// Pieces the issue commands share: number parsing, client and repository
// lookup, body input, view times and the assignee read-back.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cmdutil/auth_client.h"
#include "api/client.h"
#include "api/records/flexible_time.h"
#include "api/records/issue.h"
#include "cmdutil/factory.h"
#include "cmdutil/text_input.h"
#include "core/result.h"
#include "output/view_time.h"

namespace qv::cmd::issue {

// Digits only and above 0; "invalid issue number %q" otherwise.
Result<int> issueNumberToInt(std::string_view text);

using cmdutil::clientAndRepo;

using cmdutil::resolveBody;
using output::ViewTimeFormat;
using output::parseViewTimeFormat;
using output::formatViewTime;

// A list date filter as RFC 3339; a bare date as an end bound is its last second.
Result<std::string> normalizeIssueListTime(std::string_view value, bool endBound);

// True when every expected ID is among the issue's assignee IDs.
bool hasExpectedAssignees(const api::Issue& issue, const std::vector<std::string>& expected);
// Reads the issue back and fails when the service dropped requested assignees.
// `numberText` names the issue in the message.
Status ensureAssigneesApplied(api::Client& client, const Repo& repo, int number,
                              const std::string& numberText, const std::string& url,
                              const std::vector<std::string>& expected, std::string_view action);

}  // namespace qv::cmd::issue
