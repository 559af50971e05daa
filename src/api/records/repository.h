/*
 * Describes a repository as one flat record with an optional owner. A visitor walks describe(),
 * which ties members to their JSON keys; several keys differ from the member names, so the list
 * decides what is read and written.
 */
#pragma once
#include <optional>
#include <string>

#include "api/records/codec.h"
#include "api/records/flexible_time.h"
#include "api/records/user.h"

namespace qv::api {

struct Repository {
  static constexpr const char* kTypeName = "Repository";

  Json id{};
  std::string name{};
  std::string fullName{};
  std::string description{};
  // A real bool, where Issue holds text under the same key.
  bool isPrivate = false;
  std::optional<User> owner{};
  std::string htmlUrl{};
  std::string cloneUrl{};
  std::string sshUrl{};
  std::string defaultBranch{};
  FlexibleTime createdAt{};
  FlexibleTime updatedAt{};
  int64_t stargazersCount = 0;
  int64_t forksCount = 0;
  int64_t openIssuesCount = 0;
  std::string language{};

  template <class Self, class F>
  static void describe(Self& s, F&& f) {
    f(FieldInfo{"ID", "id"}, s.id);
    f(FieldInfo{"Name", "name"}, s.name);
    f(FieldInfo{"FullName", "full_name"}, s.fullName);
    f(FieldInfo{"Description", "description"}, s.description);
    f(FieldInfo{"Private", "private"}, s.isPrivate);
    f(FieldInfo{"Owner", "owner"}, s.owner);
    // This member comes from web_url here, while the issue and pull request records fill theirs
    // from html_url. The two clone addresses below also use keys unlike their names.
    f(FieldInfo{"HTMLURL", "web_url"}, s.htmlUrl);
    f(FieldInfo{"CloneURL", "http_url_to_repo"}, s.cloneUrl);
    f(FieldInfo{"SSHURL", "ssh_url_to_repo"}, s.sshUrl);
    f(FieldInfo{"DefaultBranch", "default_branch"}, s.defaultBranch);
    f(FieldInfo{"CreatedAt", "created_at"}, s.createdAt);
    f(FieldInfo{"UpdatedAt", "updated_at"}, s.updatedAt);
    f(FieldInfo{"StargazersCount", "stargazers_count"}, s.stargazersCount);
    f(FieldInfo{"ForksCount", "forks_count"}, s.forksCount);
    f(FieldInfo{"OpenIssuesCount", "open_issues_count"}, s.openIssuesCount);
    f(FieldInfo{"Language", "language"}, s.language);
  }
  static Result<Repository> fromJson(const Json& j);
  Json toJson() const;
};
QV_DECLARE_RECORD_CODEC(Repository);

}  // namespace qv::api
