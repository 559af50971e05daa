/*
 * Holds one plain struct for each kind of write request, with its members listed once in a static
 * describe() that the codec walks. A caller fills in a struct and calls toJson(), as createRelease
 * does, then passes the result on as the request body. describe() hands its visitor a FieldInfo
 * and a reference to the member, so a member left out of that list never reaches the codec. The
 * kOmitEmpty flag marks fields that are dropped when empty; the others are written whatever they
 * hold.
 */
#pragma once
// Records sent to the service as JSON bodies (CreatePrOptions goes as a form).
#include <string>

#include "api/records/codec.h"

namespace qv::api {

// The body of every comment write: a new comment, an edit, a reply.
struct CommentBody {
  static constexpr const char* kTypeName = "CommentBody";

  std::string body{};

  // Self is deduced as const or non-const, so this one list can serve toJson(), which sees a const
  // object, as well as a visitor that writes to the members. The same holds for the other structs
  // here.
  template <class Self, class F>
  static void describe(Self& s, F&& f) {
    // The second string is the JSON key. Renaming the C++ member leaves the request unchanged;
    // changing this string does not.
    f(FieldInfo{"Body", "body"}, s.body);
  }
  Json toJson() const;
};
// Goes with the QV_DEFINE_REQUEST_CODEC line in requests.cpp; a new record needs both.
QV_DECLARE_REQUEST_CODEC(CommentBody);

struct ReviewPrOptions {
  static constexpr const char* kTypeName = "ReviewPROptions";

  bool force = false;

  template <class Self, class F>
  static void describe(Self& s, F&& f) {
    f(FieldInfo{"Force", "force", kOmitEmpty}, s.force);
  }
  Json toJson() const;
};
QV_DECLARE_REQUEST_CODEC(ReviewPrOptions);

// Has the same single field as ReviewPrOptions but stays its own type, so each keeps its own
// kTypeName and can gain fields alone.
struct TestPrOptions {
  static constexpr const char* kTypeName = "TestPROptions";

  bool force = false;

  template <class Self, class F>
  static void describe(Self& s, F&& f) {
    f(FieldInfo{"Force", "force", kOmitEmpty}, s.force);
  }
  Json toJson() const;
};
QV_DECLARE_REQUEST_CODEC(TestPrOptions);

struct CreatePrCommentOptions {
  static constexpr const char* kTypeName = "CreatePRCommentOptions";

  std::string body{};
  std::string path{};
  int64_t position = 0;

  template <class Self, class F>
  static void describe(Self& s, F&& f) {
    f(FieldInfo{"Body", "body"}, s.body);
    f(FieldInfo{"Path", "path", kOmitEmpty}, s.path);
    // Zero doubles as "not set" because of the flag, so an explicit position of 0 cannot be
    // expressed.
    f(FieldInfo{"Position", "position", kOmitEmpty}, s.position);
  }
  Json toJson() const;
};
QV_DECLARE_REQUEST_CODEC(CreatePrCommentOptions);

// Title, head and base carry no flag and go out even when empty, so the caller has to fill them
// in. The rest may stay at their defaults.
struct CreatePrOptions {
  static constexpr const char* kTypeName = "CreatePROptions";

  std::string title{};
  std::string body{};
  std::string head{};
  std::string base{};
  bool draft = false;
  std::string forkPath{};

  template <class Self, class F>
  static void describe(Self& s, F&& f) {
    f(FieldInfo{"Title", "title"}, s.title);
    f(FieldInfo{"Body", "body", kOmitEmpty}, s.body);
    f(FieldInfo{"Head", "head"}, s.head);
    f(FieldInfo{"Base", "base"}, s.base);
    f(FieldInfo{"Draft", "draft", kOmitEmpty}, s.draft);
    f(FieldInfo{"ForkPath", "fork_path", kOmitEmpty}, s.forkPath);
  }
  Json toJson() const;
};
QV_DECLARE_REQUEST_CODEC(CreatePrOptions);

// Each field is flagged, so a default-constructed value is a valid request that names no
// preferences.
struct MergePrOptions {
  static constexpr const char* kTypeName = "MergePROptions";

  std::string commitTitle{};
  std::string commitMessage{};
  std::string sha{};
  std::string mergeMethod{};

  template <class Self, class F>
  static void describe(Self& s, F&& f) {
    f(FieldInfo{"CommitTitle", "commit_title", kOmitEmpty}, s.commitTitle);
    f(FieldInfo{"CommitMessage", "commit_message", kOmitEmpty}, s.commitMessage);
    f(FieldInfo{"SHA", "sha", kOmitEmpty}, s.sha);
    f(FieldInfo{"MergeMethod", "merge_method", kOmitEmpty}, s.mergeMethod);
  }
  Json toJson() const;
};
QV_DECLARE_REQUEST_CODEC(MergePrOptions);

struct CreateMilestoneOptions {
  static constexpr const char* kTypeName = "CreateMilestoneOptions";

  std::string title{};
  std::string description{};
  std::string state{};
  // A plain string, passed on as given; nothing here checks or converts the date.
  std::string dueOn{};

  template <class Self, class F>
  static void describe(Self& s, F&& f) {
    f(FieldInfo{"Title", "title"}, s.title);
    f(FieldInfo{"Description", "description", kOmitEmpty}, s.description);
    f(FieldInfo{"State", "state", kOmitEmpty}, s.state);
    f(FieldInfo{"DueOn", "due_on", kOmitEmpty}, s.dueOn);
  }
  Json toJson() const;
};
QV_DECLARE_REQUEST_CODEC(CreateMilestoneOptions);

// Unlike in CreateMilestoneOptions the title is flagged too, so an update can name just the fields
// it changes. The price is that an empty string means "leave out" and cannot be used to clear a
// field.
struct UpdateMilestoneOptions {
  static constexpr const char* kTypeName = "UpdateMilestoneOptions";

  std::string title{};
  std::string description{};
  std::string state{};
  std::string dueOn{};

  template <class Self, class F>
  static void describe(Self& s, F&& f) {
    f(FieldInfo{"Title", "title", kOmitEmpty}, s.title);
    f(FieldInfo{"Description", "description", kOmitEmpty}, s.description);
    f(FieldInfo{"State", "state", kOmitEmpty}, s.state);
    f(FieldInfo{"DueOn", "due_on", kOmitEmpty}, s.dueOn);
  }
  Json toJson() const;
};
QV_DECLARE_REQUEST_CODEC(UpdateMilestoneOptions);

struct CreateRepoOptions {
  static constexpr const char* kTypeName = "CreateRepoOptions";

  std::string name{};
  std::string description{};
  // Named isPrivate because private is a C++ keyword; the JSON key is still "private".
  bool isPrivate = false;
  bool autoInit = false;
  std::string gitignoreTemplate{};
  std::string licenseTemplate{};

  template <class Self, class F>
  static void describe(Self& s, F&& f) {
    f(FieldInfo{"Name", "name"}, s.name);
    f(FieldInfo{"Description", "description", kOmitEmpty}, s.description);
    // Without the flag a false is written out too, so the request states the visibility either
    // way.
    f(FieldInfo{"Private", "private"}, s.isPrivate);
    f(FieldInfo{"AutoInit", "auto_init", kOmitEmpty}, s.autoInit);
    f(FieldInfo{"GitignoreTemplate", "gitignore_template", kOmitEmpty}, s.gitignoreTemplate);
    f(FieldInfo{"LicenseTemplate", "license_template", kOmitEmpty}, s.licenseTemplate);
  }
  Json toJson() const;
};
QV_DECLARE_REQUEST_CODEC(CreateRepoOptions);

struct CreateReleaseOptions {
  static constexpr const char* kTypeName = "CreateReleaseOptions";

  std::string tagName{};
  std::string name{};
  std::string body{};
  bool draft = false;
  bool prerelease = false;
  std::string releaseStatus{};
  std::string targetCommitish{};

  template <class Self, class F>
  static void describe(Self& s, F&& f) {
    // The tag is the one field written unconditionally; a release can be created from it alone.
    f(FieldInfo{"TagName", "tag_name"}, s.tagName);
    f(FieldInfo{"Name", "name", kOmitEmpty}, s.name);
    f(FieldInfo{"Body", "body", kOmitEmpty}, s.body);
    f(FieldInfo{"Draft", "draft", kOmitEmpty}, s.draft);
    f(FieldInfo{"Prerelease", "prerelease", kOmitEmpty}, s.prerelease);
    f(FieldInfo{"ReleaseStatus", "release_status", kOmitEmpty}, s.releaseStatus);
    f(FieldInfo{"TargetCommitish", "target_commitish", kOmitEmpty}, s.targetCommitish);
  }
  Json toJson() const;
};
QV_DECLARE_REQUEST_CODEC(CreateReleaseOptions);

// The body of updateReleaseByTagDirect. It has no tag member, since the tag travels in the request
// path.
struct QuarvelUpdateReleaseOptions {
  static constexpr const char* kTypeName = "QuarvelUpdateReleaseOptions";

  std::string name{};
  std::string body{};
  std::string releaseStatus{};

  template <class Self, class F>
  static void describe(Self& s, F&& f) {
    // Name and body are unflagged, so empty ones are sent as empty strings. A caller that wants to
    // change just the status should fill both with their current values first.
    f(FieldInfo{"Name", "name"}, s.name);
    f(FieldInfo{"Body", "body"}, s.body);
    f(FieldInfo{"ReleaseStatus", "release_status", kOmitEmpty}, s.releaseStatus);
  }
  Json toJson() const;
};
QV_DECLARE_REQUEST_CODEC(QuarvelUpdateReleaseOptions);

}  // namespace qv::api
