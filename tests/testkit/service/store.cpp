#include "testkit/service/store.h"

#include <ctime>

#include "core/timestamp.h"

namespace qv::testsvc {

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

api::User* Store::user(const std::string& login) {
  for (auto& u : users)
    if (u.login == login) return &u;
  return nullptr;
}

api::User* Store::userById(const std::string& id) {
  for (auto& u : users)
    if (u.id.is_number_integer() && std::to_string(u.id.get<int64_t>()) == id) return &u;
  return nullptr;
}

RepoState* Store::repo(const std::string& owner, const std::string& name) {
  auto it = repos.find(owner + "/" + name);
  return it == repos.end() ? nullptr : &it->second;
}

api::User& Store::addUser(const std::string& login, const std::string& name, const std::string& email) {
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
  if (auto it = repos.find(key); it != repos.end()) return it->second;
  RepoState r;
  api::Repository& repo = r.repo;
  repo.id = newId();
  repo.name = name;
  repo.fullName = key;
  repo.description = description;
  repo.isPrivate = isPrivate;
  repo.owner = addUser(owner);
  repo.htmlUrl = "https://" + webHost + "/" + key;
  repo.cloneUrl = "https://" + webHost + "/" + key + ".git";
  repo.sshUrl = "git@" + webHost + ":" + key + ".git";
  repo.defaultBranch = "master";
  repo.createdAt = repo.updatedAt = nowTime();
  return repos.emplace(key, std::move(r)).first->second;
}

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
  m.number = r.nextMilestone++;
  m.title = title;
  m.state = "open";
  r.milestones.push_back(m);
  return r.milestones.back();
}

api::Issue& Store::addIssue(RepoState& r, const std::string& title, const std::string& author) {
  api::Issue i;
  i.id = newId();
  i.number = std::to_string(r.nextIssue++);
  i.title = title;
  i.state = "open";
  i.htmlUrl = r.repo.htmlUrl + "/issues/" + i.number;
  i.user = addUser(author);
  i.assignees = std::vector<api::User>{};
  i.labels = std::vector<api::Label>{};
  i.createdAt = i.updatedAt = nowTime();
  r.issues.push_back(i);
  r.repo.openIssuesCount++;
  return r.issues.back();
}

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

api::FlexibleTime nowTime() {
  return api::FlexibleTime(Timestamp::fromUnix(static_cast<int64_t>(std::time(nullptr))));
}

}  // namespace qv::testsvc
