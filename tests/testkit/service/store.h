#pragma once
// The service's in-memory state. Records are kept in the client's own record
// types, so answers carry exactly the keys the client reads.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "api/records/records.h"

namespace qv::testsvc {

struct StoredComment {
  std::string issue;  // number of the issue it belongs to
  api::IssueComment comment;
};

struct RepoState {
  api::Repository repo;
  std::vector<api::Issue> issues;
  std::vector<StoredComment> comments;
  std::vector<api::Label> labels;
  std::vector<api::Milestone> milestones;
  int64_t nextIssue = 1;
  int64_t nextMilestone = 1;

  api::Issue* issue(const std::string& number);
  api::Label* label(const std::string& name);
  api::Milestone* milestone(int64_t number);
};

struct Store {
  std::string webHost = "quarvel.com";
  std::vector<api::User> users;
  std::map<std::string, std::string> tokens;  // token -> login
  std::map<std::string, RepoState> repos;     // "owner/name" -> repository
  int64_t nextId = 1000;

  int64_t newId() { return nextId++; }
  api::User* user(const std::string& login);
  api::User* userById(const std::string& id);
  RepoState* repo(const std::string& owner, const std::string& name);

  // Adding through these fills the addresses and times the service would.
  api::User& addUser(const std::string& login, const std::string& name = {}, const std::string& email = {});
  RepoState& addRepo(const std::string& owner, const std::string& name, const std::string& description = {},
                     bool isPrivate = false);
  api::Label& addLabel(RepoState& r, const std::string& name, const std::string& color = "ededed",
                       const std::string& description = {});
  api::Milestone& addMilestone(RepoState& r, const std::string& title);
  api::Issue& addIssue(RepoState& r, const std::string& title, const std::string& author);
  api::IssueComment& addComment(RepoState& r, api::Issue& issue, const std::string& body, const std::string& author);
};

// The current time at whole seconds, UTC.
api::FlexibleTime nowTime();

}  // namespace qv::testsvc
