#pragma once
// Issue, issue-comment and issue-label endpoints. Every operation takes the
// client, the repository and its own arguments, sends one
// request (a few send more: createIssue picks one of two routes, close/reopen
// verify the new state, label changes read the issue first) and returns the
// decoded records or the client's error unchanged.
//
// Owner, repository, comment IDs and label names are each escaped as one path
// segment; issue numbers must be 1 or more and are written in decimal.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "api/records/issue.h"
#include "api/records/pull_request.h"
#include "api/records/requests.h"
#include "core/repo.h"
#include "core/result.h"

namespace qv::api {

class Client;

// Query of the issue list; members that are empty or not above 0 are not sent.
struct ListIssuesOptions {
  std::string state;
  std::string labels;
  std::string sort;
  std::string direction;
  std::string since;
  int64_t perPage = 0;
  int64_t page = 0;
  std::string milestone;
  std::string assignee;
  std::string creator;
  std::string createdAfter;
  std::string createdBefore;
  std::string updatedAfter;
  std::string updatedBefore;
  std::string search;
};

struct CreateIssueOptions {
  std::string title;
  std::string body;
  std::vector<std::string> assigneeIds;
  std::vector<std::string> assignees;  // user names; only the JSON route sends them
  std::vector<std::string> labels;
  int64_t milestone = 0;  // 0: none
  std::string securityHole;
  std::string templatePath;
  std::string issueType;
  std::string issueSeverity;
  std::vector<std::map<std::string, Json>> customFields;
};

struct UpdateIssueOptions {
  std::string repo;  // empty: the repository argument
  std::string title;
  std::string body;
  std::string state;
  std::vector<std::string> assigneeIds;
  std::vector<std::string> labels;  // empty sends no label key; see clearIssueLabels
  int64_t milestone = 0;
  std::string securityHole;
};

struct ListIssueCommentsOptions {
  int64_t page = 0;
  int64_t perPage = 0;
  std::string order;
  std::string since;
};

// Bodies longer than this go by the JSON route of createIssue.
inline constexpr size_t kMaxFormIssueBody = 8000;

// State words: closed is "closed" or "close", open is "open" or "reopen",
// both ignoring letter case.
bool isIssueClosed(const Issue& issue);
bool isIssueOpen(const Issue& issue);

Result<List<Issue>> listRepoIssues(Client& client, const Repo& repo, const ListIssuesOptions& opts = {});
// The same request, its answer kept as checked text for writing as it is read again.
Result<ListAnswer<Issue>> listRepoIssuesAnswer(Client& client, const Repo& repo, const ListIssuesOptions& opts = {});
// Every page, 100 issues each; an absent list when there are none at all.
Result<List<Issue>> listRepoIssuesAll(Client& client, const Repo& repo, const ListIssuesOptions& opts = {});
Result<Issue> getIssue(Client& client, const Repo& repo, int64_t number);
Result<Issue> createIssue(Client& client, const Repo& repo, const CreateIssueOptions& opts);
Result<Issue> updateIssue(Client& client, const Repo& repo, int64_t number,
                          const UpdateIssueOptions& opts);
Result<Issue> closeIssue(Client& client, const Repo& repo, int64_t number);
Result<Issue> reopenIssue(Client& client, const Repo& repo, int64_t number);
// mode 1 adds "?mode=1"; any other value sends no query.
Result<List<IssuePr>> getIssuePullRequests(Client& client, const Repo& repo, int64_t number, int64_t mode);

Result<List<IssueComment>> listIssueComments(Client& client, const Repo& repo,
                                             int64_t number, const ListIssueCommentsOptions& opts = {});
// Every page, 100 comments each; an absent list when there are none at all.
Result<List<IssueComment>> listIssueCommentsAll(Client& client, const Repo& repo,
                                                int64_t number, const ListIssueCommentsOptions& opts = {});
Result<IssueComment> createIssueComment(Client& client, const Repo& repo,
                                        int64_t number, const CommentBody& opts);
Result<IssueComment> updateIssueComment(Client& client, const Repo& repo,
                                        std::string_view commentId, const CommentBody& opts);

Result<List<Label>> setIssueLabels(Client& client, const Repo& repo, int64_t number,
                                   const std::vector<std::string>& labels);
Status clearIssueLabels(Client& client, const Repo& repo, int64_t number);
// Reads the issue and sends the union of its labels and `labels`; returns the
// labels of the updated issue.
Result<List<Label>> addIssueLabels(Client& client, const Repo& repo, int64_t number,
                                   const std::vector<std::string>& labels);
// Removes the label named exactly `name` and checks that it is gone.
Status removeIssueLabel(Client& client, const Repo& repo, int64_t number,
                        std::string_view name);

}  // namespace qv::api
