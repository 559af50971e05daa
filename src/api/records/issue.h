/*
 * Holds issues, their comments, labels and milestones as plain value records. In each one,
 * describe() hands a visitor the fields one by one with a display name and a JSON key, so the same
 * list can serve reading and writing. An Issue nests User, Label and Milestone values, and
 * converting it therefore relies on the codecs of those types too.
 */
#pragma once
#include <optional>
#include <string>

#include "api/records/codec.h"
#include "api/records/flexible_time.h"
#include "api/records/user.h"

namespace qv::api {

struct Label {
  static constexpr const char* kTypeName = "Label";

  // Raw Json keeps the id in the kind it arrived in, number or text; it is null until filled.
  Json id{};
  std::string name{};
  std::string color{};
  std::string description{};

  // Self is deduced, so the list works on const and mutable records alike. A member left out here
  // is invisible to the visitor, so a new member needs a line of its own.
  template <class Self, class F>
  static void describe(Self& s, F&& f) {
    f(FieldInfo{"ID", "id"}, s.id);
    f(FieldInfo{"Name", "name"}, s.name);
    f(FieldInfo{"Color", "color"}, s.color);
    f(FieldInfo{"Description", "description"}, s.description);
  }
  static Result<Label> fromJson(const Json& j);
  Json toJson() const;
};
QV_DECLARE_RECORD_CODEC(Label);

struct Milestone {
  static constexpr const char* kTypeName = "Milestone";

  Json id{};
  int64_t number = 0;
  std::string title{};
  std::string description{};
  std::string state{};
  // Plain text, so the FlexibleTime layouts are not applied to it.
  std::string dueOn{};

  template <class Self, class F>
  static void describe(Self& s, F&& f) {
    f(FieldInfo{"ID", "id"}, s.id);
    f(FieldInfo{"Number", "number"}, s.number);
    f(FieldInfo{"Title", "title"}, s.title);
    f(FieldInfo{"Description", "description"}, s.description);
    f(FieldInfo{"State", "state"}, s.state);
    f(FieldInfo{"DueOn", "due_on"}, s.dueOn);
  }
  static Result<Milestone> fromJson(const Json& j);
  Json toJson() const;
};
QV_DECLARE_RECORD_CODEC(Milestone);

struct Issue {
  static constexpr const char* kTypeName = "Issue";

  Json id{};
  std::string number{};  // the service sends issue numbers as strings
  std::string title{};
  std::string body{};
  std::string state{};
  std::string htmlUrl{};
  // Empty means no user, which differs from a User with blank fields.
  std::optional<User> user{};
  List<User> assignees{};
  List<Label> labels{};
  std::optional<Milestone> milestone{};
  FlexibleTime createdAt{};
  FlexibleTime updatedAt{};
  // Optional, so a missing close time stays apart from the zero time that createdAt and updatedAt
  // start with.
  std::optional<FlexibleTime> closedAt{};
  int64_t comments = 0;
  std::string securityHole{};
  // Text here, although Repository reads the same key as a bool.
  std::string isPrivate{};

  template <class Self, class F>
  static void describe(Self& s, F&& f) {
    f(FieldInfo{"ID", "id"}, s.id);
    f(FieldInfo{"Number", "number"}, s.number);
    f(FieldInfo{"Title", "title"}, s.title);
    f(FieldInfo{"Body", "body"}, s.body);
    f(FieldInfo{"State", "state"}, s.state);
    f(FieldInfo{"HTMLURL", "html_url"}, s.htmlUrl);
    f(FieldInfo{"User", "user"}, s.user);
    f(FieldInfo{"Assignees", "assignees"}, s.assignees);
    f(FieldInfo{"Labels", "labels"}, s.labels);
    f(FieldInfo{"Milestone", "milestone"}, s.milestone);
    f(FieldInfo{"CreatedAt", "created_at"}, s.createdAt);
    f(FieldInfo{"UpdatedAt", "updated_at"}, s.updatedAt);
    f(FieldInfo{"ClosedAt", "closed_at"}, s.closedAt);
    f(FieldInfo{"Comments", "comments"}, s.comments);
    // This field and the next are the two passed with kOmitEmpty; the others use the default
    // options.
    f(FieldInfo{"SecurityHole", "security_hole", kOmitEmpty}, s.securityHole);
    f(FieldInfo{"Private", "private", kOmitEmpty}, s.isPrivate);
  }
  static Result<Issue> fromJson(const Json& j);
  Json toJson() const;
};
QV_DECLARE_RECORD_CODEC(Issue);

// Carries no reference to its issue, so a caller has to keep that link itself.
struct IssueComment {
  static constexpr const char* kTypeName = "IssueComment";

  Json id{};
  std::string body{};
  std::optional<User> user{};
  FlexibleTime createdAt{};
  FlexibleTime updatedAt{};

  template <class Self, class F>
  static void describe(Self& s, F&& f) {
    f(FieldInfo{"ID", "id"}, s.id);
    f(FieldInfo{"Body", "body"}, s.body);
    f(FieldInfo{"User", "user"}, s.user);
    f(FieldInfo{"CreatedAt", "created_at"}, s.createdAt);
    f(FieldInfo{"UpdatedAt", "updated_at"}, s.updatedAt);
  }
  static Result<IssueComment> fromJson(const Json& j);
  Json toJson() const;
};
QV_DECLARE_RECORD_CODEC(IssueComment);

}  // namespace qv::api
