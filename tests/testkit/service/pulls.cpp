/*
 * Opens pull requests in the store and ties them to the git repositories behind it. A draft passes
 * all its checks before it gets an ID and number; then the head branch, from a fork if need be, is
 * copied to a pull ref in the base repository. Ranges, diffs and commit counts are read from that
 * ref, so the base repository alone is enough to answer them. Reads of one pull request refresh
 * the ref and SHAs first, while list entries use the stored values. A repository with an empty
 * gitDir skips the git steps and works from the records alone.
 */
#include "testkit/service/pulls.h"

#include <fmt/format.h>

#include <utility>

namespace qv::testsvc {
namespace {

std::string headRef(const StoredPull& p) { return "refs/pull/" + std::to_string(p.pr.number) + "/head"; }

// The label is "owner:ref", such as "ann:fix" for branch fix of ann; without an owner it starts
// with the colon.
api::PrBranch branchOf(const RepoState& r, const std::string& ref) {
  api::PrBranch b;
  b.label = (r.repo.owner ? r.repo.owner->login : std::string()) + ":" + ref;
  b.ref = ref;
  b.repo = r.repo;
  return b;
}

// Keeps refs/pull/<n>/head in the base repository at the head branch while
// the pull request is open and the branch exists (in a fork too); SHAs follow.
void refreshShas(Store& store, RepoState& repo, StoredPull& p) {
  if (repo.gitDir.empty() || !p.pr.head || !p.pr.base) return;
  GitRepo base(repo.gitDir);
  RepoState* holder = p.headRepo.empty() ? &repo : store.repo(p.headRepo);
  if (p.pr.state == "open" && holder && !holder->gitDir.empty()) {
    GitRepo head(holder->gitDir);
    const std::string& branch = p.pr.head->ref;
    // Within one repository the commits are already there and moving the ref is enough; a fork's
    // commits must be fetched with it. A failure is ignored and leaves the ref where it was.
    if (holder == &repo) {
      if (auto sha = base.sha("refs/heads/" + branch)) (void)base.setRef(headRef(p), *sha);
    } else if (head.hasBranch(branch)) {
      (void)base.fetchBranch(head, branch, headRef(p));
    }
  }
  // Read from the pull ref and not from the branch, so a closed pull request or one whose branch
  // is gone keeps its last head. The base SHA follows its branch in any state.
  if (auto sha = base.sha(headRef(p))) p.pr.head->sha = *sha;
  if (auto sha = base.sha("refs/heads/" + p.pr.base->ref)) p.pr.base->sha = *sha;
}

// Derives 40 hex digits (16 + 16 + 8) from the comment ID, so the same ID gives the same
// discussion ID. The second and third parts are computed from the first and add length, not
// uniqueness. The unsigned arithmetic wraps by design of the type.
std::string discussionIdFor(const Json& commentId) {
  uint64_t h = 1469598103934665603ULL;
  for (char ch : jsonCompact(commentId, false)) h = (h ^ static_cast<unsigned char>(ch)) * 1099511628211ULL;
  return fmt::format("{:016x}{:016x}{:08x}", h, h * 31 + 7, static_cast<uint32_t>(h >> 7));
}

}  // namespace

api::PrComment& addPrComment(Store& store, RepoState& repo, StoredPull& p, const std::string& body,
                             const api::User& author, const std::string& path, int64_t position) {
  StoredPrComment sc;
  sc.pull = p.pr.number;
  sc.comment.id = store.newId();
  sc.comment.discussionId = discussionIdFor(sc.comment.id);
  sc.comment.body = body;
  sc.comment.user = author;
  sc.comment.createdAt = sc.comment.updatedAt = nowTime();
  // Without a path the comment is a general one and `position` is ignored.
  if (!path.empty()) {
    sc.comment.commentType = "DiffNote";
    sc.comment.diffFile = path;
    sc.comment.diffPosition = position;
  }
  // The count is kept by hand beside the comment list, and sorting by popularity reads it, so both
  // must change together.
  p.pr.comments++;
  repo.prComments.push_back(std::move(sc));
  // This is the stored comment, not a copy; the reply route relies on that to move it into an
  // existing discussion.
  return repo.prComments.back().comment;
}

// A missing name or email is filled from the login, so neither is empty as long as the user has a
// login.
Signature signatureOf(const api::User& user) {
  Signature s;
  s.name = user.name.empty() ? user.login : user.name;
  s.email = user.email.empty() ? user.login + "@users.quarvel.test" : user.email;
  return s;
}

StoredPull* openPull(Store& store, RepoState& repo, const PullDraft& d, Refusal& why) {
  auto refuse = [&](int status, std::string message) -> StoredPull* {
    why = Refusal{status, std::move(message)};
    return nullptr;
  };
  if (d.title.empty()) return refuse(422, "title can't be blank");
  if (d.head.empty()) return refuse(422, "head can't be blank");
  if (d.base.empty()) return refuse(422, "base can't be blank");
  RepoState* holder = &repo;
  // A headRepo that names the base repository itself counts as no fork, and is stored as empty
  // further down.
  if (!d.headRepo.empty() && d.headRepo != repo.repo.fullName) {
    holder = store.repo(d.headRepo);
    if (!holder) return refuse(404, "fork " + d.headRepo + " not found");
    if (holder->forkOf != repo.repo.fullName)
      return refuse(422, d.headRepo + " is not a fork of " + repo.repo.fullName);
  }
  if (holder == &repo && d.head == d.base) return refuse(422, "head and base must be different branches");
  // Branches can be checked only where there is git; without it the names are taken as given.
  if (!repo.gitDir.empty()) {
    if (!GitRepo(repo.gitDir).hasBranch(d.base)) return refuse(422, "base branch " + d.base + " does not exist");
    if (holder->gitDir.empty() || !GitRepo(holder->gitDir).hasBranch(d.head))
      return refuse(422, "head branch " + d.head + " does not exist");
  }
  // A duplicate has the same head, base and head repository. Branch fix from a fork and branch fix
  // from the base repository may both be open, and a closed pull request does not block a new one.
  for (const auto& p : repo.pulls)
    if (p.pr.state == "open" && p.pr.head && p.pr.head->ref == d.head && p.pr.base && p.pr.base->ref == d.base &&
        p.headRepo == (holder == &repo ? std::string() : holder->repo.fullName))
      return refuse(409, "another open pull request already exists for this branch: #" + std::to_string(p.pr.number));

  StoredPull p;
  api::PullRequest& pr = p.pr;
  pr.id = store.newId();
  // The number is taken after the last refusal, so a refused draft uses none up.
  pr.number = repo.nextPull++;
  pr.title = d.title;
  pr.body = d.body;
  pr.state = "open";
  pr.htmlUrl = repo.repo.htmlUrl + "/pulls/" + std::to_string(pr.number);
  pr.diffUrl = pr.htmlUrl + ".diff";
  pr.patchUrl = pr.htmlUrl + ".patch";
  pr.user = store.addUser(d.author);
  pr.head = branchOf(*holder, d.head);
  pr.base = branchOf(repo, d.base);
  pr.draft = d.draft;
  pr.createdAt = pr.updatedAt = nowTime();
  pr.labels = std::vector<api::Label>{};
  pr.assignees = std::vector<api::User>{};
  pr.reviewers = std::vector<api::User>{};
  if (holder != &repo) p.headRepo = holder->repo.fullName;
  repo.pulls.push_back(std::move(p));
  StoredPull& stored = repo.pulls.back();
  // Runs last because the pull ref is named after the number and the source is found through
  // headRepo. It fills in the first SHAs.
  refreshShas(store, repo, stored);
  return &stored;
}

Result<std::pair<std::string, std::string>> pullRange(Store& store, RepoState& repo, StoredPull& p) {
  if (repo.gitDir.empty()) return Error::make("repository without git");
  refreshShas(store, repo, p);
  GitRepo git(repo.gitDir);
  const std::string to = headRef(p);
  // A merge pins the range start. Once the base branch contains the head, their merge base would
  // be the head itself and the range would be empty.
  if (!p.mergeBase.empty()) return std::pair{p.mergeBase, to};
  auto from = git.mergeBase("refs/heads/" + p.pr.base->ref, to);
  if (!from) return from.error();
  return std::pair{*from, to};
}

Json pullJson(Store& store, RepoState& repo, StoredPull& p, bool single) {
  // A list shows the SHAs last seen, which keeps long lists cheap.
  if (single) refreshShas(store, repo, p);
  // Statistics and the moved body go onto this copy, so the stored record stays unchanged by them.
  api::PullRequest pr = p.pr;
  if (single && !p.zeroStats && !repo.gitDir.empty()) {
    // When git fails here, the answer still goes out with the stored statistics.
    if (auto range = pullRange(store, repo, p)) {
      GitRepo git(repo.gitDir);
      if (auto files = git.diff(range->first, range->second)) {
        pr.additions = files->addedLines;
        pr.deletions = files->removeLines;
        pr.changedFiles = files->count;
      }
      if (auto commits = git.commits(range->first, range->second))
        pr.commits = static_cast<int64_t>(commits->size());
    }
  }
  // "description" moves the text and leaves the body empty, "both" shows it twice, and other
  // values leave it in the body.
  if (p.bodyIn == "description") pr.description = std::exchange(pr.body, {});
  else if (p.bodyIn == "both") pr.description = pr.body;
  return pr.toJson();
}

}  // namespace qv::testsvc
