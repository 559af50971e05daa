// Repositories: read, list the user's own, create, delete; branches of a
// repository backed by git.
#include "testkit/service/git_repo.h"
#include "testkit/service/router.h"

namespace qv::testsvc {

void addRepoRoutes(Router& r) {
  r.add("GET", "/repos/([^/]+)/([^/]+)", BodyKind::None, [](Call& c) {
    if (RepoState* repo = c.repo()) c.reply(200, repo->repo.toJson());
  });

  r.add("DELETE", "/repos/([^/]+)/([^/]+)", BodyKind::None, [](Call& c) {
    RepoState* repo = c.repo();
    if (!repo) return;
    if (c.args[0] != c.me.login) return c.fail(403, "only the owner may delete a repository");
    c.store.repos.erase(repo->repo.fullName);
    c.noContent();
  });

  r.add("DELETE", "/repos/([^/]+)/([^/]+)/branches/([^/]+)", BodyKind::None, [](Call& c) {
    RepoState* repo = c.repo();
    if (!repo) return;
    const std::string& branch = c.args[2];
    if (repo->gitDir.empty() || !GitRepo(repo->gitDir).hasBranch(branch)) return c.fail(404, "Branch Not Found");
    if (branch == repo->repo.defaultBranch) return c.fail(422, "the default branch cannot be deleted");
    if (Status st = GitRepo(repo->gitDir).deleteBranch(branch); !st) return c.fail(500, st.error().message());
    c.noContent();
  });

  r.add("GET", "/user/repos", BodyKind::None, [](Call& c) {
    std::vector<Json> items;
    for (const auto& [key, repo] : c.store.repos)
      if (repo.repo.owner && repo.repo.owner->login == c.me.login) items.push_back(repo.repo.toJson());
    c.replyPage(items);
  });

  r.add("POST", "/user/repos", BodyKind::Json, [](Call& c) {
    const Json& j = c.json;
    if (!j.contains("name") || !j["name"].is_string() || j["name"].get<std::string>().empty())
      return c.fail(422, "name is required");
    if (j.contains("private") && !j["private"].is_boolean()) return c.fail(400, "private must be a boolean");
    std::string name = j["name"];
    if (c.store.repo(c.me.login, name)) return c.fail(409, "repository already exists");
    RepoState& repo = c.store.addRepo(c.me.login, name, j.value("description", std::string()),
                                      j.value("private", false));
    c.reply(201, repo.repo.toJson());
  });
}

}  // namespace qv::testsvc
