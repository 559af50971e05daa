#pragma once
// Pull request endpoints. Every operation that returns pull requests makes
// `body` and `description` agree, since the service fills only one of them;
// close and reopen verify the state the service reports.
//
// Owner and repository are escaped as path segments, discussion IDs as one
// segment; pull request numbers must be 1 or more.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/records/commit.h"
#include "api/records/pull_request.h"
#include "api/records/requests.h"
#include "core/repo.h"
#include "core/result.h"

namespace qv::api {

class Client;

// Query of the pull request list; empty texts and numbers not above 0 are not sent.
struct ListPullRequestsOptions {
  std::string state;
  std::string head;
  std::string base;
  std::string sort;
  std::string direction;
  int64_t perPage = 0;
  int64_t page = 0;
  std::string milestone;
};

// Form of an update; only what is set is sent.
struct UpdatePullRequestOptions {
  std::string title;
  std::string body;
  std::string state;
  std::string stateEvent;
  std::string base;
  std::optional<bool> draft;
  int64_t milestoneNumber = 0;
  std::vector<std::string> labels;
  std::optional<bool> closeRelatedIssue;
};

// "closed" or "close", ignoring letter case.
bool isPullRequestClosed(const PullRequest& pr);
// Fills an empty body from the description, then an empty description from the body.
void makeBodyAgree(PullRequest& pr);

// The query and form encodings, exposed for their tests.
std::string buildPrListPath(const Repo& repo, const ListPullRequestsOptions& opts);

Result<List<PullRequest>> listPullRequests(Client& client, const Repo& repo,
                                           const ListPullRequestsOptions& opts = {});
// Pages 1, 2, ... of opts.perPage entries until a short page, or until
// `limit` entries (0: no limit) have come; an absent list when none came.
Result<List<PullRequest>> listPullRequestsAll(Client& client, const Repo& repo, ListPullRequestsOptions opts,
                                              size_t limit);
Result<PullRequest> getPullRequest(Client& client, const Repo& repo, int64_t number);
// Reads the pull request again when the answer lacks the body that was sent.
Result<PullRequest> createPullRequest(Client& client, const Repo& repo, const CreatePrOptions& opts);
Result<PullRequest> updatePullRequest(Client& client, const Repo& repo, int64_t number,
                                      const UpdatePullRequestOptions& opts);
Result<PullRequest> closePullRequest(Client& client, const Repo& repo, int64_t number);
Result<PullRequest> reopenPullRequest(Client& client, const Repo& repo, int64_t number);
// The answer decoded as it is (no agreement of body and description).
Result<PullRequest> mergePullRequest(Client& client, const Repo& repo, int64_t number, const MergePrOptions& opts);

// Every page, 100 each; an absent list when there are none at all.
Result<List<PrComment>> listPrComments(Client& client, const Repo& repo, int64_t number);
Result<PrComment> createPrComment(Client& client, const Repo& repo, int64_t number,
                                  const CreatePrCommentOptions& opts);
Result<ReplyPrCommentReply> replyPrComment(Client& client, const Repo& repo, int64_t number,
                                           std::string_view discussionId, const CommentBody& opts);
Status reviewPr(Client& client, const Repo& repo, int64_t number, const ReviewPrOptions& opts);
Status testPr(Client& client, const Repo& repo, int64_t number, const TestPrOptions& opts);
// Every page, 100 each; an absent list when there are none at all.
Result<List<Commit>> listPrCommits(Client& client, const Repo& repo, int64_t number);
Result<PrFilesResponse> getPrFiles(Client& client, const Repo& repo, int64_t number);

}  // namespace qv::api
