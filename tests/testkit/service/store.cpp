/*
 * Builds and looks up the in-memory records that the service answers from: users in one list,
 * repositories keyed by "owner/name", and inside each repository its issues, labels, milestones,
 * releases, pull requests and comments. The add functions take ids from newId(), fill in links and
 * times, store the record and hand back a reference to the stored one, so a caller can set further
 * fields in place. The lookups return a pointer into the same containers, or null when nothing
 * matches. Nothing here takes a lock; callers share the state through TestService::withStore,
 * which holds one.
 */
#include "testkit/service/store.h"

#include <ctime>

#include "core/timestamp.h"
#include "testkit/service/git_repo.h"

namespace qv::testsvc {

// Issue numbers are kept as text, so the match is exact: "7" finds issue 7, "07" does not.
api::Issue* RepoState::issue(const std::string& number) {
  for (auto& i : issues)
    if (i.number == number) return &i;
  return nullptr;
}

api::Label* RepoState::label(const std::string& name) {
  for (auto& l : labels)
    if (l.name == name) return &l;
  return nullptr;
}

api::Milestone* RepoState::milestone(int64_t number) {
  for (auto& m : milestones)
    if (m.number == number) return &m;
  return nullptr;
}

// Every release starts with two archive assets named after its tag: "v1" gets "v1.zip" and
// "v1.tar.gz", each with its own id.
api::Release& Store::addRelease(RepoState& r, const std::string& tag) {
  api::Release rel;
  rel.id = newId();
  rel.tagName = tag;
  rel.targetCommitish = r.repo.defaultBranch;
  rel.htmlUrl = "https://" + webHost + "/" + r.repo.fullName + "/releases/" + tag;
  rel.createdAt = nowTime();
  rel.publishedAt = rel.createdAt;
  for (const char* ext : {".zip", ".tar.gz"}) {
    api::ReleaseAsset a;
    a.id = newId();
    a.name = tag + ext;
    a.browserDownloadUrl = "https://" + webHost + "/" + r.repo.fullName + "/archive/refs/heads/" + a.name;
    rel.assets.push_back(std::move(a));
  }
  // Newest first: the new release goes to the front, so a lookup by a repeated tag finds the
  // latest one.
  r.releases.insert(r.releases.begin(), std::move(rel));
  return r.releases.front();
}

api::Release* RepoState::release(const std::string& tag) {
  for (auto& r : releases)
    if (r.tagName == tag) return &r;
  return nullptr;
}

StoredPull* RepoState::pull(int64_t number) {
  for (auto& p : pulls)
    if (p.pr.number == number) return &p;
  return nullptr;
}

api::User* Store::user(const std::string& login) {
  for (auto& u : users)
    if (u.login == login) return &u;
  return nullptr;
}

// User ids are JSON values, so one that is not an integer is skipped; the others are compared as
// decimal text.
api::User* Store::userById(const std::string& id) {
  for (auto& u : users)
    if (u.id.is_number_integer() && std::to_string(u.id.get<int64_t>()) == id) return &u;
  return nullptr;
}

RepoState* Store::repo(const std::string& owner, const std::string& name) {
  auto it = repos.find(owner + "/" + name);
  return it == repos.end() ? nullptr : &it->second;
}

RepoState* Store::repo(const std::string& fullName) {
  // Splits at the first slash: "o/r" gives "o" and "r", and a name without a slash finds nothing.
  size_t slash = fullName.find('/');
  return slash == std::string::npos ? nullptr : repo(fullName.substr(0, slash), fullName.substr(slash + 1));
}

api::User& Store::addUser(const std::string& login, const std::string& name, const std::string& email) {
  // A known login is returned unchanged and the given name and email are ignored, so a user who
  // needs them must be added before anything that names the login as owner or author.
  if (api::User* u = user(login)) return *u;
  api::User u;
  u.id = newId();
  u.login = login;
  u.name = name.empty() ? login : name;
  u.email = email;
  u.avatarUrl = "https://" + webHost + "/assets/avatar/" + login + ".png";
  u.htmlUrl = "https://" + webHost + "/" + login;
  u.createdAt = "2024-01-15T09:30:00+08:00";
  users.push_back(u);
  return users.back();
}

RepoState& Store::addRepo(const std::string& owner, const std::string& name, const std::string& description,
                          bool isPrivate) {
  const std::string key = owner + "/" + name;
  // Adding an existing repository returns it as it is; description and privacy are not updated.
  if (auto it = repos.find(key); it != repos.end()) return it->second;
  RepoState r;
  api::Repository& repo = r.repo;
  repo.id = newId();
  repo.name = name;
  repo.fullName = key;
  repo.description = description;
  repo.isPrivate = isPrivate;
  // The owner becomes a user too if the login is new.
  repo.owner = addUser(owner);
  repo.htmlUrl = "https://" + webHost + "/" + key;
  repo.cloneUrl = "https://" + webHost + "/" + key + ".git";
  repo.sshUrl = "git@" + webHost + ":" + key + ".git";
  repo.defaultBranch = "master";
  repo.createdAt = repo.updatedAt = nowTime();
  return repos.emplace(key, std::move(r)).first->second;
}

// Unlike addRepo, refuses a repository that already exists. For a fork, the description and
// default branch come from the source, and `defaultBranch` is not used.
Result<RepoState*> Store::addGitRepo(const std::string& owner, const std::string& name,
                                     const std::string& defaultBranch, const std::string& forkOf) {
  const std::string key = owner + "/" + name;
  if (gitRoot.empty()) return Error::make("the service has no directory for git repositories");
  if (repos.count(key)) return Error::make("repository " + key + " already exists");
  RepoState* source = nullptr;
  // A fork needs a source that is itself backed by git, since its directory is what gets cloned.
  if (!forkOf.empty() && (!(source = repo(forkOf)) || source->gitDir.empty()))
    return Error::make("cannot fork " + forkOf + ": no such git repository");
  const std::string dir = gitRoot + "/" + key + ".git";
  GitRepo git(dir);
  // The directory on disk is made before the record, so a failure here leaves no repository in the
  // store.
  if (Status st = source ? git.cloneFrom(GitRepo(source->gitDir)) : git.create(defaultBranch, "# " + name + "\n"); !st)
    return st.error();
  RepoState& r = addRepo(owner, name, source ? source->repo.description : std::string());
  r.gitDir = dir;
  r.forkOf = forkOf;
  r.repo.defaultBranch = source ? source->repo.defaultBranch : defaultBranch;
  if (source) source->repo.forksCount++;
  return &r;
}

// Does not check for an existing label of that name; with two alike, RepoState::label finds the
// first.
api::Label& Store::addLabel(RepoState& r, const std::string& name, const std::string& color,
                            const std::string& description) {
  api::Label l;
  l.id = newId();
  l.name = name;
  l.color = color;
  l.description = description;
  r.labels.push_back(l);
  return r.labels.back();
}

api::Milestone& Store::addMilestone(RepoState& r, const std::string& title) {
  api::Milestone m;
  m.id = newId();
  // Milestones count per repository, apart from the id, and are looked up by this number.
  m.number = r.nextMilestone++;
  m.title = title;
  m.state = "open";
  r.milestones.push_back(m);
  return r.milestones.back();
}

api::Issue& Store::addIssue(RepoState& r, const std::string& title, const std::string& author) {
  api::Issue i;
  i.id = newId();
  // The number has to be set before the link below, which ends in it.
  i.number = std::to_string(r.nextIssue++);
  i.title = title;
  i.state = "open";
  i.htmlUrl = r.repo.htmlUrl + "/issues/" + i.number;
  i.user = addUser(author);
  i.assignees = std::vector<api::User>{};
  i.labels = std::vector<api::Label>{};
  i.createdAt = i.updatedAt = nowTime();
  r.issues.push_back(i);
  // A new issue is open, so the repository's open count rises with it.
  r.repo.openIssuesCount++;
  return r.issues.back();
}

// Comments sit in one list per repository and point to their issue by number, so `issue` must
// belong to `r`. The issue's own comment count is raised here as well.
api::IssueComment& Store::addComment(RepoState& r, api::Issue& issue, const std::string& body,
                                     const std::string& author) {
  StoredComment c;
  c.issue = issue.number;
  c.comment.id = newId();
  c.comment.body = body;
  c.comment.user = addUser(author);
  c.comment.createdAt = c.comment.updatedAt = nowTime();
  issue.comments++;
  r.comments.push_back(c);
  return r.comments.back().comment;
}

// Returns copies in the order of `names`. An unknown name is added to the repository first, so a
// name given twice creates one label but appears twice in the result.
std::vector<api::Label> Store::labelsNamed(RepoState& r, const std::vector<std::string>& names) {
  std::vector<api::Label> out;
  for (const auto& name : names) {
    api::Label* l = r.label(name);
    out.push_back(l ? *l : addLabel(r, name));
  }
  return out;
}

api::FlexibleTime nowTime() {
  return api::FlexibleTime(Timestamp::fromUnix(static_cast<int64_t>(std::time(nullptr))));
}

}  // namespace qv::testsvc
