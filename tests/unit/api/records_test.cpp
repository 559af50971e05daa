/*
 * Pins down how API records are read from JSON text and written back: key names, key order,
 * defaults, number precision, times and error messages. Most tests decode a literal through
 * mustDecode, then inspect fields, or encode the record again and compare keys or the full text.
 * Failure cases go through statusOf, which reduces any record type to a Status so that one table
 * can cover many types. The tests share no mutable state, so they can run in any order. Expected
 * texts are exact, so reordering or renaming a record's fields shows up here.
 */
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "api/records/records.h"
#include "core/json_text.h"

namespace qv::api {
namespace {

// Uses EXPECT because a fatal gtest assertion needs a function returning void. After a failed
// decode it hands back a default record, so the calling test carries on and may report further
// mismatches.
template <Record T>
T mustDecode(std::string_view text) {
  Result<T> r = decodeText<T>(text);
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message());
  return r.ok() ? *r : T{};
}

// Lists the top-level keys in the order toJson produced them. The result is kept in a local
// because both iterators must come from the same living object.
template <Record T>
std::vector<std::string> writtenKeys(const T& record) {
  std::vector<std::string> keys;
  const Json written = record.toJson();
  for (auto it = written.begin(); it != written.end(); ++it) keys.push_back(it.key());
  return keys;
}

// Discards the decoded value and keeps only success or the error. Every instantiation has the same
// signature, which lets the table of wrong kinds hold them as plain function pointers.
template <Record T>
Status statusOf(std::string_view text) {
  Result<T> r = decodeText<T>(text);
  return r.ok() ? Status() : Status(r.error());
}

// The id is 2^53 + 1, the first positive integer a double cannot hold, so a detour through
// floating point would change its last digit. The answer also mixes a numeric id with a text user
// id, carries members the records do not keep (extra, issue_type_detail), and has one time with a
// fraction and offset and another with neither.
constexpr const char* kIssueAnswer = R"({
  "id": 9007199254740993,
  "number": "I8ABC",
  "title": "Crash on <start>",
  "body": "Steps & more",
  "state": "open",
  "html_url": "https://example.test/o/r/issues/I8ABC",
  "user": {"id": "u-1", "login": "ana", "name": "Ana", "avatar_url": "https://a/x.png", "extra": [1, 2]},
  "assignees": [],
  "labels": [{"id": 11, "name": "bug", "color": "d73a4a", "description": ""}],
  "milestone": {"id": 3, "number": 2, "title": "v1", "state": "open", "due_on": null},
  "created_at": "2024-03-05T22:07:09.123+08:00",
  "updated_at": "2024-03-06 08:00:00",
  "closed_at": null,
  "comments": 4,
  "security_hole": "",
  "issue_type_detail": {"id": 1}
})";

TEST(Records, IssueReadsAndWritesInDeclarationOrder) {
  Issue issue = mustDecode<Issue>(kIssueAnswer);
  EXPECT_EQ(issue.number, "I8ABC");
  ASSERT_TRUE(issue.user.has_value());
  EXPECT_EQ(issue.user->login, "ana");
  ASSERT_EQ(issue.labels.size(), 1u);
  EXPECT_EQ(issue.labels[0].name, "bug");
  ASSERT_TRUE(issue.milestone.has_value());
  EXPECT_EQ(issue.milestone->number, 2);
  EXPECT_FALSE(issue.closedAt.has_value());
  EXPECT_EQ(issue.comments, 4);
  // The id is a free-form JSON value rather than an integer field, so it is compared through its
  // text form.
  EXPECT_EQ(formatApiId(issue.id), "9007199254740993");

  EXPECT_EQ(jsonIndented(issue.toJson()),
            R"({
  "id": 9007199254740993,
  "number": "I8ABC",
  "title": "Crash on \u003cstart\u003e",
  "body": "Steps \u0026 more",
  "state": "open",
  "html_url": "https://example.test/o/r/issues/I8ABC",
  "user": {
    "id": "u-1",
    "login": "ana",
    "name": "Ana",
    "email": "",
    "avatar_url": "https://a/x.png",
    "html_url": "",
    "created_at": ""
  },
  "assignees": [],
  "labels": [
    {
      "id": 11,
      "name": "bug",
      "color": "d73a4a",
      "description": ""
    }
  ],
  "milestone": {
    "id": 3,
    "number": 2,
    "title": "v1",
    "description": "",
    "state": "open",
    "due_on": ""
  },
  "created_at": "2024-03-05T22:07:09+08:00",
  "updated_at": "2024-03-06T08:00:00Z",
  "closed_at": null,
  "comments": 4
}
)");
}

TEST(Records, AbsentAndNullMembersKeepDefaults) {
  // Null and absence lead to the same state when read: no user, zero comments, lists that count as
  // absent. Both security_hole and private are text here, and having content is what makes them
  // appear in the output.
  Issue issue = mustDecode<Issue>(R"({"number": "7", "user": null, "labels": null, "comments": null,
                                      "security_hole": "yes", "private": "1"})");
  EXPECT_FALSE(issue.user.has_value());
  EXPECT_EQ(issue.comments, 0);
  Json out = issue.toJson();
  EXPECT_TRUE(out["id"].is_null());
  EXPECT_TRUE(out["user"].is_null());
  EXPECT_TRUE(out["assignees"].is_null());  // never arrived
  EXPECT_TRUE(out["labels"].is_null());
  EXPECT_TRUE(out["created_at"].is_null());  // zero time
  EXPECT_TRUE(out["closed_at"].is_null());
  EXPECT_EQ(out["security_hole"], "yes");
  EXPECT_EQ(out["private"], "1");
  // A top-level null is the default record.
  Result<Issue> empty = decodeText<Issue>("null");
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(empty->number, "");
}

TEST(Records, ClosedAtPresentIsKept) {
  // A date alone is a valid time and is taken as midnight UTC. Since closedAt is optional, its
  // presence is checked before the value is written out.
  Issue issue = mustDecode<Issue>(R"({"closed_at": "2024-03-05"})");
  ASSERT_TRUE(issue.closedAt.has_value());
  EXPECT_EQ(issue.toJson()["closed_at"], "2024-03-05T00:00:00Z");
}

// One member of the wrong kind rejects the whole record; nothing is converted or skipped. The
// message gives the path from the record name down to the member, with zero-based list indexes, so
// the second label's name is Issue.labels[1].name.
TEST(Records, WrongKindFailsTheWholeAnswer) {
  struct Case {
    const char* name;
    // Selects the record type for the row, for instance statusOf<Issue>.
    Status (*decode)(std::string_view);
    const char* json;
    const char* message;
  };
  // Integers are judged by how they are written: 5.0 is refused despite having no real fraction,
  // and 9223372036854775808 is one past the int64 maximum. Null list entries are legal and still
  // count, hence diffs[1] after a leading null. A number given as a time fails in time parsing
  // instead, so that message quotes the value and has no member path.
  const Case cases[] = {
      {"issue number as number", &statusOf<Issue>, R"({"number": 12})",
       "cannot read Issue.number: expected string, got number"},
      {"nested user login", &statusOf<Issue>, R"({"user": {"login": false}})",
       "cannot read Issue.user.login: expected string, got boolean"},
      {"label in list", &statusOf<Issue>, R"({"labels": [{"name": "a"}, {"name": 3}]})",
       "cannot read Issue.labels[1].name: expected string, got number"},
      {"labels as object", &statusOf<Issue>, R"({"labels": {}})",
       "cannot read Issue.labels: expected array, got object"},
      {"pr number as text", &statusOf<PullRequest>, R"({"number": "5"})",
       "cannot read PullRequest.number: expected integer, got string"},
      {"pr number with fraction", &statusOf<PullRequest>, R"({"number": 5.0})",
       "cannot read PullRequest.number: 5.0 is not a 64-bit integer"},
      {"integer past int64", &statusOf<PullRequest>, R"({"comments": 9223372036854775808})",
       "cannot read PullRequest.comments: 9223372036854775808 is not a 64-bit integer"},
      {"boolean as text", &statusOf<PullRequest>, R"({"merged": "true"})",
       "cannot read PullRequest.merged: expected boolean, got string"},
      {"optional boolean", &statusOf<PullRequest>, R"({"mergeable": 1})",
       "cannot read PullRequest.mergeable: expected boolean, got number"},
      {"user as text", &statusOf<Repository>, R"({"owner": "ana"})",
       "cannot read Repository.owner: expected object, got string"},
      {"asset size", &statusOf<Release>, R"({"assets": [{}, {"size": "10"}]})",
       "cannot read Release.assets[1].size: expected integer, got string"},
      {"header value", &statusOf<AssetUploadUrl>, R"({"headers": {"X-A": 1}})",
       "cannot read AssetUploadURL.headers.X-A: expected string, got number"},
      {"time", &statusOf<Issue>, R"({"updated_at": 1700000000})", "failed to parse time \"1700000000\": "},
      {"top level array", &statusOf<Issue>, R"([])", "cannot read Issue: expected object, got array"},
      {"diff line", &statusOf<PrFilesResponse>, R"({"diffs": [null, {"content": {"text": [{"type": 1}]}}]})",
       "cannot read PRFilesResponse.diffs[1].content.text[0].type: expected string, got number"},
  };
  for (const Case& c : cases) {
    Status s = c.decode(c.json);
    // Must be fatal, because the next statement reads the error of a Status that would not have
    // one.
    ASSERT_FALSE(s.ok()) << c.name;
    // Only the beginning is compared, since the time message goes on with the parser's own detail
    // after the colon.
    EXPECT_TRUE(s.error().message().starts_with(c.message)) << c.name << ": " << s.error().message();
  }
}

TEST(Records, FreeFormValuesAreWrittenWithSortedKeys) {
  // The id is an arbitrary object here. Its keys are sorted at every level by byte value, so
  // "Zone" precedes "a" and "a" precedes "zone", and the inner y, x becomes x, y. The label's own
  // members keep declaration order instead: id, name, color, description.
  Label label = mustDecode<Label>(R"({"id": {"zone": "b", "Zone": 1, "a": [{"y": 1, "x": 2}]}, "name": "bug"})");
  EXPECT_EQ(jsonCompact(label.toJson()),
            R"({"id":{"Zone":1,"a":[{"x":2,"y":1}],"zone":"b"},"name":"bug","color":"","description":""})");
}

TEST(Records, BigIdentifiersKeepEveryDigit) {
  // The release id is 2^64 - 1, which fits only an unsigned 64-bit integer, so it stays a JSON
  // value. The asset id is a real int64 field and sits at that type's maximum.
  Release r = mustDecode<Release>(R"({"id": 18446744073709551615, "assets": [{"id": 9223372036854775807}]})");
  EXPECT_EQ(formatApiId(r.id), "18446744073709551615");
  EXPECT_EQ(r.assets[0].id, 9223372036854775807);
  const std::string written = jsonIndented(r.toJson());
  // The comma in the searched text marks the end of the number, so extra digits or a trailing ".0"
  // would not match.
  EXPECT_NE(written.find("\"id\": 18446744073709551615,"), std::string::npos) << written;
  EXPECT_NE(written.find("\"id\": 9223372036854775807,"), std::string::npos) << written;
  // The negative counterpart of 2^53 + 1 checks that the sign and the last digit both survive.
  User u = mustDecode<User>(R"({"id": -9007199254740993})");
  EXPECT_EQ(formatApiId(u.id), "-9007199254740993");
}

TEST(Records, PullRequestFamily) {
  // Covers a nested repository, optional members and free-form values in one record. The
  // description arrives without a body, and mergeable_state is an object where a plain word might
  // be expected.
  PullRequest pr = mustDecode<PullRequest>(R"({
    "id": 501, "number": 7, "title": "Add x", "description": "from the form", "state": "open",
    "head": {"label": "ana:feat", "ref": "feat", "sha": "abc",
             "repo": {"id": 9, "full_name": "ana/r", "web_url": "https://w/ana/r", "private": true}},
    "base": {"ref": "main"},
    "merged": false, "merged_at": null, "mergeable": true, "mergeable_state": {"status": "ok"},
    "draft": true, "created_at": "2024-01-02T03:04:05Z", "closed_at": "2024-01-03",
    "requested_reviewers": [{"login": "bo"}], "labels": [], "milestone": null
  })");
  EXPECT_EQ(pr.number, 7);
  // Tests head before repo, because both are optional and the following lines dereference them.
  ASSERT_TRUE(pr.head && pr.head->repo);
  EXPECT_TRUE(pr.head->repo->isPrivate);
  // The repository's htmlUrl is filled from the key web_url, while the pull request itself writes
  // html_url.
  EXPECT_EQ(pr.head->repo->htmlUrl, "https://w/ana/r");
  EXPECT_FALSE(pr.head->repo->owner.has_value());
  EXPECT_FALSE(pr.base->repo.has_value());
  EXPECT_FALSE(pr.mergedAt.has_value());
  EXPECT_EQ(pr.closedAt, std::optional<std::string>("2024-01-03"));  // plain text, not a time
  // Presence and value are checked apart: an optional holding false would also count as present.
  ASSERT_TRUE(pr.mergeable.has_value());
  EXPECT_TRUE(*pr.mergeable);
  // Compared as JSON because this member accepts any shape and is kept as it arrived.
  EXPECT_EQ(pr.mergeState, Json::parse(R"({"status": "ok"})"));
  ASSERT_EQ(pr.reviewers.size(), 1u);
  EXPECT_EQ(pr.reviewers[0].login, "bo");
  // Keys appear for members that never arrived, such as diff_url and commits, and the order
  // follows the record rather than the input, where head came before base but after state.
  EXPECT_EQ(writtenKeys(pr),
            (std::vector<std::string>{"id", "number", "title", "body", "description", "state", "html_url",
                                      "diff_url", "patch_url", "user", "head", "base", "merged", "merged_at",
                                      "mergeable", "mergeable_state", "draft", "created_at", "updated_at",
                                      "closed_at", "comments", "commits", "additions", "deletions",
                                      "changed_files", "labels", "assignees", "requested_reviewers",
                                      "milestone"}));

  // Here merged_at is parsed as a time, so the space-separated form is rewritten with T and Z.
  // Testing canMergeCheck with false shows that a received false differs from no answer.
  IssuePr ipr = mustDecode<IssuePr>(R"({"number": 3, "testers": [{"login": "t"}], "can_merge_check": false,
                                        "merged_at": "2024-01-02 10:00:00"})");
  ASSERT_TRUE(ipr.canMergeCheck.has_value());
  EXPECT_FALSE(*ipr.canMergeCheck);
  EXPECT_EQ(ipr.toJson()["merged_at"], "2024-01-02T10:00:00Z");
  EXPECT_TRUE(ipr.toJson()["closed_at"].is_null());

  // The comment's id is text, and diff_position stays free-form, so its line is looked up by key.
  PrComment c = mustDecode<PrComment>(R"({"id": "n1", "discussion_id": "d9", "comment_type": "diff_comment",
                                          "resolved": true, "diff_file": "a.c", "diff_position": {"line": 3}})");
  EXPECT_EQ(c.discussionId, "d9");
  EXPECT_TRUE(c.resolved);
  EXPECT_EQ(c.diffPosition["line"], 3);

  // Unlike most keys in these answers, noteId is in camel case, and it is a number although the id
  // beside it is text.
  ReplyPrCommentReply reply = mustDecode<ReplyPrCommentReply>(R"({"id": "x1", "noteId": 44, "body": "ok"})");
  EXPECT_EQ(reply.noteId, 44);
  EXPECT_FALSE(decodeText<ReplyPrCommentReply>(R"({"id": 1})").ok());  // this ID is text

  // Null entries stand both in diffs and in the text list. They must keep their places, since
  // dropping one would shift the index of everything after it.
  PrFilesResponse files = mustDecode<PrFilesResponse>(R"({
    "code": 0, "added_lines": 3, "remove_lines": 1, "count": 2,
    "diff_refs": {"base_sha": "b", "start_sha": "s", "head_sha": "h"},
    "diffs": [null, {"path": "a.c", "view": 1, "statistic": {"additions": 3, "deletions": 1},
                     "head": {"url": "u", "commit_id": "c", "added_lines": 3, "remove_lines": 1},
                     "content": {"text": [{"line_content": "+x", "old_line": null, "new_line": 5, "type": "new"}, null]}}]
  })");
  ASSERT_EQ(files.diffs.size(), 2u);
  EXPECT_FALSE(files.diffs[0].has_value());
  // Guards the dereferences below: the list entry is optional, and so is its content.
  ASSERT_TRUE(files.diffs[1] && files.diffs[1]->content);
  // The head's count is read from added_lines into additions, and it is written back under
  // added_lines, as the last check shows.
  EXPECT_EQ(files.diffs[1]->head->additions, 3);
  EXPECT_EQ(files.diffs[1]->content->text[0]->newLine, 5);
  EXPECT_FALSE(files.diffs[1]->content->text[1].has_value());
  Json written = files.toJson();
  EXPECT_TRUE(written["diffs"][0].is_null());
  // A null old_line survives the round trip as null instead of turning into 0, which would look
  // like a line number.
  EXPECT_TRUE(written["diffs"][1]["content"]["text"][0]["old_line"].is_null());
  EXPECT_TRUE(written["diffs"][1]["content"]["text"][1].is_null());
  EXPECT_EQ(written["diffs"][1]["head"]["added_lines"], 3);
}

TEST(Records, RepositoryFamily) {
  // Gives both web_url and html_url to show which one counts: htmlUrl takes web_url, and the other
  // key is neither read nor written.
  Repository repo = mustDecode<Repository>(R"({
    "id": "r-1", "name": "r", "full_name": "o/r", "private": false, "owner": {"login": "o"},
    "web_url": "https://w/o/r", "http_url_to_repo": "https://w/o/r.git", "ssh_url_to_repo": "git@w:o/r.git",
    "default_branch": "main", "created_at": "2023-05-01T00:00:00Z", "updated_at": "",
    "stargazers_count": 5, "forks_count": 1, "open_issues_count": 2, "language": "C++",
    "html_url": "ignored"
  })");
  EXPECT_EQ(repo.htmlUrl, "https://w/o/r");
  EXPECT_EQ(repo.cloneUrl, "https://w/o/r.git");
  EXPECT_EQ(repo.sshUrl, "git@w:o/r.git");
  // Empty text is accepted as a time and yields the zero time, not a parse error.
  EXPECT_TRUE(repo.updatedAt.isZero());
  EXPECT_EQ(repo.stargazersCount, 5);
  EXPECT_EQ(writtenKeys(repo),
            (std::vector<std::string>{"id", "name", "full_name", "description", "private", "owner", "web_url",
                                      "http_url_to_repo", "ssh_url_to_repo", "default_branch", "created_at",
                                      "updated_at", "stargazers_count", "forks_count", "open_issues_count",
                                      "language"}));
}

TEST(Records, CommitFamily) {
  // The author occurs twice with different shapes: inside commit it has a name, email and date,
  // outside it is a user with a login.
  RepositoryCommit rc = mustDecode<RepositoryCommit>(R"({
    "sha": "abc", "url": "u", "html_url": "h", "comments_url": "c",
    "commit": {"author": {"name": "Ana", "email": "a@x", "date": "2024-03-05T22:07:09+08:00"},
               "committer": null, "message": "Fix\n\nbody"},
    "author": {"login": "ana"}, "stats": {"additions": 5, "deletions": 2, "total": 7},
    "files": [{"filename": "a.c", "status": "modified", "additions": 5, "deletions": 2, "changes": 7}]
  })");
  ASSERT_TRUE(rc.commit && rc.commit->author);
  // The offset from the input is kept rather than converted to UTC, and this text form prints it
  // twice.
  EXPECT_EQ(rc.commit->author->date.string(), "2024-03-05 22:07:09 +0800 +0800");
  EXPECT_FALSE(rc.commit->committer.has_value());
  EXPECT_EQ(rc.stats->total, 7);
  EXPECT_EQ(rc.files[0].changes, 7);

  // The word "whenever" would fail as a time, so decoding it successfully proves that this
  // created_at is never parsed.
  CommitComment cc = mustDecode<CommitComment>(R"({"id": 77, "body": "nice", "created_at": "whenever",
                                                   "target": {"sha": "abc", "commit": {"message": "m"}}})");
  EXPECT_EQ(cc.createdAt, "whenever");  // plain text here
  ASSERT_TRUE(cc.target.has_value());
  EXPECT_EQ(cc.target->messageText(), "m");

  // The key commits has two meanings here: a list at the top level and a count inside each of its
  // entries.
  CommitStatistics st = mustDecode<CommitStatistics>(R"({"commits": [{"author": "ana", "commits": 3}],
    "statistics": [{"author": "ana", "additions": 10, "deletions": 4, "total": 14}], "total": 3})");
  EXPECT_EQ(st.commits[0].commits, 3);
  EXPECT_EQ(st.statistics[0].total, 14);
  EXPECT_EQ(st.total, 3);
}

// The lookup order is the top-level message, then the nested one, then empty text. An empty
// top-level message counts as missing, so "" beside "nested" gives "nested", and a null commit is
// handled without a failure.
TEST(Records, MessageText) {
  struct Case {
    const char* json;
    const char* want;
  };
  const Case cases[] = {
      {R"({"message": "top", "commit": {"message": "nested"}})", "top"},
      {R"({"message": "", "commit": {"message": "nested"}})", "nested"},
      {R"({"commit": null})", ""},
      {R"({"commit": {"message": ""}})", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(mustDecode<Commit>(c.json).messageText(), c.want) << c.json;
}

TEST(Records, ReleaseFamily) {
  // The null published_at becomes an empty optional, and the asset's download_count is read into
  // downloads.
  Release r = mustDecode<Release>(R"({
    "id": 12, "tag_name": "v1.0", "name": "One", "draft": false, "prerelease": true,
    "created_at": "2024-03-05T14:07:09Z", "published_at": null, "author": {"login": "ana"},
    "assets": [{"id": 5, "name": "a.tgz", "size": 1024, "download_count": 3,
                "browser_download_url": "https://d/a.tgz", "created_at": "2024-03-05"}]
  })");
  EXPECT_TRUE(r.prerelease);
  EXPECT_FALSE(r.publishedAt.has_value());
  EXPECT_EQ(r.assets[0].downloads, 3);
  EXPECT_EQ(r.assets[0].browserDownloadUrl, "https://d/a.tgz");
  EXPECT_EQ(writtenKeys(r),
            (std::vector<std::string>{"id", "tag_name", "target_commitish", "name", "body", "draft", "prerelease",
                                      "html_url", "assets_url", "upload_url", "created_at", "published_at",
                                      "author", "assets"}));

  // Header names are free keys kept in a map. They are written in byte order, so "A-Z" moves ahead
  // of "x-b" although it arrived second.
  AssetUploadUrl up = mustDecode<AssetUploadUrl>(R"({"url": "https://up", "headers": {"x-b": "2", "A-Z": "1"}})");
  EXPECT_EQ(up.headers.at("x-b"), "2");
  EXPECT_EQ(jsonCompact(up.toJson()), R"({"url":"https://up","headers":{"A-Z":"1","x-b":"2"}})");
}

// Turns the free-form id into a positive int64 or a fixed error. Numbers are cut toward zero, so
// 42.9 gives 42 and 0.5 gives 0, which is refused. Text must consist of digits alone: "0042" gives
// 42, but a sign, a space or a letter is an error. Values past 9223372036854775807 are refused in
// both forms instead of wrapping around.
TEST(Records, ReleaseGetId) {
  struct Case {
    const char* json;
    // Zero can serve as the error marker because getId never succeeds with 0; the rows for 0 and
    // "0" both expect the error.
    int64_t want;  // 0: the release error
  };
  const Case cases[] = {
      {"42", 42},
      {"42.0", 42},
      {"42.9", 42},
      {"\"42\"", 42},
      {"\"0042\"", 42},
      {"9223372036854775807", 9223372036854775807},
      {"\"9223372036854775807\"", 9223372036854775807},
      {"\"4a2\"", 0},
      {"\"-1\"", 0},
      {"\"+1\"", 0},
      {"\" 1\"", 0},
      {"null", 0},
      {"\"\"", 0},   // empty text would be release 0
      {"0", 0},
      {"\"0\"", 0},
      {"0.5", 0},
      {"-5", 0},
      {"true", 0},
      {"{}", 0},
      {"[1]", 0},
      {"18446744073709551615", 0},
      {"\"9223372036854775808\"", 0},
      {"1e300", 0},
  };
  for (const Case& c : cases) {
    Release r;
    // Parsing the literal gives the id the same JSON kind it would have in an answer, keeping 42
    // and 42.0 distinct.
    r.id = Json::parse(c.json);
    Result<int64_t> id = r.getId();
    if (c.want == 0) {
      ASSERT_FALSE(id.ok()) << c.json;
      EXPECT_EQ(id.error().message(), "release id was not returned by Quarvel API") << c.json;
    } else {
      ASSERT_TRUE(id.ok()) << c.json;
      EXPECT_EQ(*id, c.want) << c.json;
    }
  }
  Release set;
  set.id = int64_t{77};  // set by the program
  EXPECT_EQ(*set.getId(), 77);
}

// Prints an id as text for any JSON kind. A top-level number loses its fraction and is spelled out
// without an exponent: 1.0e10 gives 10000000000, and -0.5 gives "0" with no minus sign. Numbers
// inside an array or object follow another rule and keep both, as 2.5 and 1e+21 show. Object keys
// are sorted, and null yields empty text.
TEST(Records, FormatApiId) {
  struct Case {
    Json id;
    const char* want;
  };
  const Case cases[] = {
      {Json(int64_t{123}), "123"},
      {Json(int64_t{-7}), "-7"},
      {Json::parse("18446744073709551615"), "18446744073709551615"},
      {Json::parse("1.0e10"), "10000000000"},
      {Json::parse("123456789.0"), "123456789"},
      {Json::parse("-2.7"), "-2"},
      {Json::parse("-0.5"), "0"},
      {Json::parse("1e20"), "100000000000000000000"},
      {Json("abc"), "abc"},
      {Json(""), ""},
      {Json(nullptr), ""},
      {Json(true), "true"},
      {Json::parse(R"([1, "a", 2.5])"), "[1 a 2.5]"},
      {Json::parse(R"({"b": 1, "a": 1e21})"), "map[a:1e+21 b:1]"},
  };
  for (const Case& c : cases) EXPECT_EQ(formatApiId(c.id), c.want) << c.id.dump();
}

// Request records leave out members that are empty, false or zero, so the service sees only what
// the caller set. Some members are written regardless: body in CommentBody, title when creating a
// milestone, name and private when creating a repository, and name and body in the last row.
TEST(Records, RequestRecordsOmitEmpty) {
  struct Case {
    Json written;
    const char* want;
  };
  // This and most rows fill members by position, so reordering the members of an options struct
  // changes what the values mean. The two true values are draft and prerelease.
  CreateReleaseOptions fullRelease{"v1", "One", "notes", true, true, "published", "main"};
  // Pairs of rows show both sides of the rule: CreatePrCommentOptions with an empty path and
  // position 0 writes just the body, while "a.c" and 3 add both keys.
  const Case cases[] = {
      {CommentBody{}.toJson(), R"({"body":""})"},
      {ReviewPrOptions{}.toJson(), R"({})"},
      {TestPrOptions{true}.toJson(), R"({"force":true})"},
      {CreatePrCommentOptions{"b", "", 0}.toJson(), R"({"body":"b"})"},
      {CreatePrCommentOptions{"b", "a.c", 3}.toJson(), R"({"body":"b","path":"a.c","position":3})"},
      {CreatePrOptions{"t", "", "h", "main", false, ""}.toJson(), R"({"title":"t","head":"h","base":"main"})"},
      {CreatePrOptions{"t", "b", "h", "main", true, "ana/r"}.toJson(),
       R"({"title":"t","body":"b","head":"h","base":"main","draft":true,"fork_path":"ana/r"})"},
      {MergePrOptions{}.toJson(), R"({})"},
      {MergePrOptions{"", "", "abc", "squash"}.toJson(), R"({"sha":"abc","merge_method":"squash"})"},
      {CreateMilestoneOptions{}.toJson(), R"({"title":""})"},
      {UpdateMilestoneOptions{}.toJson(), R"({})"},
      {UpdateMilestoneOptions{"", "", "closed", ""}.toJson(), R"({"state":"closed"})"},
      {CreateRepoOptions{.name = "r"}.toJson(), R"({"name":"r","private":false})"},
      {CreateRepoOptions{"r", "d", true, true, "C++", "MIT"}.toJson(),
       R"({"name":"r","description":"d","private":true,"auto_init":true,"gitignore_template":"C++","license_template":"MIT"})"},
      {CreateReleaseOptions{.tagName = "v1"}.toJson(), R"({"tag_name":"v1"})"},
      {fullRelease.toJson(),
       R"({"tag_name":"v1","name":"One","body":"notes","draft":true,"prerelease":true,"release_status":"published","target_commitish":"main"})"},
      {QuarvelUpdateReleaseOptions{}.toJson(), R"({"name":"","body":""})"},
  };
  for (const Case& c : cases) EXPECT_EQ(jsonCompact(c.written), c.want);
}

// A list remembers whether it arrived at all: "[]" is written back as [], and null as null. Both
// have no elements, so size alone cannot tell them apart.
TEST(Records, ListsKeepAbsentApartFromEmpty) {
  Result<List<Issue>> empty = decodeListText<Issue>("[]");
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(jsonCompact(encode(*empty)), "[]");
  Result<List<Issue>> absent = decodeListText<Issue>("null");
  ASSERT_TRUE(absent.ok());
  EXPECT_EQ(jsonCompact(encode(*absent)), "null");
  Result<List<Label>> two = decodeListText<Label>(R"([{"name": "a"}, {"name": "b"}])");
  ASSERT_TRUE(two.ok());
  EXPECT_EQ(two->size(), 2u);
  Result<List<Label>> bad = decodeListText<Label>(R"([{"name": "a"}, 5])");
  ASSERT_FALSE(bad.ok());
  // The name of the list is Label[], and [1] after it is the index of the bad element.
  EXPECT_EQ(bad.error().message(), "cannot read Label[][1]: expected object, got number");
  // A list the program fills writes as an array.
  List<User> built;
  // A fresh list counts as absent until the first push_back, so a program that never adds to it
  // writes null.
  EXPECT_EQ(jsonCompact(encode(built)), "null");
  built.push_back(User{});
  EXPECT_TRUE(encode(built).is_array());
}

TEST(Records, ParseJsonErrors) {
  // The text ends where a value is due. The message must keep the readable "parse error" part but
  // not the JSON library's own bracketed exception tag.
  Result<Json> bad = parseJson("{\"a\": ");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message().find("[json.exception"), std::string::npos) << bad.error().message();
  EXPECT_NE(bad.error().message().find("parse error"), std::string::npos) << bad.error().message();
  // A number past the floating-point range is a reading error, not a crash.
  Result<Json> huge = parseJson("[1.0e10100]");
  ASSERT_FALSE(huge.ok());
  EXPECT_NE(huge.error().message().find("number overflow"), std::string::npos) << huge.error().message();
  // Five thousand open brackets must come back as an error, not exhaust the stack. The same
  // characters between quotes are one ordinary string and must parse.
  std::string deep(5000, '[');
  EXPECT_FALSE(parseJson(deep).ok());
  // Brackets inside strings do not count as nesting.
  EXPECT_TRUE(parseJson("\"" + deep + "\"").ok());
}

TEST(Records, VisitFieldsUsesFieldNamesInOrder) {
  Issue issue = mustDecode<Issue>(kIssueAnswer);
  std::vector<std::string> names;
  std::string number;
  const FlexibleTime* updated = nullptr;
  // The visitor is called once per field with that field's own type, so the lambda is generic. The
  // branches need if constexpr, because assigning a FlexibleTime to number, for example, would not
  // compile.
  visitFields(issue, [&](const char* name, const auto& value) {
    // Runs before the branches because they read names.back() as the name of the current field.
    names.push_back(name);
    using V = std::decay_t<decltype(value)>;
    if constexpr (std::is_same_v<V, std::string>) {
      if (names.back() == "Number") number = value;
    } else if constexpr (std::is_same_v<V, FlexibleTime>) {
      // Keeps the address of the field itself. It stays valid after the walk because the visitor
      // receives a reference into issue, which lives until the test ends.
      if (names.back() == "UpdatedAt") updated = &value;
    }
  });
  // These are field names, not JSON keys: HTMLURL rather than html_url. The walk also reports
  // SecurityHole and Private when they are empty, so it yields 16 names where toJson writes 14
  // keys for the same issue.
  EXPECT_EQ(names, (std::vector<std::string>{"ID", "Number", "Title", "Body", "State", "HTMLURL", "User",
                                             "Assignees", "Labels", "Milestone", "CreatedAt", "UpdatedAt",
                                             "ClosedAt", "Comments", "SecurityHole", "Private"}));
  EXPECT_EQ(number, "I8ABC");
  ASSERT_NE(updated, nullptr);
  // The layout is a sample date whose parts stand for year, month, day, hour and minute; the
  // seconds are left out because the layout has none.
  EXPECT_EQ(updated->format("2006-01-02 15:04"), "2024-03-06 08:00");

  // Nested records can be walked the same way.
  std::vector<std::string> userNames;
  visitFields(*issue.user, [&](const char* name, const auto&) { userNames.push_back(name); });
  EXPECT_EQ(userNames, (std::vector<std::string>{"ID", "Login", "Name", "Email", "AvatarURL", "HTMLURL",
                                                 "CreatedAt"}));
}

}  // namespace
}  // namespace qv::api
