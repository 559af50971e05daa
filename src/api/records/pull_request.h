/*
 * Models pull requests as value records: entries listed under an issue, full pull requests,
 * discussion comments and the changed-files answer. Each describe() gives a visitor the fields
 * with their display names and JSON keys, and that list is what links a member to the wire. The
 * records nest: a pull request holds branches, which may hold a repository, while a files response
 * holds diffs, whose content holds lines. Nested values are stored directly, so a type must be
 * complete before the struct that uses it, and the order of declarations matters.
 */
#pragma once
#include <optional>
#include <string>

#include "api/records/codec.h"
#include "api/records/flexible_time.h"
#include "api/records/issue.h"
#include "api/records/repository.h"
#include "api/records/user.h"

namespace qv::api {

// One side of a pull request.
struct PrBranch {
  // This name has its own capitals and does not follow the C++ type name, so renaming the struct
  // leaves it unchanged.
  static constexpr const char* kTypeName = "PRBranch";

  std::string label{};
  std::string ref{};
  std::string sha{};
  // May be empty while label, ref and sha are filled, so test it before reading the repository.
  // Repository holds no branch, which ends the nesting here.
  std::optional<Repository> repo{};

  template <class Self, class F>
  static void describe(Self& s, F&& f) {
    f(FieldInfo{"Label", "label"}, s.label);
    f(FieldInfo{"Ref", "ref"}, s.ref);
    f(FieldInfo{"SHA", "sha"}, s.sha);
    f(FieldInfo{"Repo", "repo"}, s.repo);
  }
  static Result<PrBranch> fromJson(const Json& j);
  Json toJson() const;
};
QV_DECLARE_RECORD_CODEC(PrBranch);

// A pull request as listed under an issue.
struct IssuePr {
  static constexpr const char* kTypeName = "IssuePR";

  Json id{};
  std::string htmlUrl{};
  std::string diffUrl{};
  int64_t number = 0;
  std::string state{};
  std::string title{};
  std::string body{};
  List<Label> labels{};
  std::optional<User> user{};
  // Both sides share one type and the value does not say which side it is; keep that in mind when
  // passing a branch on alone.
  std::optional<PrBranch> head{};
  std::optional<PrBranch> base{};
  List<User> assignees{};
  List<User> testers{};
  FlexibleTime createdAt{};
  FlexibleTime updatedAt{};
  // This and closedAt are parsed times, while PullRequest keeps the same two keys as text. Code
  // that handles both records has to convert before it compares.
  std::optional<FlexibleTime> mergedAt{};
  std::optional<FlexibleTime> closedAt{};
  // Has three states: empty, false and true. Testing the optional itself tells whether an answer
  // was given, not whether the answer is yes.
  std::optional<bool> canMergeCheck{};

  // The visitor sees the fields in the order of this list, which is kept in step with the members
  // by hand.
  template <class Self, class F>
  static void describe(Self& s, F&& f) {
    f(FieldInfo{"ID", "id"}, s.id);
    f(FieldInfo{"HTMLURL", "html_url"}, s.htmlUrl);
    f(FieldInfo{"DiffURL", "diff_url"}, s.diffUrl);
    f(FieldInfo{"Number", "number"}, s.number);
    f(FieldInfo{"State", "state"}, s.state);
    f(FieldInfo{"Title", "title"}, s.title);
    f(FieldInfo{"Body", "body"}, s.body);
    f(FieldInfo{"Labels", "labels"}, s.labels);
    f(FieldInfo{"User", "user"}, s.user);
    f(FieldInfo{"Head", "head"}, s.head);
    f(FieldInfo{"Base", "base"}, s.base);
    f(FieldInfo{"Assignees", "assignees"}, s.assignees);
    f(FieldInfo{"Testers", "testers"}, s.testers);
    f(FieldInfo{"CreatedAt", "created_at"}, s.createdAt);
    f(FieldInfo{"UpdatedAt", "updated_at"}, s.updatedAt);
    f(FieldInfo{"MergedAt", "merged_at"}, s.mergedAt);
    f(FieldInfo{"ClosedAt", "closed_at"}, s.closedAt);
    f(FieldInfo{"CanMergeCheck", "can_merge_check"}, s.canMergeCheck);
  }
  static Result<IssuePr> fromJson(const Json& j);
  Json toJson() const;
};
QV_DECLARE_RECORD_CODEC(IssuePr);

// Shares many fields with IssuePr but has no common base, so a change to a shared field has to be
// made in both structs and both describe() lists.
struct PullRequest {
  static constexpr const char* kTypeName = "PullRequest";

  Json id{};
  int64_t number = 0;
  std::string title{};
  // To get the text, look here and in description; the record keeps the two apart and does not
  // merge them.
  std::string body{};
  std::string description{};  // the service fills either this or body
  std::string state{};
  std::string htmlUrl{};
  std::string diffUrl{};
  std::string patchUrl{};
  std::optional<User> user{};
  std::optional<PrBranch> head{};
  std::optional<PrBranch> base{};
  // Starts as false, so unlike mergeable it cannot show that no answer was given.
  bool merged = false;
  // Held as text with no layout check. Empty optional and empty string remain two different
  // values.
  std::optional<std::string> mergedAt{};
  std::optional<bool> mergeable{};
  // Raw Json, so check its kind before reading it as text.
  Json mergeState{};
  bool draft = false;
  FlexibleTime createdAt{};
  FlexibleTime updatedAt{};
  std::optional<std::string> closedAt{};
  // The counters from here to changedFiles start at 0, so a 0 does not tell "none" from "not
  // given".
  int64_t comments = 0;
  int64_t commits = 0;
  int64_t additions = 0;
  int64_t deletions = 0;
  int64_t changedFiles = 0;
  List<Label> labels{};
  List<User> assignees{};
  List<User> reviewers{};
  std::optional<Milestone> milestone{};

  template <class Self, class F>
  static void describe(Self& s, F&& f) {
    f(FieldInfo{"ID", "id"}, s.id);
    f(FieldInfo{"Number", "number"}, s.number);
    f(FieldInfo{"Title", "title"}, s.title);
    f(FieldInfo{"Body", "body"}, s.body);
    f(FieldInfo{"Description", "description"}, s.description);
    f(FieldInfo{"State", "state"}, s.state);
    f(FieldInfo{"HTMLURL", "html_url"}, s.htmlUrl);
    f(FieldInfo{"DiffURL", "diff_url"}, s.diffUrl);
    f(FieldInfo{"PatchURL", "patch_url"}, s.patchUrl);
    f(FieldInfo{"User", "user"}, s.user);
    f(FieldInfo{"Head", "head"}, s.head);
    f(FieldInfo{"Base", "base"}, s.base);
    f(FieldInfo{"Merged", "merged"}, s.merged);
    f(FieldInfo{"MergedAt", "merged_at"}, s.mergedAt);
    f(FieldInfo{"Mergeable", "mergeable"}, s.mergeable);
    // The key is mergeable_state, close to the mergeable key above but a separate value.
    f(FieldInfo{"MergeState", "mergeable_state"}, s.mergeState);
    f(FieldInfo{"Draft", "draft"}, s.draft);
    f(FieldInfo{"CreatedAt", "created_at"}, s.createdAt);
    f(FieldInfo{"UpdatedAt", "updated_at"}, s.updatedAt);
    f(FieldInfo{"ClosedAt", "closed_at"}, s.closedAt);
    f(FieldInfo{"Comments", "comments"}, s.comments);
    f(FieldInfo{"Commits", "commits"}, s.commits);
    f(FieldInfo{"Additions", "additions"}, s.additions);
    f(FieldInfo{"Deletions", "deletions"}, s.deletions);
    f(FieldInfo{"ChangedFiles", "changed_files"}, s.changedFiles);
    f(FieldInfo{"Labels", "labels"}, s.labels);
    f(FieldInfo{"Assignees", "assignees"}, s.assignees);
    // Filled from requested_reviewers, so the member name and the key differ.
    f(FieldInfo{"Reviewers", "requested_reviewers"}, s.reviewers);
    f(FieldInfo{"Milestone", "milestone"}, s.milestone);
  }
  static Result<PullRequest> fromJson(const Json& j);
  Json toJson() const;
};
QV_DECLARE_RECORD_CODEC(PullRequest);

struct PrComment {
  static constexpr const char* kTypeName = "PRComment";

  Json id{};
  // Text that names the discussion, while id names the comment; the two are not interchangeable.
  std::string discussionId{};
  std::string body{};
  std::optional<User> user{};
  FlexibleTime createdAt{};
  FlexibleTime updatedAt{};
  std::string commentType{};
  bool resolved = false;
  std::string diffFile{};
  // Its shape is not fixed by this record: null, a number or an object are all held as they come,
  // and the caller has to check which it has.
  Json diffPosition{};

  template <class Self, class F>
  static void describe(Self& s, F&& f) {
    f(FieldInfo{"ID", "id"}, s.id);
    f(FieldInfo{"DiscussionID", "discussion_id"}, s.discussionId);
    f(FieldInfo{"Body", "body"}, s.body);
    f(FieldInfo{"User", "user"}, s.user);
    f(FieldInfo{"CreatedAt", "created_at"}, s.createdAt);
    f(FieldInfo{"UpdatedAt", "updated_at"}, s.updatedAt);
    f(FieldInfo{"CommentType", "comment_type"}, s.commentType);
    f(FieldInfo{"Resolved", "resolved"}, s.resolved);
    f(FieldInfo{"DiffFile", "diff_file"}, s.diffFile);
    f(FieldInfo{"DiffPosition", "diff_position"}, s.diffPosition);
  }
  static Result<PrComment> fromJson(const Json& j);
  Json toJson() const;
};
QV_DECLARE_RECORD_CODEC(PrComment);

// The answer to a reply in a discussion.
struct ReplyPrCommentReply {
  static constexpr const char* kTypeName = "ReplyPRCommentReply";

  // Text here, whereas PrComment::id is raw Json, so comparing the two needs a check of the Json
  // kind first.
  std::string id{};
  int64_t noteId = 0;
  std::string body{};

  template <class Self, class F>
  static void describe(Self& s, F&& f) {
    f(FieldInfo{"ID", "id"}, s.id);
    // This key is in camel case, unlike the other multi-word keys in these records. JSON keys are
    // case-sensitive, so note_id would not match.
    f(FieldInfo{"NoteID", "noteId"}, s.noteId);
    f(FieldInfo{"Body", "body"}, s.body);
  }
  static Result<ReplyPrCommentReply> fromJson(const Json& j);
  Json toJson() const;
};
QV_DECLARE_RECORD_CODEC(ReplyPrCommentReply);

// Keeps three commit hashes as plain text; none is derived from another or checked against it.
struct PrDiffRefs {
  static constexpr const char* kTypeName = "PRDiffRefs";

  std::string baseSha{};
  std::string startSha{};
  std::string headSha{};

  template <class Self, class F>
  static void describe(Self& s, F&& f) {
    f(FieldInfo{"BaseSHA", "base_sha"}, s.baseSha);
    f(FieldInfo{"StartSHA", "start_sha"}, s.startSha);
    f(FieldInfo{"HeadSHA", "head_sha"}, s.headSha);
  }
  static Result<PrDiffRefs> fromJson(const Json& j);
  Json toJson() const;
};
QV_DECLARE_RECORD_CODEC(PrDiffRefs);

struct PrStatistic {
  static constexpr const char* kTypeName = "PRStatistic";

  int64_t additions = 0;
  int64_t deletions = 0;

  template <class Self, class F>
  static void describe(Self& s, F&& f) {
    f(FieldInfo{"Additions", "additions"}, s.additions);
    f(FieldInfo{"Deletions", "deletions"}, s.deletions);
  }
  static Result<PrStatistic> fromJson(const Json& j);
  Json toJson() const;
};
QV_DECLARE_RECORD_CODEC(PrStatistic);

struct PrDiffHead {
  static constexpr const char* kTypeName = "PRDiffHead";

  std::string url{};
  std::string commitId{};
  int64_t additions = 0;
  int64_t deletions = 0;

  template <class Self, class F>
  static void describe(Self& s, F&& f) {
    f(FieldInfo{"URL", "url"}, s.url);
    f(FieldInfo{"CommitID", "commit_id"}, s.commitId);
    // These members are named as in PrStatistic but use other keys: added_lines 3 and remove_lines
    // 1 give additions 3 and deletions 1.
    f(FieldInfo{"Additions", "added_lines"}, s.additions);
    f(FieldInfo{"Deletions", "remove_lines"}, s.deletions);
  }
  static Result<PrDiffHead> fromJson(const Json& j);
  Json toJson() const;
};
QV_DECLARE_RECORD_CODEC(PrDiffHead);

struct PrDiffLine {
  static constexpr const char* kTypeName = "PRDiffLine";

  std::string lineContent{};
  // As raw Json, oldLine and newLine can each be null, so a line that exists on one side of the
  // diff needs no made-up number for the other.
  Json oldLine{};
  Json newLine{};
  std::string type{};

  template <class Self, class F>
  static void describe(Self& s, F&& f) {
    f(FieldInfo{"LineContent", "line_content"}, s.lineContent);
    f(FieldInfo{"OldLine", "old_line"}, s.oldLine);
    f(FieldInfo{"NewLine", "new_line"}, s.newLine);
    f(FieldInfo{"Type", "type"}, s.type);
  }
  static Result<PrDiffLine> fromJson(const Json& j);
  Json toJson() const;
};
QV_DECLARE_RECORD_CODEC(PrDiffLine);

struct PrDiffContent {
  static constexpr const char* kTypeName = "PRDiffContent";

  // Entries are optional, so a null in the array can keep its place. Test each entry before
  // reading it.
  List<std::optional<PrDiffLine>> text{};

  template <class Self, class F>
  static void describe(Self& s, F&& f) {
    f(FieldInfo{"Text", "text"}, s.text);
  }
  static Result<PrDiffContent> fromJson(const Json& j);
  Json toJson() const;
};
QV_DECLARE_RECORD_CODEC(PrDiffContent);

struct PrDiff {
  static constexpr const char* kTypeName = "PRDiff";

  std::string newBlobId{};
  // Line counts can appear both here and in head. Nothing in this record reconciles them, and
  // either may be empty.
  std::optional<PrStatistic> statistic{};
  std::string type{};
  // The three paths are independent texts; none is filled from the others, so pick the one that
  // fits the use.
  std::string path{};
  std::string oldPath{};
  std::string newPath{};
  int64_t view = 0;
  std::optional<PrDiffHead> head{};
  // Reaching a line takes two checks: content may be empty, and so may an entry of its text list.
  std::optional<PrDiffContent> content{};

  template <class Self, class F>
  static void describe(Self& s, F&& f) {
    f(FieldInfo{"NewBlobID", "new_blob_id"}, s.newBlobId);
    f(FieldInfo{"Statistic", "statistic"}, s.statistic);
    f(FieldInfo{"Type", "type"}, s.type);
    f(FieldInfo{"Path", "path"}, s.path);
    f(FieldInfo{"OldPath", "old_path"}, s.oldPath);
    f(FieldInfo{"NewPath", "new_path"}, s.newPath);
    f(FieldInfo{"View", "view"}, s.view);
    f(FieldInfo{"Head", "head"}, s.head);
    f(FieldInfo{"Content", "content"}, s.content);
  }
  static Result<PrDiff> fromJson(const Json& j);
  Json toJson() const;
};
QV_DECLARE_RECORD_CODEC(PrDiff);

// The changed files of a pull request.
struct PrFilesResponse {
  static constexpr const char* kTypeName = "PRFilesResponse";

  // Travels inside the JSON body as a plain number; this record does not judge it as success or
  // failure.
  int64_t code = 0;
  int64_t addedLines = 0;
  int64_t removeLines = 0;
  // Stored as received and not tied to the length of diffs, so loop over the list itself.
  int64_t count = 0;
  std::optional<PrDiffRefs> diffRefs{};
  // An entry may be empty, as in PrDiffContent::text.
  List<std::optional<PrDiff>> diffs{};

  template <class Self, class F>
  static void describe(Self& s, F&& f) {
    f(FieldInfo{"Code", "code"}, s.code);
    f(FieldInfo{"AddedLines", "added_lines"}, s.addedLines);
    f(FieldInfo{"RemoveLines", "remove_lines"}, s.removeLines);
    f(FieldInfo{"Count", "count"}, s.count);
    f(FieldInfo{"DiffRefs", "diff_refs"}, s.diffRefs);
    f(FieldInfo{"Diffs", "diffs"}, s.diffs);
  }
  static Result<PrFilesResponse> fromJson(const Json& j);
  Json toJson() const;
};
QV_DECLARE_RECORD_CODEC(PrFilesResponse);

}  // namespace qv::api
