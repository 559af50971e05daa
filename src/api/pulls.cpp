/*
 * Turns pull request operations into REST calls and evens out the records that come back. Creates
 * and updates go out as forms, while merges, comments, reviews and tests send JSON. Listing,
 * reading, creating and updating pass their records through makeBodyAgree, so callers may use
 * either body or description. Closing and reopening combine getPullRequest and updatePullRequest
 * with a check of the state, and comment and commit lists are paged through allPages.
 */
#include "api/pulls.h"

#include <fmt/format.h>

#include "api/endpoint.h"
#include "core/strings.h"

namespace qv::api {
namespace {

// "/repos/{owner}/{repo}/pulls/{number}"
Result<std::string> pullPath(const Repo& repo, int64_t number) {
  auto base = repoPath(repo);
  if (!base) return base.error();
  auto n = numberSegment(number, "PR");
  if (!n) return n.error();
  return *base + "/pulls/" + *n;
}

Form listQuery(const ListPullRequestsOptions& o) {
  Form q;
  addNonEmpty(q, "state", o.state);
  addNonEmpty(q, "head", o.head);
  addNonEmpty(q, "base", o.base);
  addNonEmpty(q, "sort", o.sort);
  addNonEmpty(q, "direction", o.direction);
  addPositive(q, "per_page", o.perPage);
  addPositive(q, "page", o.page);
  addNonEmpty(q, "milestone", o.milestone);
  return q;
}

// Keeps unset apart from false: no value sends nothing, while false is sent as "false", which lets
// an update ask for draft to be turned off.
void addOptionalBool(Form& form, const std::string& key, const std::optional<bool>& v) {
  if (v) form[key].push_back(*v ? "true" : "false");
}

// An empty title or body is left out and so cannot clear the one on the service; the same goes for
// an empty label list.
Form updateForm(const UpdatePullRequestOptions& o) {
  Form f;
  addNonEmpty(f, "title", o.title);
  addNonEmpty(f, "body", o.body);
  addNonEmpty(f, "state", o.state);
  addNonEmpty(f, "state_event", o.stateEvent);
  addNonEmpty(f, "base", o.base);
  addOptionalBool(f, "draft", o.draft);
  addPositive(f, "milestone_number", o.milestoneNumber);
  for (const auto& l : o.labels) f["labels[]"].push_back(l);
  addOptionalBool(f, "close_related_issue", o.closeRelatedIssue);
  return f;
}

Form createForm(const CreatePrOptions& o) {
  Form f;
  addNonEmpty(f, "title", o.title);
  addNonEmpty(f, "body", o.body);
  addNonEmpty(f, "head", o.head);
  addNonEmpty(f, "base", o.base);
  // Here false sends no key, unlike the optional draft in updateForm.
  if (o.draft) f["draft"].push_back("true");
  addNonEmpty(f, "fork_path", o.forkPath);
  return f;
}

// Lets an error through untouched and applies makeBodyAgree to a record.
Result<PullRequest> agreeing(Result<PullRequest> r) {
  if (r) makeBodyAgree(*r);
  return r;
}

// Close and reopen: read, ask for the new state, check it took effect.
struct PullStateChange {
  const char* state;
  bool closed;  // the state wanted
  const char* verifyContext;
  const char* stillText;  // with the number
};

// The title just read is sent along with the state, and updateForm leaves out the other fields.
// When change.closed is false, the check passes once the state is neither "closed" nor "close".
// For number 7 the text of kReopen starts with "pull request #7 is still closed".
Result<PullRequest> changePullState(Client& client, const Repo& repo, int64_t number, const PullStateChange& change) {
  return changeAndVerify<PullRequest>(
      [&] { return getPullRequest(client, repo, number); },
      [&](const PullRequest& current) {
        UpdatePullRequestOptions upd;
        upd.title = current.title;
        upd.state = change.state;
        return updatePullRequest(client, repo, number, upd);
      },
      [&](const PullRequest& pr) { return isPullRequestClosed(pr) == change.closed; }, "failed to get PR",
      change.verifyContext, fmt::format(fmt::runtime(change.stillText), number));
}

// The argument what is the tail after the pull request path, such as "/comments", and must start
// with a slash. Repository and number are checked once, before the first page is asked for.
template <Record T>
Result<List<T>> allPages(Client& client, const Repo& repo, int64_t number, const char* what) {
  auto path = pullPath(repo, number);
  if (!path) return path.error();
  return collectPages<T>(client, [&](int64_t page) {
    return withQuery(*path + what, pageQuery(kPageSize, page));
  });
}

}  // namespace

bool isPullRequestClosed(const PullRequest& pr) {
  return strings::equalsIgnoringCase(pr.state, "closed") || strings::equalsIgnoringCase(pr.state, "close");
}

// Fills whichever of the two is empty from the other. Two differing texts stay as they are, and
// two empty ones stay empty.
void makeBodyAgree(PullRequest& pr) {
  if (pr.body.empty() && !pr.description.empty()) pr.body = pr.description;
  if (pr.description.empty() && !pr.body.empty()) pr.description = pr.body;
}

// Returns plain text and so cannot report a bad repository: the path then shrinks to "/pulls" plus
// the query. The list functions therefore check repoPath themselves first.
std::string buildPrListPath(const Repo& repo, const ListPullRequestsOptions& opts) {
  auto base = repoPath(repo);
  return withQuery((base ? *base : std::string()) + "/pulls", listQuery(opts));
}

Result<List<PullRequest>> listPullRequests(Client& client, const Repo& repo, const ListPullRequestsOptions& opts) {
  if (auto base = repoPath(repo); !base) return base.error();
  auto list = restList<PullRequest>(client, "GET", buildPrListPath(repo, opts), nullptr);
  if (list)
    for (auto& pr : *list) makeBodyAgree(pr);
  return list;
}

// A limit of 0 means no limit. opts is taken by value because its page is rewritten for each
// request. With pages of 30 and a limit of 50, the stop test is false at 30 records and true at
// 60, and the resize then cuts the list to 50.
Result<List<PullRequest>> listPullRequestsAll(Client& client, const Repo& repo, ListPullRequestsOptions opts,
                                              size_t limit) {
  if (auto base = repoPath(repo); !base) return base.error();
  List<PullRequest> all;
  Status st = forEachRecordPage<PullRequest>(
      client,
      [&](int64_t page) {
        opts.page = page;
        return buildPrListPath(repo, opts);
      },
      [&](List<PullRequest>& batch) -> Status {
        for (auto& pr : batch) {
          makeBodyAgree(pr);
          all.push_back(std::move(pr));
        }
        return okStatus();
      },
      opts.perPage, [&] { return limit > 0 && all.size() >= limit; });
  if (!st) return st.error();
  if (limit > 0 && all.size() > limit) all.resize(limit);
  return all;
}

Result<PullRequest> getPullRequest(Client& client, const Repo& repo, int64_t number) {
  auto path = pullPath(repo, number);
  if (!path) return path.error();
  return agreeing(restRecord<PullRequest>(client, "GET", *path, nullptr));
}

Result<PullRequest> createPullRequest(Client& client, const Repo& repo, const CreatePrOptions& opts) {
  auto base = repoPath(repo);
  if (!base) return base.error();
  Json out;
  if (Status st = client.sendForm("POST", *base + "/pulls", createForm(opts), &out); !st) return st.error();
  auto created = agreeing(decodeResponse<PullRequest>(out));
  if (!created) return created;
  // agreeing has already copied a description into an empty body, so this holds only when both
  // came back empty though text was sent. The re-read needs a number of 1 or more, hence the last
  // test.
  if (!opts.body.empty() && created->body.empty() && created->number > 0) {
    // The service sometimes leaves the body out of its answer; a failed re-read
    // is not worth failing a pull request that exists.
    if (auto again = getPullRequest(client, repo, created->number)) return again;
  }
  return created;
}

Result<PullRequest> updatePullRequest(Client& client, const Repo& repo, int64_t number,
                                      const UpdatePullRequestOptions& opts) {
  auto path = pullPath(repo, number);
  if (!path) return path.error();
  Json out;
  if (Status st = client.sendForm("PATCH", *path, updateForm(opts), &out); !st) return st.error();
  return agreeing(decodeResponse<PullRequest>(out));
}

Result<PullRequest> closePullRequest(Client& client, const Repo& repo, int64_t number) {
  static constexpr PullStateChange kClose{"closed", true, "failed to verify PR close state",
                                      "pull request #{} is still open after close request"};
  return changePullState(client, repo, number, kClose);
}

Result<PullRequest> reopenPullRequest(Client& client, const Repo& repo, int64_t number) {
  static constexpr PullStateChange kReopen{"open", false, "failed to verify PR reopen state",
                                       "pull request #{} is still closed after reopen request"};
  return changePullState(client, repo, number, kReopen);
}

// The answer is decoded as a pull request but does not pass through agreeing, so body and
// description stay as received.
Result<PullRequest> mergePullRequest(Client& client, const Repo& repo, int64_t number, const MergePrOptions& opts) {
  auto path = pullPath(repo, number);
  if (!path) return path.error();
  Json body = opts.toJson();
  return restRecord<PullRequest>(client, "PUT", *path + "/merge", &body);
}

Result<List<PrComment>> listPrComments(Client& client, const Repo& repo, int64_t number) {
  return allPages<PrComment>(client, repo, number, "/comments");
}

Result<PrComment> createPrComment(Client& client, const Repo& repo, int64_t number,
                                  const CreatePrCommentOptions& opts) {
  auto path = pullPath(repo, number);
  if (!path) return path.error();
  Json body = opts.toJson();
  return restRecord<PrComment>(client, "POST", *path + "/comments", &body);
}

// The path holds both the pull request number and the discussion ID, so each is checked before
// sending; the ID is text and becomes one path segment.
Result<ReplyPrCommentReply> replyPrComment(Client& client, const Repo& repo, int64_t number,
                                           std::string_view discussionId, const CommentBody& opts) {
  auto path = pullPath(repo, number);
  if (!path) return path.error();
  auto id = pathSegment(discussionId);
  if (!id) return Error::wrap("invalid discussion ID", id.error());
  Json body = opts.toJson();
  return restRecord<ReplyPrCommentReply>(client, "POST", *path + "/discussions/" + *id + "/comments", &body);
}

// Reports only whether the request went through; no record comes back to read a new state from.
Status reviewPr(Client& client, const Repo& repo, int64_t number, const ReviewPrOptions& opts) {
  auto path = pullPath(repo, number);
  if (!path) return path.error();
  Json body = opts.toJson();
  return client.rest("POST", *path + "/review", &body, static_cast<Json*>(nullptr));
}

Status testPr(Client& client, const Repo& repo, int64_t number, const TestPrOptions& opts) {
  auto path = pullPath(repo, number);
  if (!path) return path.error();
  Json body = opts.toJson();
  return client.rest("POST", *path + "/test", &body, static_cast<Json*>(nullptr));
}

Result<List<Commit>> listPrCommits(Client& client, const Repo& repo, int64_t number) {
  return allPages<Commit>(client, repo, number, "/commits");
}

// One request instead of a walk over pages: the files come as a single record from files.json.
Result<PrFilesResponse> getPrFiles(Client& client, const Repo& repo, int64_t number) {
  auto path = pullPath(repo, number);
  if (!path) return path.error();
  return restRecord<PrFilesResponse>(client, "GET", *path + "/files.json", nullptr);
}

}  // namespace qv::api
