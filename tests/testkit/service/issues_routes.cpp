// Issues and their comments. Numbers travel as strings; creation takes a form
// on the repository path and JSON on the owner path, updates take a form.
#include <algorithm>

#include "testkit/service/router.h"

namespace qv::testsvc {
namespace {

// Registers the handlers for issues and their comments, which read and change the repository state
// held by the service's store and answer through the Call. Helpers that return false or a null
// pointer have already sent the error answer, so a handler that sees one just returns. Creating
// and updating gather their input in a draft or a copy first, and the stored issue is touched only
// once the checks have passed. Listings are filtered into a JSON array that replyPage then answers
// from. The open issue counter of the repository is kept in step by setState when an update
// changes the state.
std::vector<std::string> splitComma(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    std::string part = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    // Empty parts are dropped, so "bug,,docs," gives bug and docs, and an empty text gives an
    // empty list.
    if (!part.empty()) out.push_back(part);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

bool containsText(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

// Users by ID or login; false with a 422 answer when one is unknown.
bool usersNamed(Call& c, const std::vector<std::string>& keys, std::vector<api::User>& out) {
  for (const auto& key : keys) {
    // The ID is tried before the login, so a key that matches one user's ID and another user's
    // login picks the first. On failure the users found so far stay in `out`, which callers then
    // discard.
    api::User* u = c.store.userById(key);
    if (!u) u = c.store.user(key);
    if (!u) {
      c.fail(422, "unknown assignee: " + key);
      return false;
    }
    out.push_back(*u);
  }
  return true;
}

// Looks up the milestone by its decimal number and copies it into the issue. It takes text so that
// form fields and JSON numbers share one check. An empty text has no character to reject and looks
// up number 0.
bool milestoneNumbered(Call& c, RepoState& repo, const std::string& text, api::Issue& issue) {
  int64_t n = 0;
  for (char ch : text) {
    // The size test runs before each multiplication, so n never exceeds 100000000 * 10 + 9 and
    // cannot overflow. A minus sign is rejected here too, so a JSON milestone of -3 gets the 400
    // answer.
    if (ch < '0' || ch > '9' || n > 100000000) {
      c.fail(400, "milestone must be a number");
      return false;
    }
    n = n * 10 + (ch - '0');
  }
  api::Milestone* m = repo.milestone(n);
  if (!m) {
    c.fail(422, "unknown milestone: " + text);
    return false;
  }
  issue.milestone = *m;
  return true;
}

// The counter moves only when the issue enters or leaves "open": open to progressing takes one
// off, while closed to rejected changes nothing. A closing time exists only in the state "closed",
// and any other state clears it.
void setState(RepoState& repo, api::Issue& issue, const std::string& state) {
  bool wasOpen = issue.state == "open";
  issue.state = state;
  if (state == "closed") issue.closedAt = nowTime();
  else issue.closedAt.reset();
  if (wasOpen && state != "open") repo.repo.openIssuesCount--;
  if (!wasOpen && state == "open") repo.repo.openIssuesCount++;
}

// The form fields that creating and updating share; false when an answer was given.
bool applyForm(Call& c, RepoState& repo, api::Issue& issue) {
  // Only fields present in the form are written, so an update keeps whatever it does not mention,
  // while a body that is present but empty clears the old one.
  if (c.hasForm("title")) issue.title = c.f("title");
  if (c.hasForm("body")) issue.body = c.f("body");
  if (c.hasForm("labels[]") || c.hasForm("labels")) {
    std::vector<std::string> names;
    // Each value may itself hold several names, so "bug,docs" in one field counts as two labels.
    // The result replaces the issue's whole list rather than adding to it.
    for (const auto& v : c.formList("labels"))
      for (const auto& n : splitComma(v)) names.push_back(n);
    issue.labels = c.store.labelsNamed(repo, names);
  }
  if (c.hasForm("assignee_ids[]") || c.hasForm("assignee_id")) {
    std::vector<std::string> ids = c.formList("assignee_ids");
    // Without a list, the single assignee_id field is used as a list of one.
    if (ids.empty()) ids.push_back(c.f("assignee_id"));
    // Collected apart from the issue, so an unknown user leaves its assignees as they were.
    std::vector<api::User> users;
    if (!usersNamed(c, ids, users)) return false;
    issue.assignees = users;
  }
  // A failure here comes after the title, body, labels and assignees may have been written, which
  // is why callers pass a draft or a copy and never the stored issue.
  if (c.hasForm("milestone") && !milestoneNumbered(c, repo, c.f("milestone"), issue)) return false;
  if (c.hasForm("security_hole")) issue.securityHole = c.f("security_hole");
  return true;
}

// The pointer refers to the stored issue itself, so writes through it change the repository. When
// it is null, the not-found answer has been given.
api::Issue* issueOf(Call& c, RepoState& repo, const std::string& number) {
  api::Issue* issue = repo.issue(number);
  if (!issue) c.notFound();
  return issue;
}

}  // namespace

void addIssueRoutes(Router& r) {
  r.add("GET", "/repos/([^/]+)/([^/]+)/issues", BodyKind::None, [](Call& c) {
    RepoState* repo = c.repo();
    if (!repo) return;
    // Without a state only open issues are listed; "all" turns the state filter off and is valid
    // only in this listing, not as the state of an issue.
    std::string state = c.q("state").empty() ? "open" : c.q("state");
    if (state != "open" && state != "closed" && state != "progressing" && state != "rejected" && state != "all")
      return c.fail(400, "state must be one of open, progressing, closed, rejected, all");
    std::vector<std::string> wanted = splitComma(c.q("labels"));
    std::vector<Json> items;
    // Walks the stored issues from the last to the first, which sets the order of the pages.
    for (auto it = repo->issues.rbegin(); it != repo->issues.rend(); ++it) {
      const api::Issue& i = *it;
      if (state != "all" && i.state != state) continue;
      // An issue must carry every wanted label: "bug,docs" keeps only issues that have both. With
      // no labels wanted, all_of is true for the empty list and nothing is filtered out. The
      // filters below can only turn ok from true to false, so they combine as "and".
      bool ok = std::all_of(wanted.begin(), wanted.end(), [&](const std::string& name) {
        return std::any_of(i.labels.begin(), i.labels.end(), [&](const api::Label& l) { return l.name == name; });
      });
      if (std::string a = c.q("assignee"); !a.empty())
        ok = ok && std::any_of(i.assignees.begin(), i.assignees.end(), [&](const api::User& u) { return u.login == a; });
      if (std::string cr = c.q("creator"); !cr.empty()) ok = ok && i.user && i.user->login == cr;
      // The issue list filters by title, the milestone view by number.
      if (std::string m = c.q("milestone"); !m.empty())
        ok = ok && i.milestone && (i.milestone->title == m || std::to_string(i.milestone->number) == m);
      if (std::string s = c.q("search"); !s.empty()) ok = ok && (containsText(i.title, s) || containsText(i.body, s));
      if (ok) items.push_back(i.toJson());
    }
    c.replyPage(items);
  });

  r.add("POST", "/repos/([^/]+)/([^/]+)/issues", BodyKind::Form, [](Call& c) {
    RepoState* repo = c.repo();
    if (!repo) return;
    // A missing title is a malformed request (400), while a title that is present but empty is an
    // invalid value (422).
    if (!c.hasForm("title")) return c.fail(400, "title is missing");
    if (c.f("title").empty()) return c.fail(422, "title can't be blank");
    api::Issue draft;
    draft.labels = std::vector<api::Label>{};
    draft.assignees = std::vector<api::User>{};
    // The form is checked in full before addIssue runs, so an unknown assignee or milestone leaves
    // no half-made issue behind.
    if (!applyForm(c, *repo, draft)) return;
    api::Issue& issue = c.store.addIssue(*repo, draft.title, c.me.login);
    // The fields are copied one by one because assigning the whole draft would wipe out what
    // addIssue has filled in.
    issue.body = draft.body;
    issue.labels = draft.labels;
    issue.assignees = draft.assignees;
    issue.milestone = draft.milestone;
    issue.securityHole = draft.securityHole;
    c.reply(201, issue.toJson());
  });

  r.add("POST", "/repos/([^/]+)/issues", BodyKind::Json, [](Call& c) {
    const Json& j = c.json;
    // The types are checked before anything is read, because value() below throws when a key
    // exists with another type. An explicit null counts as present and gets the 400 answer as
    // well.
    for (const char* key : {"repo", "title", "body", "labels", "assignee", "security_hole", "template_path",
                            "issue_type", "issue_severity"})
      if (j.contains(key) && !j[key].is_string()) return c.fail(400, std::string(key) + " must be a string");
    if (j.contains("milestone") && !j["milestone"].is_number_integer()) return c.fail(400, "milestone must be a number");
    if (j.contains("custom_fields") && !j["custom_fields"].is_array())
      return c.fail(400, "custom_fields must be an array");
    std::string repoName = j.value("repo", std::string());
    if (repoName.empty()) return c.fail(400, "repo is missing");
    // On this path the URL holds only the owner, and the repository name comes from the body, so
    // the lookup goes to the store directly instead of through c.repo().
    RepoState* repo = c.store.repo(c.args[0], repoName);
    if (!repo) return c.notFound();
    std::string title = j.value("title", std::string());
    if (title.empty()) return c.fail(422, "title can't be blank");
    api::Issue draft;
    std::vector<api::User> assignees;
    if (!usersNamed(c, splitComma(j.value("assignee", std::string())), assignees)) return;
    // The number is turned back into text to go through the same check as the form field. The
    // draft serves only to carry the milestone until the issue exists.
    if (j.contains("milestone") && !milestoneNumbered(c, *repo, std::to_string(j["milestone"].get<int64_t>()), draft))
      return;
    api::Issue& issue = c.store.addIssue(*repo, title, c.me.login);
    issue.body = j.value("body", std::string());
    issue.labels = c.store.labelsNamed(*repo, splitComma(j.value("labels", std::string())));
    issue.assignees = assignees;
    issue.milestone = draft.milestone;
    issue.securityHole = j.value("security_hole", std::string());
    c.reply(201, issue.toJson());
  });

  r.add("GET", "/repos/([^/]+)/([^/]+)/issues/([^/]+)", BodyKind::None, [](Call& c) {
    RepoState* repo = c.repo();
    if (!repo) return;
    if (api::Issue* issue = issueOf(c, *repo, c.args[2])) c.reply(200, issue->toJson());
  });

  r.add("PATCH", "/repos/([^/]+)/issues/([^/]+)", BodyKind::Form, [](Call& c) {
    if (c.f("repo").empty()) return c.fail(400, "repo is missing");
    RepoState* repo = c.store.repo(c.args[0], c.f("repo"));
    if (!repo) return c.notFound();
    // The number is the second capture here, not the third, because the repository name travels in
    // the form.
    api::Issue* issue = issueOf(c, *repo, c.args[1]);
    if (!issue) return;
    if (c.hasForm("title") && c.f("title").empty()) return c.fail(422, "title can't be blank");
    std::string state = c.f("state");
    // The verbs "close" and "reopen" are mapped to the stored state names, which are accepted as
    // they are too. An empty state means no change.
    if (state == "close") state = "closed";
    if (state == "reopen") state = "open";
    if (!state.empty() && state != "open" && state != "closed" && state != "progressing" && state != "rejected")
      return c.fail(400, "unknown state: " + c.f("state"));
    // Edits go to a copy that replaces the stored issue at the end, so a form that fails halfway
    // changes none of its fields.
    api::Issue changed = *issue;
    if (!applyForm(c, *repo, changed)) return;
    // This must come after applyForm has succeeded, since setState changes the repository's open
    // counter directly and not on the copy. Repeating the current state is skipped, so closing a
    // closed issue keeps its first closing time.
    if (!state.empty() && state != changed.state) setState(*repo, changed, state);
    changed.updatedAt = nowTime();
    *issue = changed;
    c.reply(200, issue->toJson());
  });

  r.add("GET", "/repos/([^/]+)/([^/]+)/issues/([^/]+)/pull_requests", BodyKind::None, [](Call& c) {
    RepoState* repo = c.repo();
    // An existing issue gets an empty list, and an unknown one the not-found answer from issueOf.
    if (repo && issueOf(c, *repo, c.args[2])) c.reply(200, Json::array());
  });

  r.add("GET", "/repos/([^/]+)/([^/]+)/issues/([^/]+)/comments", BodyKind::None, [](Call& c) {
    RepoState* repo = c.repo();
    if (!repo || !issueOf(c, *repo, c.args[2])) return;
    std::vector<Json> items;
    // Comments of all issues share one list per repository, and each entry holds its issue's
    // number as text, which is compared with the number in the path.
    for (const auto& sc : repo->comments)
      if (sc.issue == c.args[2]) items.push_back(sc.comment.toJson());
    // Reversed before paging, so that the first page starts with the last stored comment.
    if (c.q("order") == "desc") std::reverse(items.begin(), items.end());
    c.replyPage(items);
  });

  r.add("POST", "/repos/([^/]+)/([^/]+)/issues/([^/]+)/comments", BodyKind::Json, [](Call& c) {
    RepoState* repo = c.repo();
    if (!repo) return;
    api::Issue* issue = issueOf(c, *repo, c.args[2]);
    if (!issue) return;
    if (c.json.contains("body") && !c.json["body"].is_string()) return c.fail(400, "body must be a string");
    std::string body = c.json.value("body", std::string());
    if (body.empty()) return c.fail(422, "body can't be blank");
    c.reply(201, c.store.addComment(*repo, *issue, body, c.me.login).toJson());
  });

  // Compares IDs in their formatted text form and gives the not-found answer itself. The pointer
  // goes into the comments vector, so it holds only until that vector grows or shrinks.
  auto findComment = [](Call& c, RepoState& repo) -> StoredComment* {
    for (auto& sc : repo.comments)
      if (api::formatApiId(sc.comment.id) == c.args[2]) return &sc;
    c.notFound();
    return nullptr;
  };

  r.add("PATCH", "/repos/([^/]+)/([^/]+)/issues/comments/([^/]+)", BodyKind::Json, [findComment](Call& c) {
    RepoState* repo = c.repo();
    if (!repo) return;
    StoredComment* sc = findComment(c, *repo);
    if (!sc) return;
    if (c.json.contains("body") && !c.json["body"].is_string()) return c.fail(400, "body must be a string");
    std::string body = c.json.value("body", std::string());
    if (body.empty()) return c.fail(422, "body can't be blank");
    // A comment without a user cannot be edited by anyone. The body is checked earlier, so a blank
    // body gets 422 even from someone who is not the author.
    if (!sc->comment.user || sc->comment.user->login != c.me.login)
      return c.fail(403, "only the author may edit a comment");
    sc->comment.body = body;
    sc->comment.updatedAt = nowTime();
    c.reply(200, sc->comment.toJson());
  });

  r.add("DELETE", "/repos/([^/]+)/([^/]+)/issues/comments/([^/]+)", BodyKind::None, [findComment](Call& c) {
    RepoState* repo = c.repo();
    if (!repo) return;
    StoredComment* sc = findComment(c, *repo);
    if (!sc) return;
    // The issue's counter is lowered before the erase, because sc->issue no longer refers to this
    // comment afterwards.
    if (api::Issue* issue = repo->issue(sc->issue)) issue->comments--;
    // The distance from data() turns the pointer into an index: for the third comment it is 2, and
    // begin() + 2 is erased.
    repo->comments.erase(repo->comments.begin() + (sc - repo->comments.data()));
    c.noContent();
  });
}

}  // namespace qv::testsvc
