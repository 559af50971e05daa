/*
 * Runs the `release` subcommands (create, edit, list, view, delete, upload, download) through the
 * command runner against registered HTTP replies. It checks the output, exit codes and recorded
 * requests, and for transfers also the files on disk. Replies must be registered before the run
 * that uses them, and runs on one runner share its request list and its leftover replies. Several
 * tests therefore end with `pending()` equal to 0, which shows that no registered lookup or
 * transfer was skipped. The helpers build release objects, list directories and register the two
 * requests an upload needs.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "core/json_text.h"
#include "testkit/lib/cmd_runner.h"

namespace qv {
namespace {

using testkit::CmdRunner;
using testkit::TempDir;
using testkit::readFile;
using testkit::writeFile;

const std::string kReleaseBase = "/api/v5/repos/o/r";
const std::string kReleases = kReleaseBase + "/releases";

// Entries of `extra` replace defaults of the same name, so {"name", ""} yields a release without a
// title. The fixed id 40 is the one the delete test expects in the DELETE path.
Json releaseJson(const std::string& tag, Json extra = Json::object()) {
  Json j = {{"id", 40}, {"tag_name", tag}, {"name", "Release " + tag},
            {"html_url", "https://quarvel.com/o/r/releases/" + tag}};
  for (auto& [k, v] : extra.items()) j[k] = v;
  return j;
}

// Sorted because a directory iterator gives no fixed order. Hidden files and subdirectories are
// listed as well, so a temporary file left behind by a download in that directory makes a
// comparison fail.
std::vector<std::string> filesIn(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(ReleaseCreate, RefusesBeforeAnyRequest) {
  CmdRunner r;
  r.login();
  // The base repository is set so that the last run can show that `create` does not use it, unlike
  // `list` or `view`.
  r.setBaseRepo("o/r");
  auto draft = r.run({"release", "create", "v1.0.0", "-R", "o/r", "--draft"});
  EXPECT_EQ(draft.exitCode, 2);
  EXPECT_EQ(draft.err,
            "Error: --draft is not supported by Quarvel release create API; create the release without --draft or "
            "manage draft state in the web UI\n");
  // The conflict between the two flags is reported without a file named f having been created
  // here.
  auto both = r.run({"release", "create", "v1", "-R", "o/r", "-n", "a", "-F", "f"});
  EXPECT_EQ(both.err, "Error: cannot use both --notes and --notes-file\n");
  // No fallback to the working copy.
  auto noRepo = r.run({"release", "create", "v1"});
  EXPECT_EQ(noRepo.err, "Error: no repository specified. Use -R owner/repo\n");
  EXPECT_TRUE(r.http->requests().empty());
}

TEST(ReleaseCreate, SendsTheRequestAndChecksThePrereleaseMark) {
  CmdRunner r;
  r.login();
  // The notes file has eight bytes: the two-byte mark, then two bytes each for H, i and the
  // newline. Its explicit length is needed because the text contains zero bytes, at which a plain
  // C string would end.
  TempDir dir;
  // UTF-16 with a byte-order mark: "Hi\n"
  writeFile(dir.file("notes.txt"), std::string("\xFF\xFEH\0i\0\n\0", 8));
  r.http->respondJson("POST", kReleases, 201, releaseJson("v1"));
  auto res = r.run({"release", "create", "v1", "-R", "o/r", "-t", "One", "-F", dir.file("notes.txt"), "--target", "main"});
  ASSERT_EQ(res.exitCode, 0) << res.err;
  EXPECT_EQ(res.out, "✓ Created release v1\n  https://quarvel.com/o/r/releases/v1\n");
  // The notes arrive as UTF-8 with the newline kept. Comparing the whole object also shows that no
  // prerelease field is sent when the flag is absent.
  EXPECT_EQ(Json::parse(r.http->requests().back().body),
            Json({{"tag_name", "v1"}, {"name", "One"}, {"body", "Hi\n"}, {"target_commitish", "main"}}));

  // The service ignores the mark: the release stays, the command fails.
  r.http->respondJson("POST", kReleases, 201, releaseJson("v2"));
  // With --prerelease the command reads the release back by its tag after creating it, so this run
  // needs a second reply. The first run, without the flag, had none registered.
  r.http->respondJson("GET", kReleases + "/tags/v2", 200, releaseJson("v2", {{"prerelease", false}}));
  auto pre = r.run({"release", "create", "v2", "-R", "o/r", "--prerelease"});
  EXPECT_EQ(pre.exitCode, 1);
  EXPECT_EQ(pre.err, "Error: release v2 was created, but Quarvel API did not mark it as prerelease\n");
  // Index 0 is the POST of the first run, 1 the POST of this one and 2 the lookup by tag.
  Json sent = Json::parse(r.http->requests()[1].body);
  EXPECT_EQ(sent["release_status"], "pre");
  EXPECT_EQ(sent["prerelease"], true);

  r.http->respondJson("POST", kReleases, 201, releaseJson("v3"));
  r.http->respondJson("GET", kReleases + "/tags/v3", 200, releaseJson("v3", {{"prerelease", true}}));
  auto json = r.run({"release", "create", "v3", "-R", "o/r", "-p", "--json"});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  // The reply to the POST has no `prerelease` field, so this value cannot have been copied from
  // there.
  EXPECT_EQ(Json::parse(json.out)["prerelease"], true);
}

TEST(ReleaseEdit, WarnsChecksAndSendsUnchangedValuesBack) {
  CmdRunner r;
  r.login();
  r.setBaseRepo("o/r");
  // Flags that `edit` does not support give a warning and do not count as changes, so the command
  // still ends with a usage error. `create` treats --draft differently and refuses it outright.
  auto nothing = r.run({"release", "edit", "v1", "--draft", "true", "-T", "x"});
  EXPECT_EQ(nothing.exitCode, 2);
  EXPECT_EQ(nothing.err,
            "⚠ warning: --draft is not supported by Quarvel release edit API, ignoring\n"
            "⚠ warning: --target is not supported by Quarvel release edit API, ignoring\n"
            "Error: no changes specified. Use --title, --notes, --notes-file, or --prerelease to specify what to edit\n");

  r.http->respondJson("GET", kReleases + "/tags/v1", 200, releaseJson("v1", {{"body", "old notes"}}));
  // The value is case-sensitive: "TRUE" is refused, while "no" is accepted further down.
  auto bad = r.run({"release", "edit", "v1", "--prerelease", "TRUE"});
  EXPECT_EQ(bad.exitCode, 2);
  EXPECT_EQ(bad.err, "Error: invalid prerelease value: TRUE\n");

  r.http->respondJson("GET", kReleases + "/tags/v1", 200, releaseJson("v1", {{"body", "old notes"}}));
  // The reply has an empty name and an empty address, so the success message falls back to the tag
  // and prints no address line.
  r.http->respondJson("PATCH", kReleases + "/v1", 200, releaseJson("v1", {{"name", ""}, {"html_url", ""}}));
  auto ok = r.run({"release", "edit", "v1", "--title", "T", "--prerelease", "no"});
  ASSERT_EQ(ok.exitCode, 0) << ok.err;
  EXPECT_EQ(ok.out, "✓ Updated release v1\n");
  // The raw text is compared, so the order of the keys counts too. The body was not edited but is
  // sent back as the lookup returned it, and "no" turns into the status "latest".
  EXPECT_EQ(r.http->requests().back().body, R"({"name":"T","body":"old notes","release_status":"latest"})");

  r.http->respond("GET", kReleases + "/tags/v9", 404, R"({"message":"Not Found"})");
  auto missing = r.run({"release", "edit", "v9", "-n", "x"});
  EXPECT_EQ(missing.exitCode, 3);
  // The command's own message comes first and the status and text of the service follow it.
  EXPECT_EQ(missing.err, "Error: release v9 not found in o/r: HTTP 404: Not Found\n");
}

TEST(ReleaseList, TagsNotesAndLimits) {
  CmdRunner r;
  r.login();
  r.setBaseRepo("o/r");
  // 58 letters, two bytes for é and one for b make 61 bytes, one more than the 60 that v3 below
  // shows in full. The cut leaves 57 letters plus three dots, 60 in all.
  std::string longLine(58, 'a');
  longLine += "éb";  // 61 bytes; the cut at 57 keeps whole characters
  // 30 is the page size when no limit is given; -L 5 further down changes it to 5.
  r.http->respondJson("GET", kReleases + "?per_page=30", 200,
                      Json::array({releaseJson("v4", {{"draft", true}, {"body", "\nhidden"}}),
                                   releaseJson("v3", {{"prerelease", true}, {"body", std::string(60, 'c')}}),
                                   releaseJson("v2", {{"name", ""}, {"body", longLine + "\nmore"}}),
                                   releaseJson("v1")}));
  auto res = r.run({"release", "list"});
  ASSERT_EQ(res.exitCode, 0) << res.err;
  // The first release that is neither draft nor prerelease is tagged "latest", here v2, and the
  // next one only "published". Just the first line of the notes is shown: for v4 that line is
  // empty, so "hidden" does not appear. v2 has no name and is listed by its tag.
  EXPECT_EQ(res.out,
            "\nRelease v4 (draft)\n  https://quarvel.com/o/r/releases/v4\n\n"
            "Release v3 (pre-release)\n  " + std::string(60, 'c') + "\n  https://quarvel.com/o/r/releases/v3\n\n"
            "v2 (latest)\n  " + std::string(57, 'a') + "...\n  https://quarvel.com/o/r/releases/v2\n\n"
            "Release v1 (published)\n  https://quarvel.com/o/r/releases/v1\n\n");

  auto zero = r.run({"release", "list", "-L", "0"});
  EXPECT_EQ(zero.exitCode, 2);
  EXPECT_EQ(zero.err, "Error: --limit must be greater than 0\n");
  r.http->respondJson("GET", kReleases + "?per_page=5", 200, Json::array());
  // An empty list is [] in JSON, while the text form prints a sentence with the repository.
  EXPECT_EQ(r.run({"release", "list", "-L", "5", "--json"}).out, "[]\n");
  r.http->respondJson("GET", kReleases + "?per_page=30", 200, Json::array());
  EXPECT_EQ(r.run({"release", "list"}).out, "No releases found in o/r\n");
}

TEST(ReleaseView, DetailsAssetsAndWeb) {
  CmdRunner r;
  r.login();
  r.setBaseRepo("o/r");
  // The two times have different offsets and both are printed with their own clock time and no
  // conversion. A size of 0 is shown as unknown, and a missing download count as 0.
  Json rel = releaseJson("v1", {{"body", "Notes"},
                                {"created_at", "2024-03-05T14:07:09+08:00"},
                                {"published_at", "2024-03-06T01:02:03Z"},
                                {"assets", Json::array({{{"name", "app.zip"}, {"size", 2048}, {"download_count", 3}},
                                                        {{"name", "empty.txt"}, {"size", 0}}})}});
  r.http->respondJson("GET", kReleases + "/tags/v1", 200, rel);
  auto res = r.run({"release", "view", "v1"});
  ASSERT_EQ(res.exitCode, 0) << res.err;
  EXPECT_EQ(res.out,
            "\nRelease v1\n  Tag: v1\n  Status: published\n  Published: 2024-03-06 01:02:03\n"
            "  Created: 2024-03-05 14:07:09\n  URL: https://quarvel.com/o/r/releases/v1\n\nNotes\n\n"
            "Assets:\n  app.zip (2048 bytes, 3 downloads)\n  empty.txt (unknown size, 0 downloads)\n\n");
  r.http->respondJson("GET", kReleases + "/tags/v1", 200, rel);
  // --web takes precedence over --json: the output is the browser message and no JSON.
  auto web = r.run({"release", "view", "v1", "--web", "--json"});
  EXPECT_EQ(web.out, "Opening https://quarvel.com/o/r/releases/v1 in your browser.\n");
  EXPECT_EQ(r.opened.size(), 1u);
}

TEST(ReleaseDelete, DryRunConfirmationAndMissingId) {
  CmdRunner r;  // not signed in: a dry run needs no token
  auto dry = r.run({"release", "delete", "v1", "-R", "o/r", "--dry-run"});
  ASSERT_EQ(dry.exitCode, 0) << dry.err;
  EXPECT_EQ(dry.out, "Dry run: would delete release v1 from o/r\n");
  // No base repository is set in this test, and even a dry run insists on -R.
  EXPECT_EQ(r.run({"release", "delete", "v1", "--dry-run"}).err, "Error: no repository specified. Use -R owner/repo\n");

  r.login();
  r.http->respond("GET", kReleases + "/tags/v9", 404, R"({"message":"Not Found"})");
  EXPECT_EQ(r.run({"release", "delete", "v9", "-R", "o/r"}).exitCode, 3);
  // The release is looked up before confirmation is asked for, so this reply is used up although
  // the command then refuses to go on.
  r.http->respondJson("GET", kReleases + "/tags/v1", 200, releaseJson("v1"));
  auto pipe = r.run({"release", "delete", "v1", "-R", "o/r"});
  EXPECT_EQ(pipe.exitCode, 2);
  EXPECT_EQ(pipe.err, "Error: confirmation required in non-interactive mode; rerun with --yes\n");

  // The prompt shows the name "Release v1" but expects the tag, so typing the name has to fail.
  r.answerPrompt("Release v1\n");
  r.http->respondJson("GET", kReleases + "/tags/v1", 200, releaseJson("v1"));
  auto wrong = r.run({"release", "delete", "v1", "-R", "o/r"});
  EXPECT_EQ(wrong.err, "! This will delete release Release v1\nType the tag name to confirm: "
                       "Error: confirmation did not match expected value\n");

  r.answerPrompt("v1\n");
  // A confirmed deletion looks the release up twice, before the prompt and again before the
  // DELETE, hence two equal replies. The rejected answer above needed only one.
  r.http->respondJson("GET", kReleases + "/tags/v1", 200, releaseJson("v1"));
  r.http->respondJson("GET", kReleases + "/tags/v1", 200, releaseJson("v1"));
  // The DELETE addresses the release by its id 40 and not by its tag.
  r.http->respond("DELETE", kReleases + "/40", 204);
  auto typed = r.run({"release", "delete", "v1", "-R", "o/r"});
  ASSERT_EQ(typed.exitCode, 0) << typed.err;
  EXPECT_EQ(typed.out, "✓ Deleted release v1\n");

  // Without an id there is no path to delete, so no DELETE reply is registered. --yes skips the
  // prompt but not the second lookup.
  Json noId = releaseJson("v2");
  noId.erase("id");
  r.http->respondJson("GET", kReleases + "/tags/v2", 200, noId);
  r.http->respondJson("GET", kReleases + "/tags/v2", 200, noId);
  auto hint = r.run({"release", "delete", "v2", "-R", "o/r", "--yes"});
  EXPECT_EQ(hint.exitCode, 1);
  EXPECT_EQ(hint.err,
            "Error: failed to delete release: release id was not returned by Quarvel API; Quarvel currently omits "
            "release IDs in release lookup responses\n");
  // Confirms that the double lookups and the lookups before a refusal really took place.
  EXPECT_EQ(r.http->pending(), 0u);
}

const std::string kUploadUrl = "https://uploads.quarvel.com/put/";

// An upload takes two requests: the API is asked for an address and headers, then the file goes to
// that address with PUT. `n` keeps the PUT paths of several uploads apart. The name is put into
// the query unescaped, so it should contain only characters that need no escaping.
void expectUpload(CmdRunner& r, const std::string& tag, const std::string& name, int n) {
  r.http->respondJson("GET", kReleases + "/" + tag + "/upload_url?file_name=" + name, 200,
                      {{"url", kUploadUrl + std::to_string(n)}, {"headers", {{"X-Key", "k"}}}});
  r.http->respond("PUT", "/put/" + std::to_string(n), 201);
}

TEST(ReleaseUpload, SendsEachFileWithItsTypeAndStopsAtTheFirstFailure) {
  CmdRunner r;
  r.login();
  TempDir dir;
  writeFile(dir.file("CHANGELOG.MD"), "# Changes\n");
  // Eight bytes of PNG signature and two zero bytes; the explicit length keeps the zeros. The name
  // has no extension, so the type can only be found from the content.
  writeFile(dir.file("logo"), std::string("\x89PNG\r\n\x1a\n\0\0", 10));
  writeFile(dir.file("empty.bin"), "");
  expectUpload(r, "v1", "CHANGELOG.MD", 1);
  expectUpload(r, "v1", "logo", 2);
  expectUpload(r, "v1", "empty.bin", 3);
  auto res = r.run({"release", "upload", "v1", dir.file("CHANGELOG.MD"), dir.file("logo"), dir.file("empty.bin"),
                    "-R", "o/r"});
  ASSERT_EQ(res.exitCode, 0) << res.err;
  EXPECT_EQ(res.out, "✓ Uploaded CHANGELOG.MD (10 B)\n✓ Uploaded logo (10 B)\n✓ Uploaded empty.bin (0 B)\n");
  EXPECT_EQ(res.err, "");  // standard error is no terminal: no progress
  const auto& reqs = r.http->requests();
  // Three files with two requests each, lookup and PUT in turn, so the PUT requests sit at the odd
  // positions 1, 3 and 5.
  ASSERT_EQ(reqs.size(), 6u);
  EXPECT_EQ(reqs[1].body, "# Changes\n");
  // The extension is matched without regard to case: .MD gives the plain type, without the charset
  // that sniffed text carries.
  EXPECT_EQ(reqs[1].headers.get("Content-Type"), "text/plain");
  EXPECT_EQ(reqs[3].headers.get("Content-Type"), "image/png");
  // Nothing in it is binary: sniffed as text.
  EXPECT_EQ(reqs[5].headers.get("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_EQ(reqs[5].headers.get("X-Key"), "k");

  // Only the first file gets replies. The missing second one ends the run, so empty.bin is never
  // asked about, and `pending()` below shows that the first upload was completed.
  expectUpload(r, "v1", "logo", 4);
  auto partial = r.run({"release", "upload", "v1", dir.file("logo"), dir.file("missing"), dir.file("empty.bin"),
                        "-R", "o/r", "--json"});
  EXPECT_EQ(partial.exitCode, 1);
  // With --json nothing is printed after a failure, not even an entry for the file that was
  // already uploaded.
  EXPECT_EQ(partial.out, "");
  EXPECT_EQ(partial.err, "Error: failed to open file: open " + dir.file("missing") + ": No such file or directory\n");
  EXPECT_EQ(r.http->pending(), 0u);
}

TEST(ReleaseUpload, UsageJsonAndProgress) {
  CmdRunner r;
  r.login();
  auto one = r.run({"release", "upload", "v1"});
  EXPECT_EQ(one.exitCode, 2);
  EXPECT_EQ(one.err, "Error: requires at least 2 arg(s), only received 1\n");
  // The flag is refused before the file is looked at; otherwise the error would be about the path.
  auto label = r.run({"release", "upload", "v1", "/nonexistent", "-R", "o/r", "--label", "x"});
  EXPECT_EQ(label.err, "Error: --label is not supported by the current Quarvel release upload API\n");

  TempDir dir;
  writeFile(dir.file("a.tar.gz"), "abc");
  expectUpload(r, "v1", "a.tar.gz", 1);
  auto json = r.run({"release", "upload", "v1", dir.file("a.tar.gz"), "-R", "o/r", "--json"});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  EXPECT_EQ(Json::parse(json.out), Json::array({{{"name", "a.tar.gz"}, {"path", dir.file("a.tar.gz")}, {"size", 3},
                                                 {"content_type", "application/gzip"}}}));

  // Progress depends on standard error being a terminal, so it is switched on only now, after the
  // run that expects plain output.
  r.io->setStderrTTY(true);
  expectUpload(r, "v1", "a.tar.gz", 2);
  auto shown = r.run({"release", "upload", "v1", dir.file("a.tar.gz"), "-R", "o/r"});
  ASSERT_EQ(shown.exitCode, 0) << shown.err;
  EXPECT_EQ(shown.err.rfind("\ra.tar.gz  3 B / 3 B  100%", 0), 0u) << shown.err;
  // A carriage return and the erase-line sequence come last, so the finished progress line is
  // wiped from the screen.
  EXPECT_TRUE(shown.err.ends_with("\r\x1b[K")) << shown.err;
  // --json keeps standard error quiet even on a terminal.
  expectUpload(r, "v1", "a.tar.gz", 3);
  EXPECT_EQ(r.run({"release", "upload", "v1", dir.file("a.tar.gz"), "-R", "o/r", "--json"}).err, "");
}

TEST(ReleaseUpload, OnlyRegularFilesAreSent) {
  TempDir dir;
  // Opening a FIFO for reading normally waits for a writer, and there is none here. A command that
  // did a plain blocking open before checking the file type would hang this test.
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir(dir.file("dir").c_str(), 0755), 0);
  writeFile(dir.file("good.txt"), "good");
  // /proc files have no size of their own: what they announce is not what they hold.
  for (const std::string& path : {dir.file("fifo"), dir.file("dir"), std::string("/dev/null"), std::string("-"),
                                  std::string("/proc/self/status")}) {
    CmdRunner r;
    r.login();
    expectUpload(r, "v1", "good.txt", 1);
    // The good file comes first and is uploaded before the bad path is reported, so file types are
    // checked one file at a time and not up front. "-" is treated as a path and does not stand for
    // standard input.
    auto res = r.run({"release", "upload", "v1", dir.file("good.txt"), path, "-R", "o/r"});
    EXPECT_EQ(res.exitCode, 1) << path;
    EXPECT_EQ(res.err, "Error: " + path + " is not a regular file\n");
    EXPECT_EQ(res.out, "✓ Uploaded good.txt (4 B)\n");
    EXPECT_EQ(r.http->requests().size(), 2u) << path;  // the first file only
  }
}

TEST(ReleaseUpload, TheServiceCannotSetTheFramingOfTheBody) {
  CmdRunner r;
  r.login();
  TempDir dir;
  writeFile(dir.file("app.bin"), "12345");
  // The headers are written in mixed case, so they must be recognised without regard to case. A
  // length of 1 for a body of five bytes would cut the upload short if it were passed on.
  r.http->respondJson("GET", kReleases + "/v1/upload_url?file_name=app.bin", 200,
                      {{"url", kUploadUrl + "1"},
                       {"headers", {{"content-length", "1"}, {"TRANSFER-ENCODING", "chunked"}, {"Host", "elsewhere.test"},
                                    {"connection", "upgrade"}, {"X-Key", "k"}}}});
  r.http->respond("PUT", "/put/1", 201);
  auto res = r.run({"release", "upload", "v1", dir.file("app.bin"), "-R", "o/r"});
  ASSERT_EQ(res.exitCode, 0) << res.err;
  const auto& put = r.http->requests().back();
  EXPECT_EQ(put.body, "12345");
  EXPECT_EQ(put.headers.get("X-Key"), "k");
  // The four headers are dropped silently and the upload goes on, while the harmless X-Key is
  // still forwarded.
  for (const char* name : {"Content-Length", "Transfer-Encoding", "Host", "Connection"})
    EXPECT_FALSE(put.headers.get(name).has_value()) << name;

  // A name that is no header name cannot slip past that.
  r.http->respondJson("GET", kReleases + "/v1/upload_url?file_name=app.bin", 200,
                      {{"url", kUploadUrl + "2"}, {"headers", {{"Content-Length ", "1"}}}});
  // The trailing blank makes the name differ from Content-Length, so a comparison with the blocked
  // names would miss it. Such a name therefore stops the upload instead of being skipped.
  auto bad = r.run({"release", "upload", "v1", dir.file("app.bin"), "-R", "o/r"});
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_EQ(bad.err, "Error: failed to upload app.bin: failed to create upload request: the service sent an invalid "
                     "upload header\n");
  // The last request is still the lookup of the address, so no PUT was sent.
  EXPECT_EQ(r.http->requests().back().method, "GET");
}

TEST(ReleaseDownload, SelectsAssetsAndSendsTheTokenOnlyToTheApiHost) {
  CmdRunner r;
  r.login();
  r.setBaseRepo("o/r");
  TempDir dir;
  // Neither a nor a/b exists yet; the command has to create both levels.
  std::string out = dir.file("a/b");
  // Only the address makes a source archive: an uploaded asset with an
  // archive's name is an ordinary asset.
  Json rel = releaseJson("v1", {{"assets", Json::array({
      {{"name", "app-linux.tar.gz"}, {"size", 5}},
      {{"name", "server-v2.tar.gz"}, {"browser_download_url", "https://quarvel.com/o/r/releases/download/v1/server-v2.tar.gz"}},
      {{"name", "v1.zip"}, {"browser_download_url", "https://quarvel.com/o/r/archive/refs/heads/v1.zip"}},
  })}});
  const std::string attach = kReleases + "/v1/attach_files/";
  // Without a tag argument the latest release is used, and the download paths then take the tag v1
  // from this reply.
  r.http->respondJson("GET", kReleases + "/latest", 200, rel);
  r.http->respond("GET", attach + "app-linux.tar.gz/download", 200, "linux");
  r.http->respond("GET", attach + "server-v2.tar.gz/download", 200, "srv");
  auto res = r.run({"release", "download", "-o", out});
  ASSERT_EQ(res.exitCode, 0) << res.err;
  // Without --all the source archive v1.zip is passed over without a message. The size printed is
  // that of the received body: server-v2.tar.gz announces none and is reported with 3 B.
  EXPECT_EQ(res.out, "⬇ Downloading app-linux.tar.gz...\n✓ Downloaded app-linux.tar.gz (5 B)\n"
                     "⬇ Downloading server-v2.tar.gz...\n✓ Downloaded server-v2.tar.gz (3 B)\n");
  EXPECT_EQ(readFile(out + "/app-linux.tar.gz"), "linux");
  EXPECT_EQ(readFile(out + "/server-v2.tar.gz"), "srv");
  EXPECT_EQ(r.http->requests().back().authorization, "Bearer tok-123");
  struct stat st {};
  ASSERT_EQ(::stat(out.c_str(), &st), 0);

  // --all brings the archive, from the web host without the token.
  r.http->respondJson("GET", kReleases + "/tags/v1", 200, rel);
  r.http->respond("GET", "/o/r/archive/refs/heads/v1.zip", 200, "zip");
  // The name limits the run to v1.zip. The other two files already exist in this directory and
  // --clobber is not given, so selecting them as well would fail.
  auto all = r.run({"release", "download", "v1", "v1.zip", "-o", out, "--all"});
  ASSERT_EQ(all.exitCode, 0) << all.err;
  EXPECT_EQ(r.http->requests().back().url, "https://quarvel.com/o/r/archive/refs/heads/v1.zip");
  // The token goes with requests to the API, as checked above, and must not go to the web address
  // an asset names.
  EXPECT_FALSE(r.http->requests().back().authorization.has_value());
  EXPECT_EQ(filesIn(out), (std::vector<std::string>{"app-linux.tar.gz", "server-v2.tar.gz", "v1.zip"}));

  // A named archive is still left out without --all.
  r.http->respondJson("GET", kReleases + "/tags/v1", 200, rel);
  auto none = r.run({"release", "download", "v1", "v1.zip"});
  // Leaving out a named archive is not the same as not finding it: the message says there is
  // nothing to download, whereas an unknown name is an error in the next test.
  EXPECT_EQ(none.out, "No assets to download\n");

  r.http->respond("GET", "/api/v5/repos/x/y/releases/latest", 404, R"({"message":"Not Found"})");
  auto noRel = r.run({"release", "download", "-R", "x/y"});
  EXPECT_EQ(noRel.exitCode, 3);
  EXPECT_EQ(noRel.err, "Error: no releases found in x/y: HTTP 404: Not Found\n");
  EXPECT_EQ(r.http->pending(), 0u);
}

TEST(ReleaseDownload, ANamedAssetThatIsNotThereFailsBeforeAnythingIsMade) {
  CmdRunner r;
  r.login();
  r.setBaseRepo("o/r");
  TempDir dir;
  const std::string out = dir.file("new");
  r.http->respondJson("GET", kReleases + "/tags/v1", 200,
                      releaseJson("v1", {{"assets", Json::array({{{"name", "app.zip"}, {"size", 3}}})}}));
  // app.zip does exist and comes first, but all names are resolved before any transfer, so it is
  // not fetched either and the output directory is not created.
  auto res = r.run({"release", "download", "v1", "app.zip", "missing.zip", "-o", out});
  EXPECT_EQ(res.exitCode, 1);
  EXPECT_EQ(res.err, "Error: asset missing.zip not found in release v1\n");
  EXPECT_EQ(res.out, "");
  EXPECT_FALSE(std::filesystem::exists(out));
  EXPECT_EQ(r.http->requests().size(), 1u);
}

TEST(ReleaseDownload, FailuresNeverLeaveAPartOrTouchTheOldFile) {
  CmdRunner r;
  r.login();
  r.setBaseRepo("o/r");
  TempDir dir;
  const std::string target = dir.file("app.bin");
  writeFile(target, "previous good file");
  Json rel = releaseJson("v1", {{"assets", Json::array({{{"name", "app.bin"}, {"size", 100}}})}});
  const std::string download = kReleases + "/v1/attach_files/app.bin/download";

  r.http->respondJson("GET", kReleases + "/tags/v1", 200, rel);
  // The reply delivers part of the body and then breaks off with the given error. The old file
  // must survive this even though --clobber allows replacing it.
  r.http->cutAfter("GET", download, "half of the new", "connection reset by peer");
  auto cut = r.run({"release", "download", "v1", "-o", dir.path(), "--clobber"});
  EXPECT_EQ(cut.exitCode, 1);
  EXPECT_EQ(cut.err, "Error: download failed: connection reset by peer\n");
  EXPECT_EQ(readFile(target), "previous good file");
  // Only the old file is in the directory, so the part already received was not left under another
  // name.
  EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"app.bin"});

  r.http->respondJson("GET", kReleases + "/tags/v1", 200, rel);
  r.http->respond("GET", download, 404, "gone");
  auto missing = r.run({"release", "download", "v1", "-o", dir.path(), "--clobber"});
  // The message is built from the status; the body "gone" neither appears in it nor gets saved.
  EXPECT_EQ(missing.err, "Error: download failed: 404 Not Found\n");
  EXPECT_EQ(readFile(target), "previous good file");
  EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"app.bin"});

  // Switched on only for the last run, because progress output would break the exact error
  // comparisons above.
  r.io->setStderrTTY(true);
  // The announced size changes from 100 to 3 to fit the body "new"; a different length would be
  // discarded as a failed download.
  r.http->respondJson("GET", kReleases + "/tags/v1", 200,
                      releaseJson("v1", {{"assets", Json::array({{{"name", "app.bin"}, {"size", 3}}})}}));
  r.http->respond("GET", download, 200, "new");
  auto good = r.run({"release", "download", "v1", "-o", dir.path(), "--clobber"});
  ASSERT_EQ(good.exitCode, 0) << good.err;
  EXPECT_EQ(readFile(target), "new");
  EXPECT_EQ(good.err.rfind("\rapp.bin  3 B / 3 B  100%", 0), 0u) << good.err;
  EXPECT_TRUE(good.err.ends_with("\r\x1b[K"));
  EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"app.bin"});
}

TEST(ReleaseDownload, ABodyOfAnotherLengthThanAnnouncedIsDiscarded) {
  struct Case {
    std::string body;
    std::string error;
  };
  // The asset announces 12 bytes and the bodies have 0, 9 and 13, so an empty, a short and a long
  // body are covered.
  const Case cases[] = {
      {"", "download failed: downloaded 0 bytes, expected 12"},
      {"too short", "download failed: downloaded 9 bytes, expected 12"},
      // Refused at the chunk that goes beyond: nothing of it is written.
      {"thirteen byte", "download failed: downloaded 13 bytes, expected 12"},
  };
  for (const Case& c : cases) {
    CmdRunner r;
    r.login();
    r.setBaseRepo("o/r");
    TempDir dir;
    // An older file together with --clobber shows that a body of the wrong length replaces
    // nothing.
    writeFile(dir.file("app.bin"), "old");
    r.http->respondJson("GET", kReleases + "/tags/v1", 200,
                        releaseJson("v1", {{"assets", Json::array({{{"name", "app.bin"}, {"size", 12}}})}}));
    r.http->respond("GET", kReleases + "/v1/attach_files/app.bin/download", 200, c.body);
    auto res = r.run({"release", "download", "v1", "-o", dir.path(), "--clobber"});
    EXPECT_EQ(res.exitCode, 1) << c.body;
    EXPECT_EQ(res.err, "Error: " + c.error + "\n");
    EXPECT_EQ(readFile(dir.file("app.bin")), "old");
    EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"app.bin"});
  }

  // An unknown size (0) takes the body as it comes.
  CmdRunner r;
  r.login();
  r.setBaseRepo("o/r");
  TempDir dir;
  r.http->respondJson("GET", kReleases + "/tags/v1", 200,
                      releaseJson("v1", {{"assets", Json::array({{{"name", "app.bin"}, {"size", 0}}})}}));
  // Ten bytes arrive for an announced size of 0, and that is no mismatch.
  r.http->respond("GET", kReleases + "/v1/attach_files/app.bin/download", 200, "any length");
  auto res = r.run({"release", "download", "v1", "-o", dir.path()});
  ASSERT_EQ(res.exitCode, 0) << res.err;
  EXPECT_EQ(readFile(dir.file("app.bin")), "any length");
}

TEST(ReleaseDownload, ExistingFilesStayUnlessClobberIsGiven) {
  // What is already there: a file, a link to nowhere, a directory.
  const std::vector<std::function<void(const std::string&)>> existing = {
      [](const std::string& p) { writeFile(p, "mine"); },
      [](const std::string& p) { ASSERT_EQ(::symlink("nowhere", p.c_str()), 0); },
      [](const std::string& p) { ASSERT_EQ(::mkdir(p.c_str(), 0755), 0); },
  };
  // The ASSERT inside a lambda returns only from that lambda, so a failed setup is recorded but
  // does not end this loop.
  for (size_t i = 0; i < existing.size(); ++i) {
    CmdRunner r;
    r.login();
    r.setBaseRepo("o/r");
    TempDir dir;
    // The obstacle is the second asset: a check made file by file would already have written
    // a.bin. The link to nowhere counts as existing too, which a test that follows links would
    // miss.
    existing[i](dir.file("b.bin"));
    r.http->respondJson("GET", kReleases + "/tags/v1", 200,
                        releaseJson("v1", {{"assets", Json::array({{{"name", "a.bin"}, {"size", 1}},
                                                                   {{"name", "b.bin"}, {"size", 1}}})}}));
    // Every target is checked before the first byte: a.bin is not fetched either.
    auto res = r.run({"release", "download", "v1", "-o", dir.path()});
    EXPECT_EQ(res.exitCode, 1) << i;
    EXPECT_EQ(res.err, "Error: " + dir.file("b.bin") + " already exists (use --clobber to replace it)\n");
    EXPECT_EQ(res.out, "");
    EXPECT_EQ(r.http->requests().size(), 1u) << i;
    EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"b.bin"}) << i;
  }

  CmdRunner r;
  r.login();
  r.setBaseRepo("o/r");
  TempDir dir;
  writeFile(dir.file("b.bin"), "mine");
  r.http->respondJson("GET", kReleases + "/tags/v1", 200,
                      releaseJson("v1", {{"assets", Json::array({{{"name", "a.bin"}, {"size", 1}},
                                                                 {{"name", "b.bin"}, {"size", 1}}})}}));
  r.http->respond("GET", kReleases + "/v1/attach_files/a.bin/download", 200, "A");
  r.http->respond("GET", kReleases + "/v1/attach_files/b.bin/download", 200, "B");
  // With --clobber the existing b.bin is replaced, and a.bin, which is not there yet, is simply
  // written.
  auto res = r.run({"release", "download", "v1", "-o", dir.path(), "--clobber"});
  ASSERT_EQ(res.exitCode, 0) << res.err;
  EXPECT_EQ(readFile(dir.file("a.bin")), "A");
  EXPECT_EQ(readFile(dir.file("b.bin")), "B");
}

TEST(ReleaseDownload, HostileAssetNamesAreRefused) {
  struct Case {
    std::string name;
    std::string reason;
  };
  // "/etc/passwd" also contains separators but must be reported as an absolute path, so that check
  // comes first. C2 A0 is a no-break space in UTF-8 and C2 9B a control character. The literal
  // with C2 9B is split because the digit 2 after it would otherwise be read as part of the hex
  // escape. The explicit length 12 keeps the zero byte and the text after it.
  const Case cases[] = {
      {"../evil", "asset name cannot contain path separators"},
      {"a\\b", "asset name cannot contain path separators"},
      {"/etc/passwd", "asset name cannot be an absolute path"},
      {"..", "invalid asset name"},
      // Refused as they are, never trimmed or cut into another name.
      {" ", "asset name cannot begin or end with a blank"},
      {" app.bin", "asset name cannot begin or end with a blank"},
      {"app.bin\xC2\xA0", "asset name cannot begin or end with a blank"},
      {std::string("app.bin\0.txt", 12), "asset name cannot contain control characters"},
      {"app\tbin", "asset name cannot contain control characters"},
      {"app.bin\n", "asset name cannot contain control characters"},
      {"a\x1b[2Jb", "asset name cannot contain control characters"},
      {"a\xC2\x9B" "2Jb", "asset name cannot contain control characters"},
  };
  for (const Case& c : cases) {
    CmdRunner r;
    r.login();
    r.setBaseRepo("o/r");
    TempDir dir;
    // A valid asset stands before the bad one, so the empty directory shows that one bad name
    // stops the whole download.
    r.http->respondJson("GET", kReleases + "/tags/v1", 200,
                        releaseJson("v1", {{"assets", Json::array({{{"name", "fine.bin"}}, {{"name", c.name}}})}}));
    auto res = r.run({"release", "download", "v1", "-o", dir.path()});
    EXPECT_EQ(res.exitCode, 1) << c.reason;
    // Only the start and the end of the message are compared; how the refused name is written
    // between the quotes is left open.
    EXPECT_TRUE(res.err.starts_with("Error: invalid asset name '")) << res.err;
    EXPECT_TRUE(res.err.ends_with("': " + c.reason + "\n")) << res.err;
    // Names are checked before any asset is fetched.
    EXPECT_TRUE(filesIn(dir.path()).empty()) << c.reason;
    EXPECT_EQ(r.http->requests().size(), 1u);
  }
}

}  // namespace
}  // namespace qv
