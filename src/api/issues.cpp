/*
 * Turns issue, comment and label operations into REST calls and decodes the answers into records.
 * Paths are built first from checked and escaped parts, so a repository, owner or number that is
 * refused returns its error before the request is sent. Updates and plain creation go out as
 * forms, while comments, label sets and the richer kind of creation go out as JSON. Closing,
 * reopening, adding a label and removing one are built on getIssue and updateIssue, so a change to
 * either of those reaches them too.
 */
#include "api/issues.h"

#include <fmt/format.h>

#include <set>

#include "api/endpoint.h"
#include "core/quote.h"
#include "core/strings.h"

namespace qv::api {
namespace {

// "/repos/{owner}/{repo}/issues/{number}"
Result<std::string> issuePath(const Repo& repo, int64_t number) {
  // The repository is checked before the number, so when both are bad the caller sees the
  // repository's error.
  auto base = repoPath(repo);
  if (!base) return base.error();
  auto n = numberSegment(number, "issue");
  if (!n) return n.error();
  return *base + "/issues/" + *n;
}

// Shared by the single-page, checked-text and all-pages listings, so a filter added here reaches
// all three. With state "open" and perPage 20 and the rest left at their defaults, the query holds
// just state and per_page.
Form listIssuesQuery(const ListIssuesOptions& o) {
  Form q;
  addNonEmpty(q, "state", o.state);
  addNonEmpty(q, "labels", o.labels);
  addNonEmpty(q, "sort", o.sort);
  addNonEmpty(q, "direction", o.direction);
  addNonEmpty(q, "since", o.since);
  addPositive(q, "per_page", o.perPage);
  addPositive(q, "page", o.page);
  addNonEmpty(q, "milestone", o.milestone);
  addNonEmpty(q, "assignee", o.assignee);
  addNonEmpty(q, "creator", o.creator);
  addNonEmpty(q, "created_after", o.createdAfter);
  addNonEmpty(q, "created_before", o.createdBefore);
  addNonEmpty(q, "updated_after", o.updatedAfter);
  addNonEmpty(q, "updated_before", o.updatedBefore);
  addNonEmpty(q, "search", o.search);
  return q;
}

Form commentsQuery(const ListIssueCommentsOptions& o) {
  Form q;
  addPositive(q, "page", o.page);
  addPositive(q, "per_page", o.perPage);
  addNonEmpty(q, "order", o.order);
  addNonEmpty(q, "since", o.since);
  return q;
}

// One ID is sent under both keys, the array and the single one; two or more go in the array alone.
// For example, {"7"} gives assignee_ids[]=7 and assignee_id=7, while {"7","9"} gives two
// assignee_ids[] values and no assignee_id. An empty list adds neither key.
void addAssigneeIds(Form& form, const std::vector<std::string>& ids) {
  for (const auto& id : ids) form["assignee_ids[]"].push_back(id);
  if (ids.size() == 1) form["assignee_id"].push_back(ids.front());
}

// Picks the route of createIssue: any option the form has no key for forces JSON, and so does a
// long body. A body of exactly 8000 bytes still goes as a form; 8001 bytes go as JSON.
bool createViaJson(const CreateIssueOptions& o) {
  return o.body.size() > kMaxFormIssueBody || !o.securityHole.empty() || !o.templatePath.empty() ||
         !o.issueType.empty() || !o.issueSeverity.empty() || !o.customFields.empty();
}

// The owner-level route: the repository travels in the body. Keys are added
// in ascending order.
Result<Issue> createIssueViaOwnerPath(Client& client, const Repo& repo, const CreateIssueOptions& o) {
  auto ownerSeg = pathSegment(repo.owner);
  if (!ownerSeg) return ownerSeg.error();
  Json body = Json::object();
  // User names win over IDs when both are given; the two lists are never mixed. They are sent as
  // one string, so {"ann","bob"} becomes "ann,bob".
  const std::vector<std::string>& who = o.assignees.empty() ? o.assigneeIds : o.assignees;
  if (!who.empty()) body["assignee"] = strings::join(who, ",");
  if (!o.body.empty()) body["body"] = o.body;
  if (!o.customFields.empty()) {
    Json fields = Json::array();
    for (const auto& entry : o.customFields) {
      Json obj = Json::object();
      // The values may be nested objects, which the outer map does not order, so their keys are
      // sorted separately.
      for (const auto& [k, v] : entry) obj[k] = sortedKeys(v);  // std::map keeps the outer keys sorted
      fields.push_back(std::move(obj));
    }
    body["custom_fields"] = std::move(fields);
  }
  if (!o.issueSeverity.empty()) body["issue_severity"] = o.issueSeverity;
  if (!o.issueType.empty()) body["issue_type"] = o.issueType;
  if (!o.labels.empty()) body["labels"] = strings::join(o.labels, ",");
  if (o.milestone > 0) body["milestone"] = o.milestone;
  // The name goes in unescaped because it is a JSON value here, not a path segment. It and the
  // title are set unconditionally; the other members are left out when empty or, for the
  // milestone, not above 0.
  body["repo"] = repo.name;
  if (!o.securityHole.empty()) body["security_hole"] = o.securityHole;
  if (!o.templatePath.empty()) body["template_path"] = o.templatePath;
  body["title"] = o.title;
  return restRecord<Issue>(client, "POST", "/repos/" + *ownerSeg + "/issues", &body);
}

// Close and reopen share one shape: read, ask for the new state, check it.
struct IssueStateChange {
  const char* word;          // state sent
  bool (*reached)(const Issue&);
  const char* verifyContext;
  // Used as a run-time format string with the number as its one argument, so it needs a single {}
  // placeholder.
  const char* stillText;     // with the issue number
};

// Closing an open issue 7 sends a GET, then a PATCH with state "close", and a second GET only if
// the PATCH answer does not yet show it closed. The first read does not shortcut anything: an
// issue already in the wanted state is still updated.
Result<Issue> changeIssueState(Client& client, const Repo& repo, int64_t number,
                          const IssueStateChange& change) {
  return changeAndVerify<Issue>(
      [&] { return getIssue(client, repo, number); },
      [&](const Issue& current) {
        // The current title is sent back with the new state; the other fields stay empty and so
        // are left out of the form.
        UpdateIssueOptions upd;
        upd.repo = repo.name;
        upd.title = current.title;
        upd.state = change.word;
        return updateIssue(client, repo, number, upd);
      },
      change.reached, "failed to get issue", change.verifyContext,
      fmt::format(fmt::runtime(change.stillText), number));
}

// Reads the issue afresh instead of relying on the answer to the change. A failed read is an error
// too, since the removal is then unproven.
Status verifyIssueLabelRemoved(Client& client, const Repo& repo, int64_t number,
                               std::string_view name) {
  auto issue = getIssue(client, repo, number);
  if (!issue) return Error::wrap("failed to verify issue labels", issue.error());
  for (const auto& l : issue->labels)
    if (strings::equalsIgnoringCase(l.name, name))
      return Error::make(fmt::format("label {} is still present after removal", quoted(name)));
  return okStatus();
}

}  // namespace

bool isIssueClosed(const Issue& issue) {
  return strings::equalsIgnoringCase(issue.state, "closed") || strings::equalsIgnoringCase(issue.state, "close");
}

// Not the negation of isIssueClosed: a state outside the four known words makes both false, and
// then neither a close nor a reopen counts as reached.
bool isIssueOpen(const Issue& issue) {
  return strings::equalsIgnoringCase(issue.state, "open") || strings::equalsIgnoringCase(issue.state, "reopen");
}

Result<List<Issue>> listRepoIssues(Client& client, const Repo& repo, const ListIssuesOptions& opts) {
  auto base = repoPath(repo);
  if (!base) return base.error();
  return restList<Issue>(client, "GET", withQuery(*base + "/issues", listIssuesQuery(opts)), nullptr);
}

Result<ListAnswer<Issue>> listRepoIssuesAnswer(Client& client, const Repo& repo, const ListIssuesOptions& opts) {
  auto base = repoPath(repo);
  if (!base) return base.error();
  return restListAnswer<Issue>(client, "GET", withQuery(*base + "/issues", listIssuesQuery(opts)), nullptr);
}

Result<List<Issue>> listRepoIssuesAll(Client& client, const Repo& repo, const ListIssuesOptions& opts) {
  auto base = repoPath(repo);
  if (!base) return base.error();
  ListIssuesOptions page = opts;
  // The page size must equal the one collectPages assumes, because a page with fewer entries ends
  // the walk. If the caller's perPage of 20 were kept, the first full page would hold 20 < 100 and
  // the rest would be lost.
  page.perPage = kPageSize;
  return collectPages<Issue>(client, [&](int64_t n) {
    // The walk sets the page number, so the caller's own page is ignored. With 250 issues, pages 1
    // to 3 bring 100, 100 and 50, and the short third page ends it.
    page.page = n;
    return withQuery(*base + "/issues", listIssuesQuery(page));
  });
}

Result<Issue> getIssue(Client& client, const Repo& repo, int64_t number) {
  auto path = issuePath(repo, number);
  if (!path) return path.error();
  return restRecord<Issue>(client, "GET", *path, nullptr);
}

Result<Issue> createIssue(Client& client, const Repo& repo, const CreateIssueOptions& opts) {
  if (createViaJson(opts)) return createIssueViaOwnerPath(client, repo, opts);
  auto base = repoPath(repo);
  if (!base) return base.error();
  Form form;
  // The title is sent even when empty, unlike the optional fields below it.
  form["title"].push_back(opts.title);
  addNonEmpty(form, "body", opts.body);
  for (const auto& l : opts.labels) form["labels[]"].push_back(l);
  addAssigneeIds(form, opts.assigneeIds);
  addPositive(form, "milestone", opts.milestone);
  Json out;
  if (Status st = client.sendForm("POST", *base + "/issues", form, &out); !st) return st.error();
  return decodeResponse<Issue>(out);
}

// A field left empty, or a milestone not above 0, is not sent, so this call cannot be used to
// blank one. The repository name travels in the form, as the path carries only the owner.
Result<Issue> updateIssue(Client& client, const Repo& repo, int64_t number,
                          const UpdateIssueOptions& opts) {
  auto ownerSeg = pathSegment(repo.owner);
  if (!ownerSeg) return ownerSeg.error();
  auto n = numberSegment(number, "issue");
  if (!n) return n.error();
  Form form;
  form["repo"].push_back(opts.repo.empty() ? repo.name : opts.repo);
  addNonEmpty(form, "title", opts.title);
  addNonEmpty(form, "body", opts.body);
  addNonEmpty(form, "state", opts.state);
  for (const auto& l : opts.labels) form["labels[]"].push_back(l);
  addAssigneeIds(form, opts.assigneeIds);
  addPositive(form, "milestone", opts.milestone);
  addNonEmpty(form, "security_hole", opts.securityHole);
  Json out;
  if (Status st = client.sendForm("PATCH", "/repos/" + *ownerSeg + "/issues/" + *n, form, &out); !st) return st.error();
  return decodeResponse<Issue>(out);
}

Result<Issue> closeIssue(Client& client, const Repo& repo, int64_t number) {
  static constexpr IssueStateChange kClose{"close", &isIssueClosed, "failed to verify issue close state",
                                      "issue #{} is still open after close request"};
  return changeIssueState(client, repo, number, kClose);
}

Result<Issue> reopenIssue(Client& client, const Repo& repo, int64_t number) {
  static constexpr IssueStateChange kReopen{"reopen", &isIssueOpen, "failed to verify issue reopen state",
                                       "issue #{} is still closed after reopen request"};
  return changeIssueState(client, repo, number, kReopen);
}

Result<List<IssuePr>> getIssuePullRequests(Client& client, const Repo& repo, int64_t number, int64_t mode) {
  auto path = issuePath(repo, number);
  if (!path) return path.error();
  std::string p = *path + "/pull_requests";
  if (mode == 1) p += "?mode=1";
  return restList<IssuePr>(client, "GET", p, nullptr);
}

Result<List<IssueComment>> listIssueComments(Client& client, const Repo& repo,
                                             int64_t number, const ListIssueCommentsOptions& opts) {
  auto path = issuePath(repo, number);
  if (!path) return path.error();
  return restList<IssueComment>(client, "GET", withQuery(*path + "/comments", commentsQuery(opts)), nullptr);
}

Result<List<IssueComment>> listIssueCommentsAll(Client& client, const Repo& repo,
                                                int64_t number, const ListIssueCommentsOptions& opts) {
  auto path = issuePath(repo, number);
  if (!path) return path.error();
  ListIssueCommentsOptions page = opts;
  // Must match the page size collectPages assumes, as in listRepoIssuesAll.
  page.perPage = kPageSize;
  return collectPages<IssueComment>(client, [&](int64_t n) {
    page.page = n;
    return withQuery(*path + "/comments", commentsQuery(page));
  });
}

Result<IssueComment> createIssueComment(Client& client, const Repo& repo,
                                        int64_t number, const CommentBody& opts) {
  auto path = issuePath(repo, number);
  if (!path) return path.error();
  Json body = opts.toJson();
  return restRecord<IssueComment>(client, "POST", *path + "/comments", &body);
}

// The path holds the comment ID but no issue number, so the ID alone picks the comment within the
// repository. It is text, hence escaped as a segment instead of checked as a number.
Result<IssueComment> updateIssueComment(Client& client, const Repo& repo,
                                        std::string_view commentId, const CommentBody& opts) {
  auto base = repoPath(repo);
  if (!base) return base.error();
  auto id = pathSegment(commentId);
  if (!id) return Error::wrap("invalid comment ID", id.error());
  Json body = opts.toJson();
  return restRecord<IssueComment>(client, "PATCH", *base + "/issues/comments/" + *id, &body);
}

Result<List<Label>> setIssueLabels(Client& client, const Repo& repo, int64_t number,
                                   const std::vector<std::string>& labels) {
  auto path = issuePath(repo, number);
  if (!path) return path.error();
  // Starts as an explicit array, so an empty list is sent as [] and not as null.
  Json names = Json::array();
  for (const auto& l : labels) names.push_back(l);
  Json body = Json::object();
  body["labels"] = std::move(names);
  return restList<Label>(client, "PUT", *path + "/labels", &body);
}

Status clearIssueLabels(Client& client, const Repo& repo, int64_t number) {
  auto path = issuePath(repo, number);
  if (!path) return path.error();
  // A bare nullptr has no pointee type, so the cast names Json for the call; the answer's content
  // is not wanted.
  return client.rest("DELETE", *path + "/labels", nullptr, static_cast<Json*>(nullptr));
}

Result<List<Label>> addIssueLabels(Client& client, const Repo& repo, int64_t number,
                                   const std::vector<std::string>& labels) {
  auto current = getIssue(client, repo, number);
  if (!current) return Error::wrap("failed to get issue", current.error());
  std::vector<std::string> merged;
  std::set<std::string> seen;
  // Existing labels come first and keep their order, then the new ones, with exact duplicates
  // dropped. For example, [bug, ui] plus [ui, docs] gives [bug, ui, docs].
  for (const auto& l : current->labels)
    if (seen.insert(l.name).second) merged.push_back(l.name);
  for (const auto& name : labels)
    if (seen.insert(name).second) merged.push_back(name);
  UpdateIssueOptions upd;
  upd.repo = repo.name;
  upd.title = current->title;
  upd.labels = std::move(merged);
  auto updated = updateIssue(client, repo, number, upd);
  if (!updated) return updated.error();
  return std::move(updated->labels);
}

Status removeIssueLabel(Client& client, const Repo& repo, int64_t number,
                        std::string_view name) {
  auto current = getIssue(client, repo, number);
  if (!current) return Error::wrap("failed to get issue", current.error());
  std::vector<std::string> remaining;
  bool matched = false;
  for (const auto& l : current->labels) {
    if (l.name == name) matched = true;
    else remaining.push_back(l.name);
  }
  // A label that is not there counts as removed: success, with no write sent.
  if (!matched) return okStatus();
  // The last label needs the DELETE route, because updateIssue sends no label key for an empty
  // list and would leave the label in place.
  if (remaining.empty()) {
    if (Status st = clearIssueLabels(client, repo, number); !st) return st;
    return verifyIssueLabelRemoved(client, repo, number, name);
  }
  if (auto set = setIssueLabels(client, repo, number, remaining); set) {
    // A Status is true on success. A failed PUT or a failed check is not reported here; both fall
    // through to the update below.
    if (verifyIssueLabelRemoved(client, repo, number, name)) return okStatus();
  }
  // Not every service honours the label endpoint; the issue update carries labels too.
  UpdateIssueOptions upd;
  upd.repo = repo.name;
  upd.title = current->title;
  // Moved only now, since the PUT above needed the same list.
  upd.labels = std::move(remaining);
  if (auto updated = updateIssue(client, repo, number, upd); !updated) return updated.error();
  // No further route is left, so the result of this check is the caller's answer.
  return verifyIssueLabelRemoved(client, repo, number, name);
}

}  // namespace qv::api
