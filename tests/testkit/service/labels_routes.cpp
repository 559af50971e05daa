// Repository labels and the labels of one issue.
#include <map>

#include "testkit/service/router.h"

namespace qv::testsvc {

// Each handler looks up its repository first and returns at once on null, because the lookup has
// already put the error into the response. Issues hold their own copies of labels, so a label
// removed from the repository has to be taken out of them separately.
void addLabelRoutes(Router& r) {
  r.add("GET", "/repos/([^/]+)/([^/]+)/labels", BodyKind::None, [](Call& c) {
    RepoState* repo = c.repo();
    if (!repo) return;
    std::vector<Json> items;
    for (const auto& l : repo->labels) items.push_back(l.toJson());
    c.replyPage(items);
  });

  // The fields travel in the query, or in a JSON object instead.
  r.add("POST", "/repos/([^/]+)/([^/]+)/labels", BodyKind::JsonOrNone, [](Call& c) {
    RepoState* repo = c.repo();
    if (!repo) return;
    std::map<std::string, std::string> fields;
    for (const char* key : {"name", "color", "description"}) {
      fields[key] = c.q(key);
      // A JSON member wins over the query parameter of the same name, even when it is an empty
      // string; without a body the query value stands. With "?color=ff0000" and {"color": ""} the
      // field ends up empty, so the label gets ededed.
      const Json* member = c.json.is_object() && c.json.contains(key) ? &c.json[key] : nullptr;
      if (!member) continue;
      if (!member->is_string()) return c.fail(400, std::string(key) + " must be a string");
      fields[key] = member->get<std::string>();
    }
    const std::string& name = fields["name"];
    if (name.empty()) return c.fail(422, "name can't be blank");
    if (repo->label(name)) return c.fail(409, "label already exists");
    std::string color = fields["color"].empty() ? "ededed" : fields["color"];
    c.reply(201, c.store.addLabel(*repo, name, color, fields["description"]).toJson());
  });

  r.add("DELETE", "/repos/([^/]+)/([^/]+)/labels/([^/]+)", BodyKind::None, [](Call& c) {
    RepoState* repo = c.repo();
    if (!repo) return;
    api::Label* l = repo->label(c.args[2]);
    if (!l) return c.notFound();
    // Copied before the erase: l points into repo->labels, so afterwards it would refer to the
    // following label or past the end, and the sweep over the issues would compare against the
    // wrong name.
    std::string name = l->name;
    repo->labels.erase(repo->labels.begin() + (l - repo->labels.data()));
    for (auto& issue : repo->issues)
      std::erase_if(issue.labels, [&](const api::Label& x) { return x.name == name; });
    c.noContent();
  });

  r.add("PUT", "/repos/([^/]+)/([^/]+)/issues/([^/]+)/labels", BodyKind::Json, [](Call& c) {
    RepoState* repo = c.repo();
    if (!repo) return;
    api::Issue* issue = repo->issue(c.args[2]);
    if (!issue) return c.notFound();
    // A body without "labels" gives null here, which the array check turns into a 400; the router
    // has already made sure that the body is an object. An empty array passes and leaves the issue
    // with no labels.
    const Json& names = c.json.contains("labels") ? c.json["labels"] : Json();
    if (!names.is_array()) return c.fail(400, "labels must be an array of names");
    std::vector<api::Label> labels;
    for (const auto& n : names) {
      if (!n.is_string()) return c.fail(400, "labels must be an array of names");
      api::Label* l = repo->label(n.get<std::string>());
      labels.push_back(l ? *l : c.store.addLabel(*repo, n.get<std::string>()));
    }
    issue->labels = labels;
    issue->updatedAt = nowTime();
    Json out = Json::array();
    for (const auto& l : issue->labels) out.push_back(l.toJson());
    c.reply(200, out);
  });

  r.add("DELETE", "/repos/([^/]+)/([^/]+)/issues/([^/]+)/labels", BodyKind::None, [](Call& c) {
    RepoState* repo = c.repo();
    if (!repo) return;
    api::Issue* issue = repo->issue(c.args[2]);
    if (!issue) return c.notFound();
    issue->labels = std::vector<api::Label>{};
    issue->updatedAt = nowTime();
    c.noContent();
  });
}

}  // namespace qv::testsvc
