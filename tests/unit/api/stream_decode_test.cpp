// Reading answer text straight into records must give what reading the parsed
// document gives: the same record, or the same error. Writing a record as it
// is encoded must give the text of its tree.
#include <gtest/gtest.h>

#include <string>

#include "api/records/records.h"
#include "core/json_text.h"
#include "core/json_writer.h"

namespace qv::api {
namespace {

// The outcome as text: the indented record, or "error: <message>".
template <class T>
std::string outcome(const Result<T>& r) {
  // Turning both outcomes into text lets one string comparison cover records and errors alike; two
  // errors are equal when their messages are.
  return r.ok() ? jsonIndented(encode(*r)) : "error: " + r.error().message();
}

template <Record T>
std::string viaTree(std::string_view text) {
  // The whole text is parsed before any field is looked at, so broken syntax is reported ahead of
  // a wrong kind. The direct reader has to keep that order although it meets the wrong kind first.
  Result<Json> j = parseJson(text);
  if (!j.ok()) return "error: " + j.error().message();
  return outcome(decode<T>(*j));
}

// The reference result for lists, built the same way from the parsed document.
template <Record T>
std::string listViaTree(std::string_view text) {
  Result<Json> j = parseJson(text);
  if (!j.ok()) return "error: " + j.error().message();
  return outcome(decodeList<T>(*j));
}

template <class T>
std::string streamed(const T& record) {
  std::string text;
  // The writer fills text as it goes, so text is declared first and outlives it. The string is
  // taken only after finish() has run.
  JsonWriter w(text);
  encodeTo(w, record);
  w.finish();
  return text;
}

// The parsed route supplies the expected outcome and the direct route must equal it. Where an
// error text is given it is checked as well, because two routes with the same mistake would still
// agree; with null, only their agreement is tested.
TEST(StreamDecode, RecordsAndErrorsMatchTheParsedDocument) {
  struct Case {
    const char* what;
    const char* text;
    const char* error;  // the expected message, or null for a record
  } cases[] = {
      {"full issue",
       R"({"id": 9007199254740993, "number": "7", "title": "T <b>", "user": {"login": "ann", "id": "u1"},
           "assignees": [{"login": "bo"}, null], "labels": [], "milestone": {"number": 2, "title": "M"},
           "created_at": "2024-03-05T22:07:09+08:00", "updated_at": null, "closed_at": "2024-03-06T00:00:00Z",
           "comments": 3, "private": "yes", "extra": {"deep": [1, {"x": [true]}]}})",
       nullptr},
      {"document null", "null", nullptr},
      {"unknown members of every kind are skipped", R"({"a": [[{}]], "b": {"c": null}, "d": 1.5, "title": "x"})",
       nullptr},
      {"a repeated member counts the last time",
       R"({"title": 5, "user": {"login": "a", "id": 1}, "title": "ok", "user": {"login": "b"}})", nullptr},
      {"a repeated list is replaced, not extended", R"({"labels": [{"name": "a"}], "labels": [{"name": "b"}]})",
       nullptr},
      {"free-form id keeps nesting, repeated keys and number kinds",
       R"({"id": {"b": [1, -2, 3.0, 1e3, 18446744073709551615], "a": {"k": 1, "k": 2}}})", nullptr},
      {"null keeps optional members absent and lists null", R"({"milestone": null, "labels": null, "user": null})",
       nullptr},
      {"wrong kind", R"({"comments": "3"})", "cannot read Issue.comments: expected integer, got string"},
      {"container where text belongs", R"({"title": {"x": 1}})", "cannot read Issue.title: expected string, got object"},
      {"first field in declaration order wins", R"({"comments": "x", "title": 1})",
       "cannot read Issue.title: expected string, got number"},
      {"nested path", R"({"assignees": [{"login": "a"}, {"login": []}]})",
       "cannot read Issue.assignees[1].login: expected string, got array"},
      {"float in an integer", R"({"comments": 1.5})", "cannot read Issue.comments: 1.5 is not a 64-bit integer"},
      {"integer past int64", R"({"comments": 9223372036854775808})",
       "cannot read Issue.comments: 9223372036854775808 is not a 64-bit integer"},
      {"list where a record belongs", R"({"user": []})", "cannot read Issue.user: expected object, got array"},
      {"record where a list belongs", R"({"labels": {}})", "cannot read Issue.labels: expected array, got object"},
      {"scalar document", "5", "cannot read Issue: expected object, got number"},
      {"bad time", R"({"created_at": "yesterday"})", nullptr},
      {"time given as an object", R"({"created_at": {}})", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string want = viaTree<Issue>(c.text);
    EXPECT_EQ(outcome(decodeText<Issue>(c.text)), want);
    if (c.error) {
      EXPECT_EQ(want, std::string("error: ") + c.error);
    }
  }
}

// A wrong kind in title must not be reported while later text is still unread, because a syntax or
// depth error further on takes its place. Between those two, the one met first wins: the last
// nested case is too deep before it is broken.
TEST(StreamDecode, SyntaxAndDepthErrorsComeFirst) {
  // One level more than the limit of 1000; the surrounding object or array adds another.
  const std::string deep = std::string(1001, '[') + std::string(1001, ']');
  const std::string cases[] = {
      R"({"title": 5, "body": tru})",          // a kind error, then broken text
      R"({"title": "x"} trailing)",            // text after the document
      R"({"comments": 1e999})",                // a number past the range
      R"({"title": 5, "x": )" + deep + "}",    // a kind error, then too deep
      "[1, " + deep + ", {",                   // too deep, though broken later
      "",                                      // no document at all
  };
  for (const std::string& text : cases) {
    // Cut to 40 characters, as the nested cases run to over 2000.
    SCOPED_TRACE(text.substr(0, 40));
    const std::string want = viaTree<Issue>(text);
    // Seven characters is the length of the "error: " prefix, so this makes sure that the
    // reference itself failed.
    EXPECT_EQ(want.substr(0, 7), "error: ");
    EXPECT_EQ(outcome(decodeText<Issue>(text)), want);
  }
  // Agreement alone would also hold if both routes reported the wrong kind of title, so the depth
  // message is spelled out once.
  EXPECT_EQ(outcome(decodeText<Issue>(R"({"title": 5, "x": )" + deep + "}")),
            "error: JSON nested deeper than 1000 levels");
}

TEST(StreamDecode, ListsMatchTheParsedDocument) {
  const char* cases[] = {
      "[]",
      "null",
      R"([{"name": "a", "id": 1}, null, {"name": "b", "color": "fff"}])",
      R"([{"name": "a"}, 5, {"name": 6}])",  // the first failing element is the error
      R"([{"name": "a"}, {"name": 6}, 5])",
      R"({"name": "a"})",
      R"("x")",
      // Only the library skips a byte-order mark: read again by it from the start.
      "\xef\xbb\xbf[{\"name\": \"a\"}]",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(outcome(decodeListText<Label>(text)), listViaTree<Label>(text));
  }
}

// A list kept as its checked text writes and reads back what the decoded
// list does, and fails as decoding does.
TEST(StreamDecode, ListAnswersMatchTheDecodedList) {
  const char* cases[] = {
      "",
      "[]",
      "null",
      R"([{"name": "a", "id": 1}, null, {"name": "b", "color": "fff", "name": "c"}])",
      R"([{"name": "a"}, 5, {"name": 6}])",
      R"([{"name": "a"}, {"name": 6}, 5])",
      R"([{"name": "a"}, {"name": "b"}, {"name": ["late"]}])",
      R"({"name": "a"})",
      R"("x")",
      R"([{"name": "a"}, {"name": "b"})",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    Result<ListAnswer<Label>> answer = ListAnswer<Label>::check(text);
    Result<List<Label>> list = *text ? decodeListText<Label>(text) : Result<List<Label>>(List<Label>());
    ASSERT_EQ(answer.ok(), list.ok());
    if (!list.ok()) {
      EXPECT_EQ(answer.error().message(), list.error().message());
      continue;
    }
    EXPECT_EQ(answer->size(), list->size());
    std::string written;
    JsonWriter w(written);
    answer->encodeTo(w);
    w.finish();
    EXPECT_EQ(written, streamed(*list));
    EXPECT_EQ(streamed(answer->records()), streamed(*list));
  }
}

// As with record members, a repeated key replaces the earlier value, so an error for "a" must be
// dropped when a later "a" is a string.
TEST(StreamDecode, StringMapsMatchTheParsedDocument) {
  // Upload headers are a string map; its errors name the key.
  const char* cases[] = {
      R"({"url": "u", "headers": {"b": "2", "a": "1", "b": "3"}})",
      R"({"url": "u", "headers": {"a": "1", "b": 2}})",
      R"({"url": "u", "headers": {"a": 1, "b": 2, "a": "x"}})",  // the repeated key no longer fails
      R"({"headers": ["a"]})",
      R"({"headers": "a"})",
      R"({"headers": null})",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(outcome(decodeText<AssetUploadUrl>(text)), viaTree<AssetUploadUrl>(text));
  }
  // The keys arrive as b, a, so this also checks that direct writing puts them in the same order
  // as the tree does.
  Result<AssetUploadUrl> u = decodeText<AssetUploadUrl>(R"({"headers": {"b": "2", "a": "1"}})");
  ASSERT_TRUE(u.ok());
  EXPECT_EQ(streamed(*u), jsonIndented(encode(*u)));
}

// Only the top level is counted; what the entries hold, brackets in strings
// included, is skipped. Errors are those of parsing.
TEST(ListShape, CountsTopLevelEntriesAndFailsAsParsingDoes) {
  const std::string deep = std::string(1001, '[') + std::string(1001, ']');
  struct Case {
    std::string text;
    std::string shape;  // "list N", "other", or the error of parseJson
  } cases[] = {
      {"[]", "list 0"},
      {" [ ]\n", "list 0"},
      {R"([1, "]", [2, [3]], {"a": [4, 5]}, null, true, 1.5])", "list 7"},
      {R"({"items": [1, 2]})", "other"},
      {"42", "other"},
      {R"("[1]")", "other"},
      {"[1,", ""},
      {"[1] [2]", ""},
      {"", ""},
      {"[" + deep + "]", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    Result<ListShape> got = readListShape(c.text);
    if (c.shape.empty()) {
      Result<Json> parsed = parseJson(c.text);
      ASSERT_FALSE(parsed.ok());
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(got.error().message(), parsed.error().message());
      continue;
    }
    ASSERT_TRUE(got.ok()) << got.error().message();
    EXPECT_EQ(got->isList ? "list " + std::to_string(got->entries) : std::string("other"), c.shape);
  }
}

// The title mixes a tab, control characters, a line separator and a delete character, and the
// free-form id holds 2.0 and markup characters. Direct writing must escape and format them exactly
// as the tree route does. The raw string leaves the escapes for the JSON reader to resolve.
TEST(StreamEncode, WritesTheTextOfTheTree) {
  Result<Issue> issue = decodeText<Issue>(
      R"({"id": {"z": 1, "a": [2.0, "<&>"]}, "number": "1", "title": "tab\t\u0001 \u009b \u2028 \u007f",
          "user": {"login": "ann"}, "assignees": [], "labels": [{"name": "x"}], "created_at": "2024-03-05T22:07:09+08:00",
          "comments": 2, "private": ""})");
  ASSERT_TRUE(issue.ok()) << issue.error().message();
  EXPECT_EQ(streamed(*issue), jsonIndented(encode(*issue)));
  // A default record checks that members never set are treated alike on both routes.
  EXPECT_EQ(streamed(Issue{}), jsonIndented(encode(Issue{})));

  // A list that was never set and an empty one are different values: the first is written as null,
  // the second as [].
  List<Label> absent;
  EXPECT_EQ(streamed(absent), "null\n");
  List<Label> empty;
  // Without this mark the list would still count as absent and be written as null.
  empty.markPresent();
  EXPECT_EQ(streamed(empty), "[]\n");
  // The second element is an empty object, so a record with nothing set is also written inside a
  // list.
  Result<List<PullRequest>> prs = decodeListText<PullRequest>(R"([{"number": 1, "head": {"ref": "a"}}, {}])");
  ASSERT_TRUE(prs.ok()) << prs.error().message();
  EXPECT_EQ(streamed(*prs), jsonIndented(encode(*prs)));
}

}  // namespace
}  // namespace qv::api
