// Pull requests: list, read, open, change, merge (for real, in the bare
// repository), comments and discussions, approvals, test runs, and the
// commits and changes computed with git between base and head.
#include <fmt/format.h>

#include <algorithm>

#include "testkit/service/pulls.h"
#include "testkit/service/router.h"

namespace qv::testsvc {
namespace {

// At most nine digits are accepted, so std::stoll can neither throw nor overflow. "007" finds
// number 7; "0", an empty text and "7a" get the 404.
StoredPull* pullOf(Call& c, RepoState& repo) {
  const std::string& text = c.args[2];
  int64_t n = 0;
  bool digits = !text.empty() && text.size() < 10 && text.find_first_not_of("0123456789") == std::string::npos;
  if (digits) n = std::stoll(text);
  StoredPull* p = n > 0 ? repo.pull(n) : nullptr;
  if (!p) c.notFound();
  return p;
}

// The repository and pull request of the first three captures; answers 404 itself.
std::pair<RepoState*, StoredPull*> target(Call& c) {
  // A pull request is looked up only in a repository that was found, so callers need to test just
  // the second pointer.
  RepoState* repo = c.repo();
  StoredPull* p = repo ? pullOf(c, *repo) : nullptr;
  return {repo, p};
}

// "true" or "false" into `out`; false with a 400 answer for anything else.
bool formBool(Call& c, const std::string& key, bool& out) {
  // An absent key leaves `out` alone, so the caller's value stands: false when opening, the
  // current flag when changing.
  if (!c.hasForm(key)) return true;
  const std::string v = c.f(key);
  if (v != "true" && v != "false") {
    c.fail(400, key + " must be true or false");
    return false;
  }
  out = v == "true";
  return true;
}

// A JSON member that must be a string when present.
bool jsonText(Call& c, const char* key, std::string& out) {
  // As with formBool, an absent member keeps the caller's value. A JSON null is present but no
  // string, and gets the 400.
  if (!c.json.contains(key)) return true;
  if (!c.json[key].is_string()) {
    c.fail(400, std::string(key) + " must be a string");
    return false;
  }
  out = c.json[key];
  return true;
}

// Asks for the single form, so an answer after a change also carries refreshed SHAs and, where git
// can give them, statistics.
void answerPull(Call& c, int status, RepoState& repo, StoredPull& p) {
  c.reply(status, pullJson(c.store, repo, p, true));
}

void setPullState(api::PullRequest& pr, const std::string& state) {
  pr.state = state;
  // The closing time is kept as text, in the form the time type gives in JSON. Reopening removes
  // it.
  if (state == "closed") pr.closedAt = nowTime().toJson().get<std::string>();
  else pr.closedAt.reset();
}

// The changed files of a pull request; empty for a repository without git.
Result<api::PrFilesResponse> filesOf(Call& c, RepoState& repo, StoredPull& p) {
  api::PrFilesResponse none;
  none.diffs.markPresent();
  // Handled before pullRange, which treats a missing git repository as an error.
  if (repo.gitDir.empty()) return none;
  auto range = pullRange(c.store, repo, p);
  if (!range) return range.error();
  auto files = GitRepo(repo.gitDir).diff(range->first, range->second);
  if (!files) return files;
  // Must follow pullRange, which refreshes the SHAs on `p`. The first value is where the range
  // starts, the second the present tip of the base branch; the two differ once the base has moved
  // on.
  files->diffRefs = api::PrDiffRefs{range->first, p.pr.base ? p.pr.base->sha : std::string(), p.pr.head->sha};
  return files;
}

// The filters add up: a pull request must pass each one given, and an empty parameter filters
// nothing.
bool listed(const StoredPull& p, const Call& c, const std::string& state) {
  const api::PullRequest& pr = p.pr;
  if (state != "all" && pr.state != state) return false;
  // The head may be given as "fix" or as "ann:fix"; the second form tells a fork's branch from one
  // of the same name elsewhere.
  if (std::string h = c.q("head"); !h.empty() && (!pr.head || (pr.head->ref != h && pr.head->label != h))) return false;
  if (std::string b = c.q("base"); !b.empty() && (!pr.base || pr.base->ref != b)) return false;
  // A milestone is matched by title or number, so "3" finds number 3 as well as a milestone titled
  // "3".
  if (std::string m = c.q("milestone"); !m.empty())
    return pr.milestone && (pr.milestone->title == m || std::to_string(pr.milestone->number) == m);
  return true;
}

// Approvals and test runs: counted; forcing them is for the repository's owner.
void recordApproval(Call& c, bool isTest) {
  auto [repo, p] = target(c);
  if (!p) return;
  // The type is checked first because value() throws when the member cannot be converted to a
  // boolean.
  if (c.json.contains("force") && !c.json["force"].is_boolean()) return c.fail(400, "force must be a boolean");
  const bool force = c.json.value("force", false);
  if (p->pr.state != "open") return c.fail(422, "pull request is not open");
  // In a repository without an owner nobody may force. A plain approval or test run skips this
  // check.
  if (force && (!repo->repo.owner || repo->repo.owner->login != c.me.login))
    return c.fail(403, isTest ? "only administrators may force a test pass" : "only administrators may force approve");
  (isTest ? (force ? p->forcedTests : p->testRuns) : (force ? p->forcedApprovals : p->approvals))++;
  c.noContent();
}

}  // namespace

void addPullRoutes(Router& r) {
  // The captures become args[0] to args[2]. The last one takes any text without a slash, and
  // pullOf turns away what is not a number.
  const std::string one = "/repos/([^/]+)/([^/]+)/pulls/([^/]+)";

  r.add("GET", "/repos/([^/]+)/([^/]+)/pulls", BodyKind::None, [](Call& c) {
    RepoState* repo = c.repo();
    if (!repo) return;
    // An absent state means open. Merged pull requests have a state of their own, so "closed" does
    // not list them.
    std::string state = c.q("state").empty() ? "open" : c.q("state");
    if (state != "open" && state != "closed" && state != "merged" && state != "all")
      return c.fail(400, "state must be one of open, closed, merged, all");
    std::string sort = c.q("sort").empty() ? "created" : c.q("sort");
    if (sort != "created" && sort != "updated" && sort != "popularity" && sort != "long-running")
      return c.fail(400, "sort must be one of created, updated, popularity, long-running");
    std::string direction = c.q("direction").empty() ? "desc" : c.q("direction");
    if (direction != "asc" && direction != "desc") return c.fail(400, "direction must be asc or desc");
    std::vector<StoredPull*> found;
    for (auto& p : repo->pulls)
      if (listed(p, c, state)) found.push_back(&p);
    // The number is the second part of each key, so pull requests with equal first parts still get
    // a fixed order.
    auto key = [&](const StoredPull* p) -> std::pair<int64_t, int64_t> {
      const api::PullRequest& pr = p->pr;
      if (sort == "updated") return {pr.updatedAt.unixSeconds(), pr.number};
      if (sort == "popularity") return {pr.comments, pr.number};
      // Negated so that "desc" puts the oldest first: creation times 100 and 200 give keys -100
      // and -200, and the larger key, -100, belongs to the older one.
      if (sort == "long-running") return {-pr.createdAt.unixSeconds(), -pr.number};
      return {0, pr.number};
    };
    // Descending order swaps the operands instead of negating the result, since a comparison that
    // is true for equal items would break the sort's contract.
    std::stable_sort(found.begin(), found.end(), [&](const StoredPull* a, const StoredPull* b) {
      return direction == "asc" ? key(a) < key(b) : key(b) < key(a);
    });
    std::vector<Json> items;
    // Passing false keeps git out of the loop, so a list entry shows the SHAs stored last.
    for (StoredPull* p : found) items.push_back(pullJson(c.store, *repo, *p, false));
    c.replyPage(items);
  });

  r.add("POST", "/repos/([^/]+)/([^/]+)/pulls", BodyKind::Form, [](Call& c) {
    RepoState* repo = c.repo();
    if (!repo) return;
    // An absent title is a 400 here, while one sent empty gets a 422 from openPull.
    if (!c.hasForm("title")) return c.fail(400, "title is missing");
    // The values must follow the field order of PullDraft. The first six are all strings, so the
    // compiler would not notice a swap.
    PullDraft d{c.f("title"), c.f("body"), c.f("head"), c.f("base"), c.f("fork_path"), c.me.login, false};
    if (!formBool(c, "draft", d.draft)) return;
    Refusal why;
    StoredPull* p = openPull(c.store, *repo, d, why);
    if (!p) return c.fail(why.status, why.message);
    answerPull(c, 201, *repo, *p);
  });

  r.add("GET", one, BodyKind::None, [](Call& c) {
    // When the lookup fails, target has already answered and nothing more may be sent.
    if (auto [repo, p] = target(c); p) answerPull(c, 200, *repo, *p);
  });

  r.add("PATCH", one, BodyKind::Form, [](Call& c) {
    auto [repo, p] = target(c);
    if (!p) return;
    // All edits are made on a copy that is stored at the end, so a refusal halfway leaves the pull
    // request untouched.
    api::PullRequest pr = p->pr;
    if (c.hasForm("title") && c.f("title").empty()) return c.fail(422, "title can't be blank");
    if (c.hasForm("title")) pr.title = c.f("title");
    if (c.hasForm("body")) pr.body = c.f("body");
    // `state` wins over `state_event` when both are sent. The verbs close and reopen are turned
    // into the states they lead to, and an empty result means no change of state.
    std::string state = c.hasForm("state") ? c.f("state") : c.f("state_event");
    if (state == "close") state = "closed";
    if (state == "reopen") state = "open";
    if (!state.empty() && state != "open" && state != "closed") return c.fail(400, "unknown state: " + state);
    // A merged pull request refuses any state, yet its title, body or labels can still be changed.
    if (!state.empty() && pr.merged) return c.fail(422, "pull request is already merged");
    if (c.hasForm("base")) {
      if (!repo->gitDir.empty() && !GitRepo(repo->gitDir).hasBranch(c.f("base")))
        return c.fail(422, "base branch " + c.f("base") + " does not exist");
      pr.base->ref = c.f("base");
      // The label contains the branch name and must be rebuilt with it. The base SHA still belongs
      // to the old branch until answerPull refreshes it.
      pr.base->label = (repo->repo.owner ? repo->repo.owner->login : std::string()) + ":" + pr.base->ref;
    }
    if (!formBool(c, "draft", pr.draft)) return;
    bool closeRelated = false;
    if (!formBool(c, "close_related_issue", closeRelated)) return;
    if (c.hasForm("milestone_number")) {
      // The same limit of nine digits as in pullOf keeps std::stoll from throwing. An empty value
      // is refused as unknown.
      const std::string n = c.f("milestone_number");
      api::Milestone* m = n.find_first_not_of("0123456789") == std::string::npos && !n.empty() && n.size() < 10
                              ? repo->milestone(std::stoll(n))
                              : nullptr;
      if (!m) return c.fail(422, "unknown milestone: " + n);
      pr.milestone = *m;
    }
    // Sending either key replaces the labels; sending neither keeps them.
    if (c.hasForm("labels[]") || c.hasForm("labels")) pr.labels = c.store.labelsNamed(*repo, c.formList("labels"));
    // Closing a pull request that is already closed changes nothing here, so its first closing
    // time is kept.
    if (!state.empty() && state != pr.state) setPullState(pr, state);
    pr.updatedAt = nowTime();
    p->pr = pr;
    answerPull(c, 200, *repo, *p);
  });

  r.add("PUT", one + "/merge", BodyKind::Json, [](Call& c) {
    auto [repo, p] = target(c);
    if (!p) return;
    std::string method, title, message, sha;
    if (!jsonText(c, "merge_method", method) || !jsonText(c, "commit_title", title) ||
        !jsonText(c, "commit_message", message) || !jsonText(c, "sha", sha))
      return;
    if (method.empty()) method = "merge";
    if (method != "merge" && method != "squash" && method != "rebase")
      return c.fail(400, "merge_method must be one of merge, squash, rebase");
    // Tested before the state, because a merged pull request is not open either and would be
    // reported as closed.
    if (p->pr.merged) return c.fail(405, "pull request has already been merged");
    if (p->pr.state != "open") return c.fail(405, "pull request is closed");
    if (p->pr.draft) return c.fail(405, "a draft pull request cannot be merged");
    // Without git the merge is a change of the record alone, and `sha` is not compared.
    if (!repo->gitDir.empty()) {
      // Must come before the merge: it refreshes the head SHA compared below and finds the range
      // start while the base branch does not yet contain the head.
      auto range = pullRange(c.store, *repo, *p);
      if (!range) return c.fail(500, range.error().message());
      if (!sha.empty() && sha != p->pr.head->sha) return c.fail(409, "head branch was modified; review and try again");
      // The default for number 7 is "Merge pull request !7 from ann:fix into main"; a squash takes
      // the pull request's title instead.
      if (title.empty())
        title = method == "squash" ? p->pr.title
                                   : fmt::format("Merge pull request !{} from {} into {}", p->pr.number,
                                                 p->pr.head->label, p->pr.base->ref);
      std::string text = title + "\n\n" + (message.empty() ? p->pr.title : message);
      auto merged = GitRepo(repo->gitDir).merge(p->pr.base->ref, range->second, method, text, signatureOf(c.me));
      if (!merged) return c.fail(500, merged.error().message());
      // A conflict is a successful call with a flag set, so it needs its own test. The record has
      // not been touched yet and the pull request stays open.
      if (merged->conflict)
        return c.fail(409, "merge conflict: " + p->pr.head->ref + " cannot be merged into " + p->pr.base->ref);
      // Pins the start for later reads, so a merged pull request goes on showing its own commits
      // and changes.
      p->mergeBase = range->first;
    }
    p->pr.merged = true;
    // Leaving the open state also stops refreshShas from following the head branch, so later
    // pushes do not alter what was merged.
    p->pr.state = "merged";
    p->pr.mergedAt = nowTime().toJson().get<std::string>();
    p->pr.updatedAt = nowTime();
    answerPull(c, 200, *repo, *p);
  });

  r.add("GET", one + "/comments", BodyKind::None, [](Call& c) {
    auto [repo, p] = target(c);
    if (!p) return;
    std::vector<Json> items;
    // Comments of all the repository's pull requests share one list and are told apart by number.
    for (const auto& sc : repo->prComments)
      if (sc.pull == p->pr.number) items.push_back(sc.comment.toJson());
    c.replyPage(items);
  });

  r.add("POST", one + "/comments", BodyKind::Json, [](Call& c) {
    auto [repo, p] = target(c);
    if (!p) return;
    std::string body, path;
    if (!jsonText(c, "body", body) || !jsonText(c, "path", path)) return;
    if (c.json.contains("position") && !c.json["position"].is_number_integer())
      return c.fail(400, "position must be an integer");
    const int64_t position = c.json.value("position", int64_t{0});
    if (body.empty()) return c.fail(422, "body can't be blank");
    // An absent position reads as 0 and is refused here once a path is given, so inline positions
    // start at 1.
    if (!path.empty() && position < 1) return c.fail(400, "position is required with path");
    if (!path.empty() && !repo->gitDir.empty()) {
      auto files = filesOf(c, *repo, *p);
      if (!files) return c.fail(500, files.error().message());
      // Either name will do, so a comment can be put on a renamed file under its old or new path.
      // Without git this check is skipped.
      bool inDiff = std::any_of(files->diffs.begin(), files->diffs.end(), [&](const auto& d) {
        return d && (d->newPath == path || d->oldPath == path);
      });
      if (!inDiff) return c.fail(422, "path " + path + " is not part of the diff");
    }
    c.reply(201, addPrComment(c.store, *repo, *p, body, c.me, path, position).toJson());
  });

  r.add("POST", one + "/discussions/([^/]+)/comments", BodyKind::Json, [](Call& c) {
    auto [repo, p] = target(c);
    if (!p) return;
    auto first = std::find_if(repo->prComments.begin(), repo->prComments.end(), [&](const StoredPrComment& sc) {
      // The pull request number is compared too, so a discussion cannot be answered through the
      // address of another pull request.
      return sc.pull == p->pr.number && sc.comment.discussionId == c.args[3];
    });
    if (first == repo->prComments.end()) return c.notFound();
    // Copied because addPrComment appends to the list `first` points into, which may invalidate
    // the iterator.
    const api::PrComment head = first->comment;
    std::string body;
    if (!jsonText(c, "body", body)) return;
    if (body.empty()) return c.fail(422, "body can't be blank");
    api::PrComment& made = addPrComment(c.store, *repo, *p, body, c.me);
    // addPrComment started a new discussion for the reply. Overwriting these four fields moves it
    // into the old one, at the same place in the diff.
    made.discussionId = head.discussionId;
    made.commentType = head.commentType;
    made.diffFile = head.diffFile;
    made.diffPosition = head.diffPosition;
    // `id` is the discussion and `noteId` the new comment.
    c.reply(201, Json{{"id", made.discussionId}, {"noteId", made.id}, {"body", made.body}});
  });

  r.add("POST", one + "/review", BodyKind::Json, [](Call& c) { recordApproval(c, false); });
  r.add("POST", one + "/test", BodyKind::Json, [](Call& c) { recordApproval(c, true); });

  r.add("GET", one + "/commits", BodyKind::None, [](Call& c) {
    auto [repo, p] = target(c);
    if (!p) return;
    std::vector<Json> items;
    if (!repo->gitDir.empty()) {
      auto range = pullRange(c.store, *repo, *p);
      // Both branches must have the same type, so a failed range is wrapped as a failed commit
      // list and one check covers both.
      auto commits = range ? GitRepo(repo->gitDir).commits(range->first, range->second)
                           : Result<std::vector<api::Commit>>(range.error());
      if (!commits) return c.fail(500, commits.error().message());
      // Authors are linked to known users by email. Users without an email are passed over, if two
      // share one the later user stands, and a commit without a match keeps the author it came
      // with.
      for (auto& commit : *commits) {
        for (const auto& u : c.store.users)
          if (!u.email.empty() && commit.commit && commit.commit->author && u.email == commit.commit->author->email)
            commit.author = u;
        items.push_back(commit.toJson());
      }
    }
    c.replyPage(items);
  });

  r.add("GET", one + "/files\\.json", BodyKind::None, [](Call& c) {
    auto [repo, p] = target(c);
    if (!p) return;
    auto files = filesOf(c, *repo, *p);
    // A repository without git does not end here; filesOf gives it an empty result and the answer
    // is 200.
    if (!files) return c.fail(500, files.error().message());
    c.reply(200, files->toJson());
  });
}

}  // namespace qv::testsvc
