/*
 * Defines the records for commits, their authors, changed files, comments and statistics, each as
 * plain members plus one describe list from which the codec reads, writes and visits them. Small
 * records nest by value in larger ones, so each is defined after those it contains. No field here
 * is flagged for omission, so encoding writes every member, with an absent optional or list as
 * null. A missing number or text reads as 0 or empty and can't be told from one sent that way.
 */
#pragma once
#include <optional>
#include <string>

#include "api/records/codec.h"
#include "api/records/flexible_time.h"
#include "api/records/user.h"

namespace qv::api {

struct CommitAuthor {
  static constexpr const char* kTypeName = "CommitAuthor";

  std::string name{};
  std::string email{};
  FlexibleTime date{};

  // Self is deduced as const when writing and non-const when reading, so one list serves both.
  template <class Self, class F>
  static void describe(Self& s, F&& f) {
    f(FieldInfo{"Name", "name"}, s.name);
    f(FieldInfo{"Email", "email"}, s.email);
    f(FieldInfo{"Date", "date"}, s.date);
  }
  static Result<CommitAuthor> fromJson(const Json& j);
  Json toJson() const;
};
// A new record needs this line and a matching QV_DEFINE_RECORD_CODEC in commit.cpp, where fromJson
// and toJson get their bodies.
QV_DECLARE_RECORD_CODEC(CommitAuthor);

struct CommitInfo {
  static constexpr const char* kTypeName = "CommitInfo";

  // Missing or null leaves these absent; an empty object {} makes them present with default
  // fields.
  std::optional<CommitAuthor> author{};
  std::optional<CommitAuthor> committer{};
  std::string message{};

  template <class Self, class F>
  static void describe(Self& s, F&& f) {
    f(FieldInfo{"Author", "author"}, s.author);
    f(FieldInfo{"Committer", "committer"}, s.committer);
    f(FieldInfo{"Message", "message"}, s.message);
  }
  static Result<CommitInfo> fromJson(const Json& j);
  Json toJson() const;
};
QV_DECLARE_RECORD_CODEC(CommitInfo);

// A commit as listed under a pull request.
struct Commit {
  static constexpr const char* kTypeName = "Commit";

  std::string sha{};
  std::string message{};
  std::optional<CommitInfo> commit{};
  // User records, unlike the name, email and date entries inside commit; each can be absent on its
  // own.
  std::optional<User> author{};
  std::optional<User> committer{};

  template <class Self, class F>
  static void describe(Self& s, F&& f) {
    f(FieldInfo{"SHA", "sha"}, s.sha);
    f(FieldInfo{"Message", "message"}, s.message);
    f(FieldInfo{"Commit", "commit"}, s.commit);
    f(FieldInfo{"Author", "author"}, s.author);
    f(FieldInfo{"Committer", "committer"}, s.committer);
  }
  static Result<Commit> fromJson(const Json& j);
  Json toJson() const;

  // The top-level message, else the one of the nested commit information.
  std::string messageText() const {
    // An empty text counts as missing: with message "" and commit.message "Add parser" the result
    // is "Add parser". With neither, it is empty.
    if (!message.empty()) return message;
    if (commit) return commit->message;
    return {};
  }
};
QV_DECLARE_RECORD_CODEC(Commit);

struct CommitStats {
  static constexpr const char* kTypeName = "CommitStats";

  int64_t additions = 0;
  int64_t deletions = 0;
  // Read from its own member, not summed: additions 3 and deletions 2 without a total leave 0
  // here.
  int64_t total = 0;

  template <class Self, class F>
  static void describe(Self& s, F&& f) {
    f(FieldInfo{"Additions", "additions"}, s.additions);
    f(FieldInfo{"Deletions", "deletions"}, s.deletions);
    f(FieldInfo{"Total", "total"}, s.total);
  }
  static Result<CommitStats> fromJson(const Json& j);
  Json toJson() const;
};
QV_DECLARE_RECORD_CODEC(CommitStats);

struct CommitFile {
  static constexpr const char* kTypeName = "CommitFile";

  std::string filename{};
  // Kept as the text that arrived; reading checks only that it is a string.
  std::string status{};
  int64_t additions = 0;
  int64_t deletions = 0;
  int64_t changes = 0;

  template <class Self, class F>
  static void describe(Self& s, F&& f) {
    f(FieldInfo{"Filename", "filename"}, s.filename);
    f(FieldInfo{"Status", "status"}, s.status);
    f(FieldInfo{"Additions", "additions"}, s.additions);
    f(FieldInfo{"Deletions", "deletions"}, s.deletions);
    f(FieldInfo{"Changes", "changes"}, s.changes);
  }
  static Result<CommitFile> fromJson(const Json& j);
  Json toJson() const;
};
QV_DECLARE_RECORD_CODEC(CommitFile);

// A commit of a repository.
struct RepositoryCommit {
  static constexpr const char* kTypeName = "RepositoryCommit";

  std::string sha{};
  std::string url{};
  std::string htmlUrl{};
  std::string commentsUrl{};
  std::optional<CommitInfo> commit{};
  std::optional<User> author{};
  std::optional<User> committer{};
  std::optional<CommitStats> stats{};
  // Missing or null stays absent and is written back as null, while [] stays an empty list.
  List<CommitFile> files{};

  template <class Self, class F>
  static void describe(Self& s, F&& f) {
    f(FieldInfo{"SHA", "sha"}, s.sha);
    f(FieldInfo{"URL", "url"}, s.url);
    // visitFields passes on the first name, JSON uses the second; neither is derived from the
    // member, so renaming htmlUrl changes no output.
    f(FieldInfo{"HTMLURL", "html_url"}, s.htmlUrl);
    f(FieldInfo{"CommentsURL", "comments_url"}, s.commentsUrl);
    f(FieldInfo{"Commit", "commit"}, s.commit);
    f(FieldInfo{"Author", "author"}, s.author);
    f(FieldInfo{"Committer", "committer"}, s.committer);
    f(FieldInfo{"Stats", "stats"}, s.stats);
    f(FieldInfo{"Files", "files"}, s.files);
  }
  static Result<RepositoryCommit> fromJson(const Json& j);
  Json toJson() const;
};
QV_DECLARE_RECORD_CODEC(RepositoryCommit);

struct CommitComment {
  static constexpr const char* kTypeName = "CommitComment";

  // Raw JSON, so numbers and strings are both accepted; formatApiId can print it, as empty text
  // when no ID came.
  Json id{};
  std::string body{};
  // Plain text here, not FlexibleTime: the string passes through unparsed, and a numeric time
  // fails the read.
  std::string createdAt{};
  std::string updatedAt{};
  std::optional<User> user{};
  std::optional<Commit> target{};

  template <class Self, class F>
  static void describe(Self& s, F&& f) {
    f(FieldInfo{"ID", "id"}, s.id);
    f(FieldInfo{"Body", "body"}, s.body);
    f(FieldInfo{"CreatedAt", "created_at"}, s.createdAt);
    f(FieldInfo{"UpdatedAt", "updated_at"}, s.updatedAt);
    f(FieldInfo{"User", "user"}, s.user);
    f(FieldInfo{"Target", "target"}, s.target);
  }
  static Result<CommitComment> fromJson(const Json& j);
  Json toJson() const;
};
QV_DECLARE_RECORD_CODEC(CommitComment);

struct CommitStatItem {
  static constexpr const char* kTypeName = "CommitStatItem";

  // A bare string; an author sent as an object fails the whole read.
  std::string author{};
  int64_t commits = 0;

  template <class Self, class F>
  static void describe(Self& s, F&& f) {
    f(FieldInfo{"Author", "author"}, s.author);
    f(FieldInfo{"Commits", "commits"}, s.commits);
  }
  static Result<CommitStatItem> fromJson(const Json& j);
  Json toJson() const;
};
QV_DECLARE_RECORD_CODEC(CommitStatItem);

struct StatItem {
  static constexpr const char* kTypeName = "StatItem";

  std::string author{};
  int64_t additions = 0;
  int64_t deletions = 0;
  int64_t total = 0;

  template <class Self, class F>
  static void describe(Self& s, F&& f) {
    f(FieldInfo{"Author", "author"}, s.author);
    f(FieldInfo{"Additions", "additions"}, s.additions);
    f(FieldInfo{"Deletions", "deletions"}, s.deletions);
    f(FieldInfo{"Total", "total"}, s.total);
  }
  static Result<StatItem> fromJson(const Json& j);
  Json toJson() const;
};
QV_DECLARE_RECORD_CODEC(StatItem);

struct CommitStatistics {
  static constexpr const char* kTypeName = "CommitStatistics";

  // One bad entry fails the whole record, with its place named: "cannot read
  // CommitStatistics.commits[0].commits: expected integer, got string".
  List<CommitStatItem> commits{};
  List<StatItem> statistics{};
  int64_t total = 0;

  template <class Self, class F>
  static void describe(Self& s, F&& f) {
    f(FieldInfo{"Commits", "commits"}, s.commits);
    f(FieldInfo{"Statistics", "statistics"}, s.statistics);
    f(FieldInfo{"Total", "total"}, s.total);
  }
  static Result<CommitStatistics> fromJson(const Json& j);
  Json toJson() const;
};
QV_DECLARE_RECORD_CODEC(CommitStatistics);

}  // namespace qv::api
