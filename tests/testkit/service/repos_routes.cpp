// Repositories: read, list (the user's own, an organisation's), create, fork,
// delete; branches, commits and commit statistics of a repository backed by git.
#include <filesystem>

#include "testkit/service/git_repo.h"
#include "testkit/service/router.h"

namespace qv::testsvc {
namespace {

// Repositories of `owner`, filtered by the visibility query, in name order.
void replyRepos(Call& c, const std::string& owner) {
  // An absent parameter passes this check and then filters nothing, just as "all" does.
  const std::string visibility = c.q("visibility");
  if (!visibility.empty() && visibility != "public" && visibility != "private" && visibility != "all")
    return c.fail(400, "visibility must be public, private or all");
  std::vector<Json> items;
  for (const auto& [key, repo] : c.store.repos) {
    // Ownerless records are skipped before the pointer is followed. An owner that has no
    // repositories, or does not exist, gives an empty page with status 200 rather than a 404.
    if (!repo.repo.owner || repo.repo.owner->login != owner) continue;
    if ((visibility == "public" && repo.repo.isPrivate) || (visibility == "private" && !repo.repo.isPrivate)) continue;
    items.push_back(repo.repo.toJson());
  }
  c.replyPage(items);
}

// A new repository of `owner` from the JSON body: backed by git (its default
// branch "main" holding a README) when the service keeps repositories on disk
// and "auto_init" asks for a first commit.
void createRepo(Call& c, const std::string& owner) {
  const Json& j = c.json;
  // The order of the tests matters: `j` is const, and indexing a const nlohmann object by a
  // missing key is undefined, so `contains` has to come first.
  if (!j.contains("name") || !j["name"].is_string() || j["name"].get<std::string>().empty())
    return c.fail(422, "name is required");
  // Checked up front because `value("private", false)` further down throws when the stored value
  // is not a boolean.
  if (j.contains("private") && !j["private"].is_boolean()) return c.fail(400, "private must be a boolean");
  std::string name = j["name"];
  // Seeding splits a full name at its first slash, so a slash inside the name would make
  // "owner/name" ambiguous.
  if (name.find('/') != std::string::npos || name == "." || name == "..") return c.fail(422, "name is invalid");
  if (c.store.repo(owner, name)) return c.fail(409, "repository already exists");
  RepoState* repo = nullptr;
  if (!c.store.gitRoot.empty() && j.value("auto_init", false)) {
    auto made = c.store.addGitRepo(owner, name, "main");
    if (!made) return c.fail(500, made.error().message());
    repo = *made;
  } else {
    repo = &c.store.addRepo(owner, name);
  }
  // Set on the stored record through the pointer, so this reply and later reads both show the
  // values.
  repo->repo.description = j.value("description", std::string());
  repo->repo.isPrivate = j.value("private", false);
  c.reply(201, repo->repo.toJson());
}

api::RepositoryCommit repositoryCommit(const RepoState& repo, const api::Commit& c) {
  api::RepositoryCommit rc;
  rc.sha = c.sha;
  rc.htmlUrl = repo.repo.htmlUrl + "/commit/" + c.sha;
  rc.commit = c.commit;
  return rc;
}

}  // namespace

// A pattern must match the whole path and a group `[^/]+` stops at a slash, so "/repos/a/b" does
// not also catch "/repos/a/b/commits". Handlers lean on `c.repo()`, which has already answered 404
// when it returns null.
void addRepoRoutes(Router& r) {
  r.add("GET", "/repos/([^/]+)/([^/]+)", BodyKind::None, [](Call& c) {
    if (RepoState* repo = c.repo()) c.reply(200, repo->repo.toJson());
  });

  r.add("DELETE", "/repos/([^/]+)/([^/]+)", BodyKind::None, [](Call& c) {
    RepoState* repo = c.repo();
    if (!repo) return;
    // Tested after the lookup, so an unknown repository answers 404 and 403 is kept for existing
    // ones.
    if (c.args[0] != c.me.login) return c.fail(403, "only the owner may delete a repository");
    if (!repo->gitDir.empty()) {
      // The directory goes first because its path is held in the record erased below. The
      // error_code overload reports a failure instead of throwing, so files that cannot be removed
      // do not keep the repository in the store.
      std::error_code ignored;
      std::filesystem::remove_all(repo->gitDir, ignored);
    }
    c.store.repos.erase(repo->repo.fullName);
    c.noContent();
  });

  r.add("POST", "/repos/([^/]+)/([^/]+)/forks", BodyKind::None, [](Call& c) {
    RepoState* source = c.repo();
    if (!source) return;
    const std::string name = source->repo.name;
    // A fork keeps the source's name in the caller's account, so forking one's own repository, or
    // the same one twice, ends here.
    if (c.store.repo(c.me.login, name)) return c.fail(409, "repository already exists");
    RepoState* fork = nullptr;
    if (!source->gitDir.empty()) {
      auto made = c.store.addGitRepo(c.me.login, name, {}, source->repo.fullName);
      if (!made) return c.fail(500, made.error().message());
      fork = *made;
    } else {
      fork = &c.store.addRepo(c.me.login, name, source->repo.description);
      fork->forkOf = source->repo.fullName;
      fork->repo.defaultBranch = source->repo.defaultBranch;
      source->repo.forksCount++;
    }
    c.reply(201, fork->repo.toJson());
  });

  r.add("DELETE", "/repos/([^/]+)/([^/]+)/branches/([^/]+)", BodyKind::None, [](Call& c) {
    RepoState* repo = c.repo();
    if (!repo) return;
    // The group is matched on the encoded path and decoded afterwards, so the branch "topic/a" has
    // to be sent as "topic%2Fa".
    const std::string& branch = c.args[2];
    if (repo->gitDir.empty() || !GitRepo(repo->gitDir).hasBranch(branch)) return c.fail(404, "Branch Not Found");
    if (branch == repo->repo.defaultBranch) return c.fail(422, "the default branch cannot be deleted");
    if (Status st = GitRepo(repo->gitDir).deleteBranch(branch); !st) return c.fail(500, st.error().message());
    c.noContent();
  });

  r.add("GET", "/repos/([^/]+)/([^/]+)/commits", BodyKind::None, [](Call& c) {
    RepoState* repo = c.repo();
    if (!repo) return;
    if (repo->gitDir.empty()) {
      // The paging parameters are still checked, so a bad `page` answers 400 here too; otherwise
      // the array is empty and both totals are 0.
      c.replyPage({});
      return;
    }
    std::string rev = c.q("sha").empty() ? repo->repo.defaultBranch : c.q("sha");
    GitRepo git(repo->gitDir);
    // Unknown revisions are told apart here, so a later failure of the history counts as the
    // service's own error.
    if (!git.sha(rev)) return c.fail(404, "Ref Not Found");
    auto log = git.history(rev, c.q("path"));
    if (!log) return c.fail(500, log.error().message());
    std::vector<Json> items;
    for (const auto& commit : *log) items.push_back(repositoryCommit(*repo, commit).toJson());
    c.replyPage(items);
  });

  r.add("GET", "/([^/]+)/([^/]+)/repository/commit_statistics", BodyKind::None, [](Call& c) {
    RepoState* repo = c.repo();
    if (!repo) return;
    const std::string branch = c.q("branch_name");
    if (branch.empty()) return c.fail(400, "branch_name is required");
    if (repo->gitDir.empty() || !GitRepo(repo->gitDir).hasBranch(branch)) return c.fail(404, "Branch Not Found");
    auto stats = GitRepo(repo->gitDir).authorStats(branch, c.q("since"), c.q("until"));
    if (!stats) return c.fail(500, stats.error().message());
    std::string only = c.q("author");
    // `only_self` overrides `author`. The comparison is with the author name in the statistics,
    // hence the display name first and the login where that is empty.
    if (c.q("only_self") == "true") only = c.me.name.empty() ? c.me.login : c.me.name;
    api::CommitStatistics out;
    out.commits.markPresent();
    out.statistics.markPresent();
    for (const auto& a : *stats) {
      // A skipped author counts in neither list nor in the total: with 3 commits by A and 2 by B,
      // author=A gives a total of 3.
      if (!only.empty() && a.author != only) continue;
      out.commits.push_back(api::CommitStatItem{a.author, a.commits});
      out.statistics.push_back(api::StatItem{a.author, a.additions, a.deletions, a.additions + a.deletions});
      out.total += a.commits;
    }
    c.reply(200, out.toJson());
  });

  r.add("GET", "/user/repos", BodyKind::None, [](Call& c) { replyRepos(c, c.me.login); });
  r.add("GET", "/orgs/([^/]+)/repos", BodyKind::None, [](Call& c) { replyRepos(c, c.args[0]); });
  r.add("POST", "/user/repos", BodyKind::Json, [](Call& c) { createRepo(c, c.me.login); });
  r.add("POST", "/orgs/([^/]+)/repos", BodyKind::Json, [](Call& c) { createRepo(c, c.args[0]); });
}

}  // namespace qv::testsvc
