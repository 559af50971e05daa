// Commits of repositories backed by git (record, diff and patch from the real
// git) and the comments on them.
#include <httplib.h>

#include <algorithm>

#include "api/records/api_id.h"
#include "testkit/service/git_repo.h"
#include "testkit/service/router.h"

namespace qv::testsvc {
namespace {

// The commit the third capture names, in a repository with git; answers 404 itself.
std::optional<std::string> commitOf(Call& c, RepoState& repo, const std::string& rev) {
  // A repository without git has no commits, so it gets the same answer as an unknown revision.
  if (repo.gitDir.empty()) {
    c.fail(404, "Commit Not Found");
    return std::nullopt;
  }
  // Turns a branch name or short hash into the full hash. The comment routes depend on that, since
  // they store and compare full hashes.
  auto sha = GitRepo(repo.gitDir).sha(rev);
  if (!sha) {
    c.fail(404, "Commit Not Found");
    return std::nullopt;
  }
  return *sha;
}

// Builds the record from two git reads. If either fails, its fields are left unset and the rest is
// still returned.
Json commitRecord(const Store& s, const RepoState& repo, const std::string& sha, bool withFiles) {
  GitRepo git(repo.gitDir);
  api::RepositoryCommit rc;
  rc.sha = sha;
  rc.htmlUrl = "https://" + s.webHost + "/" + repo.repo.fullName + "/commit/" + sha;
  rc.url = "https://api." + s.webHost + "/api/v5/repos/" + repo.repo.fullName + "/commits/" + sha;
  if (auto info = git.commitAt(sha)) rc.commit = info->commit;
  // For a first commit parentOf() gives the empty tree, so all its lines count as added.
  if (auto d = git.diff(git.parentOf(sha), sha)) {
    rc.stats = api::CommitStats{d->addedLines, d->removeLines, d->addedLines + d->removeLines};
    if (withFiles) {
      std::vector<api::CommitFile> files;
      for (const auto& f : d->diffs) {
        if (!f) continue;
        // A file without statistics counts as 0 and 0; with 3 additions and 1 deletion the last
        // number, the changes, is 4.
        int64_t add = f->statistic ? f->statistic->additions : 0, del = f->statistic ? f->statistic->deletions : 0;
        files.push_back(api::CommitFile{f->path, f->type, add, del, add + del});
      }
      rc.files = api::List<api::CommitFile>(std::move(files));
    }
  }
  return rc.toJson();
}

// The pointer leads into repo.commitComments and is valid only until that vector grows or shrinks.
// Ids are compared as text, so a malformed id in the path simply finds nothing.
api::CommitComment* commentById(RepoState& repo, const std::string& id) {
  for (auto& cc : repo.commitComments)
    if (api::formatApiId(cc.id) == id) return &cc;
  return nullptr;
}

std::optional<std::string> bodyOf(Call& c) {
  // The key is tested before it is read, and a value that is not a string is refused; an empty
  // string is accepted.
  if (!c.json.contains("body") || !c.json["body"].is_string()) {
    c.fail(422, "body is required");
    return std::nullopt;
  }
  return c.json["body"].get<std::string>();
}

}  // namespace

void addCommitRoutes(Router& r) {
  r.add("GET", "/repos/([^/]+)/([^/]+)/commits/([^/]+)", BodyKind::None, [](Call& c) {
    RepoState* repo = c.repo();
    if (!repo) return;
    auto sha = commitOf(c, *repo, c.args[2]);
    // The file list is included only for show_diff=true; the totals are there either way.
    if (sha) c.reply(200, commitRecord(c.store, *repo, *sha, c.q("show_diff") == "true"));
  });

  r.add("GET", "/repos/([^/]+)/([^/]+)/commit/([^/]+)/(diff|patch)", BodyKind::None, [](Call& c) {
    RepoState* repo = c.repo();
    if (!repo) return;
    auto sha = commitOf(c, *repo, c.args[2]);
    if (!sha) return;
    GitRepo git(repo->gitDir);
    // The diff compares with the first parent and holds changes only, while format-patch writes a
    // mail with author and message as well.
    auto text = c.args[3] == "diff" ? git.run({"diff", "--no-color", "--no-ext-diff", git.parentOf(*sha), *sha})
                                    : git.run({"format-patch", "-1", "--stdout", "--no-signature", *sha});
    if (!text) return c.fail(500, text.error().message());
    // Set directly on the response because the body is plain text, not a JSON record.
    c.res.status = 200;
    c.res.set_content(*text, "text/plain; charset=utf-8");
  });

  r.add("POST", "/repos/([^/]+)/([^/]+)/commits/([^/]+)/comments", BodyKind::Json, [](Call& c) {
    RepoState* repo = c.repo();
    if (!repo) return;
    auto sha = commitOf(c, *repo, c.args[2]);
    if (!sha) return;
    // Checked after the commit, so an unknown commit gives 404 even when the body is bad too.
    auto body = bodyOf(c);
    if (!body) return;
    api::CommitComment cc;
    cc.id = c.store.newId();
    cc.body = *body;
    // One clock reading fills both fields, so a comment that was never edited has equal times.
    cc.createdAt = cc.updatedAt = nowTime().toJson().get<std::string>();
    cc.user = c.me;
    api::Commit target;
    target.sha = *sha;
    cc.target = target;
    repo->commitComments.push_back(cc);
    c.reply(201, cc.toJson());
  });

  r.add("GET", "/repos/([^/]+)/([^/]+)/commits/([^/]+)/comments", BodyKind::None, [](Call& c) {
    RepoState* repo = c.repo();
    if (!repo) return;
    auto sha = commitOf(c, *repo, c.args[2]);
    if (!sha) return;
    std::vector<Json> items;
    // Comments of the whole repository share one list; this picks those made on the requested
    // commit.
    for (const auto& cc : repo->commitComments)
      if (cc.target && cc.target->sha == *sha) items.push_back(cc.toJson());
    c.replyPage(items);
  });

  r.add("GET", "/repos/([^/]+)/([^/]+)/comments", BodyKind::None, [](Call& c) {
    RepoState* repo = c.repo();
    if (!repo) return;
    std::vector<Json> items;
    for (const auto& cc : repo->commitComments) items.push_back(cc.toJson());
    // The list is in order of creation. Reversing it before paging puts the newest comments on the
    // first page, not just last-to-first within each page.
    if (c.q("order") == "desc") std::reverse(items.begin(), items.end());
    c.replyPage(items);
  });

  // The service answers a single comment as a list holding it.
  r.add("GET", "/repos/([^/]+)/([^/]+)/comments/([^/]+)", BodyKind::None, [](Call& c) {
    RepoState* repo = c.repo();
    if (!repo) return;
    api::CommitComment* cc = commentById(*repo, c.args[2]);
    if (!cc) return c.notFound();
    c.reply(200, Json::array({cc->toJson()}));
  });

  r.add("PATCH", "/repos/([^/]+)/([^/]+)/comments/([^/]+)", BodyKind::Json, [](Call& c) {
    RepoState* repo = c.repo();
    if (!repo) return;
    api::CommitComment* cc = commentById(*repo, c.args[2]);
    if (!cc) return c.notFound();
    auto body = bodyOf(c);
    if (!body) return;
    // Edits the stored comment through the pointer, so later reads see it; createdAt and the
    // author stay as they were.
    cc->body = *body;
    cc->updatedAt = nowTime().toJson().get<std::string>();
    c.reply(200, cc->toJson());
  });
}

}  // namespace qv::testsvc
