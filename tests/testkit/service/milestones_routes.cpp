// Milestones: numbered per repository, JSON bodies.
#include "testkit/service/router.h"

namespace qv::testsvc {
namespace {

bool validState(const std::string& s) { return s == "open" || s == "closed"; }

// Copies the JSON members onto `m`; false with an answer when one is unfit.
bool applyJson(Call& c, api::Milestone& m) {
  // Every member is type-checked before anything is copied, because the conversions below would
  // throw on a non-string. A JSON null counts as a non-string and gets the 400 too.
  for (const char* key : {"title", "description", "state", "due_on"})
    if (c.json.contains(key) && !c.json[key].is_string()) {
      c.fail(400, std::string(key) + " must be a string");
      return false;
    }
  if (c.json.contains("title")) m.title = c.json["title"];
  if (c.json.contains("description")) m.description = c.json["description"];
  if (c.json.contains("due_on")) m.dueOn = c.json["due_on"];
  // State is judged last, when the other members may already be on `m`, so callers pass a scratch
  // record and drop it on false.
  if (c.json.contains("state")) {
    std::string s = c.json["state"];
    if (!validState(s)) {
      c.fail(422, "state must be open or closed");
      return false;
    }
    m.state = s;
  }
  return true;
}

// The pointer leads into repo.milestones itself, so writing through it changes the store, and
// adding or erasing a milestone invalidates it.
api::Milestone* milestoneOf(Call& c, RepoState& repo) {
  const std::string& text = c.args[2];
  int64_t n = 0;
  for (char ch : text) {
    // The bound is tested before the multiplication: n = 100000000 may still take a digit and
    // reach at most 1000000009, and the next digit is refused, so n cannot overflow.
    if (ch < '0' || ch > '9' || n > 100000000) {
      c.notFound();
      return nullptr;
    }
    n = n * 10 + (ch - '0');
  }
  api::Milestone* m = text.empty() ? nullptr : repo.milestone(n);
  if (!m) c.notFound();
  return m;
}

}  // namespace

void addMilestoneRoutes(Router& r) {
  r.add("GET", "/repos/([^/]+)/([^/]+)/milestones", BodyKind::None, [](Call& c) {
    RepoState* repo = c.repo();
    if (!repo) return;
    std::string state = c.q("state");
    std::vector<Json> items;
    // An unknown state word is no error here; it matches no milestone with another state and gives
    // an empty page.
    for (const auto& m : repo->milestones)
      if (state.empty() || state == "all" || m.state == state) items.push_back(m.toJson());
    c.replyPage(items);
  });

  r.add("POST", "/repos/([^/]+)/([^/]+)/milestones", BodyKind::Json, [](Call& c) {
    RepoState* repo = c.repo();
    if (!repo) return;
    api::Milestone draft;
    draft.state = "open";
    if (!applyJson(c, draft)) return;
    if (draft.title.empty()) return c.fail(422, "title can't be blank");
    for (const auto& m : repo->milestones)
      if (m.title == draft.title) return c.fail(409, "milestone already exists");
    api::Milestone& m = c.store.addMilestone(*repo, draft.title);
    // The store assigned the number and ID, and copying the whole draft over the record would wipe
    // them, so both are saved and put back.
    int64_t number = m.number;
    Json id = m.id;
    m = draft;
    m.number = number;
    m.id = id;
    c.reply(201, m.toJson());
  });

  r.add("GET", "/repos/([^/]+)/([^/]+)/milestones/([^/]+)", BodyKind::None, [](Call& c) {
    RepoState* repo = c.repo();
    if (!repo) return;
    if (api::Milestone* m = milestoneOf(c, *repo)) c.reply(200, m->toJson());
  });

  r.add("PATCH", "/repos/([^/]+)/([^/]+)/milestones/([^/]+)", BodyKind::Json, [](Call& c) {
    RepoState* repo = c.repo();
    if (!repo) return;
    api::Milestone* m = milestoneOf(c, *repo);
    if (!m) return;
    // Changes go to a copy, so a refused request leaves the stored milestone as it was. An omitted
    // title keeps the old one; an empty one is refused.
    api::Milestone changed = *m;
    if (!applyJson(c, changed)) return;
    if (changed.title.empty()) return c.fail(422, "title can't be blank");
    *m = changed;
    c.reply(200, m->toJson());
  });

  r.add("DELETE", "/repos/([^/]+)/([^/]+)/milestones/([^/]+)", BodyKind::None, [](Call& c) {
    RepoState* repo = c.repo();
    if (!repo) return;
    api::Milestone* m = milestoneOf(c, *repo);
    if (!m) return;
    // Read before the erase, after which `m` no longer points at this milestone.
    int64_t number = m->number;
    repo->milestones.erase(repo->milestones.begin() + (m - repo->milestones.data()));
    for (auto& issue : repo->issues)
      if (issue.milestone && issue.milestone->number == number) issue.milestone.reset();
    c.noContent();
  });
}

}  // namespace qv::testsvc
