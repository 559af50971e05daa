// Commits and releases told with the built qv against the local test
// service: commits and their diffs come from the real git, release assets
// travel through the service's upload addresses and back from disk.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "core/json_text.h"
#include "e2e/harness.h"
#include "testkit/testkit.h"

namespace qv::e2e {
namespace {

// Follows commits and releases through qv: viewing and commenting on a commit, then creating a
// release, uploading assets and downloading them again. The fixture offers a repository with one
// known commit on main and a temporary directory for files going both ways. The download tests
// script faults on the service for one address and then look at the target directory: an old file
// has to survive a failed run, and no partial file may remain. The last test compares peak memory
// between a tiny asset and a large one.
constexpr const char* kReleaseToken = "qvt_rita_90f1d2";

// Reads in binary mode, so zero bytes and line ends come back unchanged. A file that cannot be
// opened gives an empty string, which fails a comparison with any real content.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Sorted because directory iteration has no fixed order; by byte value capitals come first, so
// NOTES.MD precedes kiln-linux.tar.gz. A leftover partial file would appear as an extra name, and
// a directory that does not exist throws.
std::vector<std::string> listDir(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

class ReleaseStoryTest : public ::testing::Test {
 protected:
  // The commit message has a subject and a body, and null in place of content deletes the file, so
  // one commit covers both an added and a removed path.
  ReleaseStoryTest() {
    s.service().addUser("rita", kReleaseToken, "Rita");
    EXPECT_TRUE(s.service().seed(Json::parse(R"({
      "repos": [{"owner": "rita", "name": "kiln", "git": true}],
      "branches": [{"repo": "rita/kiln", "name": "main", "commits": [
        {"message": "Fire the kiln\n\nHotter than before.", "files": {"kiln.txt": "cold\nhot\n", "README.md": null}}]}]})")));
    RunResult r = s.run({"auth", "login", "--with-token"}, std::string(kReleaseToken) + "\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    s.service().clearRequests();
  }

  QvSession s;
  testkit::TempDir files;
};

TEST_F(ReleaseStoryTest, CommitViewDiffPatchAndComments) {
  const std::string sha = s.service().branchSha("rita/kiln", "main");
  // Later checks expect the full hash of 40 characters, not a short form.
  ASSERT_EQ(sha.size(), 40u);
  RunResult view = s.ok({"commit", "view", sha, "-R", "rita/kiln", "--show-diff"});
  // Stops at the date label, since the time itself differs from run to run.
  EXPECT_NE(view.out.find("Commit: " + sha + "\nAuthor: Quarvel Test <test@quarvel.test>\nDate: "), std::string::npos)
      << view.out;
  // Each message line is indented by four spaces, even the empty one. The figures follow from the
  // seed: two lines added in kiln.txt and one lost with README.md.
  EXPECT_NE(view.out.find("\n    Fire the kiln\n    \n    Hotter than before.\n\n  https://quarvel.com/rita/kiln/commit/" +
                          sha + "\n\n  2 files changed, 2 insertions(+), 1 deletions(-)\n\n--- Files ---\n\n"),
            std::string::npos)
      << view.out;
  EXPECT_NE(view.out.find("deleted\tREADME.md\n"), std::string::npos) << view.out;
  // A branch name is accepted in place of a hash and resolves to the same commit.
  EXPECT_EQ(s.json({"commit", "view", "main", "-R", "rita/kiln", "--json"})["sha"], sha);
  EXPECT_EQ(s.run({"commit", "view", "0000000", "-R", "rita/kiln"}).exitCode, 3);

  RunResult diff = s.ok({"commit", "diff", sha, "-R", "rita/kiln"});
  EXPECT_NE(diff.out.find("diff --git a/kiln.txt b/kiln.txt\n"), std::string::npos) << diff.out;
  EXPECT_NE(diff.out.find("\n+hot\n"), std::string::npos) << diff.out;
  RunResult patch = s.ok({"commit", "patch", sha, "-R", "rita/kiln"});
  // The patch is in git's mail format, which opens with From and the hash.
  EXPECT_TRUE(patch.out.starts_with("From " + sha + " ")) << patch.out;
  EXPECT_NE(patch.out.find("Subject: [PATCH] Fire the kiln"), std::string::npos);

  RunResult created = s.ok({"commit", "comments", "create", sha, "-R", "rita/kiln", "--body", "Nice and hot"});
  // Takes what follows the hash sign, for example 7 and a line end from a line closing with #7,
  // and then removes the line end.
  std::string id = created.out.substr(created.out.find('#') + 1);
  id.pop_back();
  EXPECT_EQ(created.out, "✓ Created comment #" + id + "\n");
  s.ok({"commit", "comments", "create", sha, "-R", "rita/kiln", "-b", "Second"});
  EXPECT_EQ(s.ok({"commit", "comments", "edit", id, "-R", "rita/kiln", "-b", "Hotter"}).out,
            "✓ Updated comment #" + id + "\n");
  RunResult one = s.ok({"commit", "comments", "view", id, "-R", "rita/kiln"});
  EXPECT_TRUE(one.out.starts_with("\nComment: #" + id + "\nAuthor: rita\nCreated: ")) << one.out;
  EXPECT_TRUE(one.out.ends_with("\n\nHotter\n\n")) << one.out;
  EXPECT_EQ(s.json({"commit", "comments", "view", id, "-R", "rita/kiln", "--json"})["body"], "Hotter");

  RunResult list = s.ok({"commit", "comments", "list", "-R", "rita/kiln", "--order", "desc"});
  EXPECT_EQ(list.out.find("\n#"), 0u) << list.out;
  // Newest first under desc: Second was created after the comment that now reads Hotter.
  EXPECT_LT(list.out.find("Second"), list.out.find("Hotter")) << list.out;
  RunResult bySha = s.ok({"commit", "comments", "list-by-sha", sha, "-R", "rita/kiln"});
  // Without an order the older comment leads.
  EXPECT_TRUE(bySha.out.starts_with("\nComments for commit " + sha + ":\n\n#" + id + "  rita at ")) << bySha.out;
  EXPECT_EQ(s.json({"commit", "comments", "list-by-sha", sha, "-R", "rita/kiln", "--json"}).size(), 2u);
  EXPECT_EQ(s.run({"commit", "comments", "view", "999999", "-R", "rita/kiln"}).exitCode, 3);
}

TEST_F(ReleaseStoryTest, FromCreationThroughAssetsToDeletion) {
  RunResult made = s.ok({"release", "create", "v1.0", "-R", "rita/kiln", "-t", "First firing", "-n", "Notes\nmore"});
  EXPECT_EQ(made.out, "✓ Created release v1.0\n  https://quarvel.com/rita/kiln/releases/v1.0\n");
  // Created without a title, so the list below shows the tag in its place.
  s.ok({"release", "create", "v1.1-rc", "-R", "rita/kiln", "--prerelease"});
  EXPECT_EQ(s.ok({"release", "edit", "v1.0", "-R", "rita/kiln", "-t", "First"}).out,
            "✓ Updated release First\n  https://quarvel.com/rita/kiln/releases/v1.0\n");
  // The newer release stands first but is a pre-release, so the older one is marked latest. Of the
  // notes only the first line is shown: Notes, without more.
  EXPECT_EQ(s.ok({"release", "list", "-R", "rita/kiln"}).out,
            "\nv1.1-rc (pre-release)\n  https://quarvel.com/rita/kiln/releases/v1.1-rc\n\n"
            "First (latest)\n  Notes\n  https://quarvel.com/rita/kiln/releases/v1.0\n\n");
  Json listed = s.json({"release", "list", "-R", "rita/kiln", "-L", "1", "--json"});
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["tag_name"], "v1.1-rc");

  // Several files at once, each with its type.
  std::ofstream(files.file("kiln-linux.tar.gz"), std::ios::binary) << std::string("\x1f\x8b\x08payload", 10);
  std::ofstream(files.file("NOTES.MD")) << "# Notes\n";
  // The length is given because a plain C string would end at the first zero byte: 8 bytes of
  // signature and 4 zeros make the 12 reported below. With no extension in the name, the type has
  // to come from the content.
  std::ofstream(files.file("logo"), std::ios::binary) << std::string("\x89PNG\r\n\x1a\n\0\0\0\0", 12);
  RunResult up = s.ok({"release", "upload", "v1.0", files.file("kiln-linux.tar.gz"), files.file("NOTES.MD"),
                     files.file("logo"), "-R", "rita/kiln"});
  EXPECT_EQ(up.out, "✓ Uploaded kiln-linux.tar.gz (10 B)\n✓ Uploaded NOTES.MD (8 B)\n✓ Uploaded logo (12 B)\n");
  std::vector<std::string> types;
  // The file contents travel in PUT requests, so other methods are skipped; the types come in the
  // order of the command line.
  for (const auto& r : s.service().requests())
    if (r.method == "PUT") types.push_back(r.header("Content-Type"));
  // The extension is matched regardless of case, as NOTES.MD shows.
  EXPECT_EQ(types, (std::vector<std::string>{"application/gzip", "text/plain", "image/png"}));

  RunResult view = s.ok({"release", "view", "v1.0", "-R", "rita/kiln"});
  // The two source archives are listed ahead of the uploaded files, though nobody uploaded them,
  // and their size is not known.
  EXPECT_NE(view.out.find("Assets:\n  v1.0.zip (unknown size, 0 downloads)\n  v1.0.tar.gz (unknown size, 0 downloads)\n"
                          "  kiln-linux.tar.gz (10 bytes, 0 downloads)\n"),
            std::string::npos)
      << view.out;

  // All uploaded assets, the source archives left out.
  const std::string all = files.file("all");
  RunResult every = s.ok({"release", "download", "v1.0", "-R", "rita/kiln", "-o", all});
  EXPECT_EQ(listDir(all), (std::vector<std::string>{"NOTES.MD", "kiln-linux.tar.gz", "logo"}));
  // Compares the bytes with those uploaded, zeros included.
  EXPECT_EQ(slurp(all + "/logo"), std::string("\x89PNG\r\n\x1a\n\0\0\0\0", 12));
  EXPECT_NE(every.out.find("✓ Downloaded logo (12 B)\n"), std::string::npos) << every.out;

  // Named assets of the latest release, with --all bringing a source archive
  // from the web host (made by git) without the token.
  const std::string named = files.file("named");
  // Cleared so that the header check below sees only the requests of these two downloads.
  s.service().clearRequests();
  s.ok({"release", "download", "v1.0", "NOTES.MD", "v1.0.zip", "-R", "rita/kiln", "-o", named, "--all"});
  // Without a tag the latest release is taken, which is v1.0 and not the newer pre-release.
  // --clobber is needed because two of the files are already there from the run before.
  RunResult latest = s.ok({"release", "download", "-R", "rita/kiln", "-o", named, "--all", "--clobber"});
  EXPECT_EQ(listDir(named), (std::vector<std::string>{"NOTES.MD", "kiln-linux.tar.gz", "logo", "v1.0.tar.gz", "v1.0.zip"}));
  // These four bytes open a zip file, so a saved error page would not pass.
  EXPECT_TRUE(slurp(named + "/v1.0.zip").starts_with("PK\x03\x04"));
  // The archive requests must go out without the token and the others with it, so the path decides
  // which header is expected.
  for (const auto& r : s.service().requests())
    if (r.path.find("/archive/") != std::string::npos) EXPECT_EQ(r.header("Authorization"), "") << r.path;
    else EXPECT_EQ(r.header("Authorization"), std::string("Bearer ") + kReleaseToken) << r.path;

  // Deleting asks for the tag typed on a terminal.
  RunResult pty = s.runPty({"release", "delete", "v1.0", "-R", "rita/kiln"},
                           {{"Type the tag name to confirm: ", "v1.0\n"}});
  EXPECT_EQ(pty.exitCode, 0) << pty.out;
  EXPECT_NE(pty.out.find("Deleted release v1.0"), std::string::npos) << pty.out;
  EXPECT_EQ(s.run({"release", "view", "v1.0", "-R", "rita/kiln"}).exitCode, 3);
  // Only the pre-release is left, and it does not count as latest, so a download without a tag
  // finds nothing.
  EXPECT_EQ(s.run({"release", "download", "-R", "rita/kiln"}).err, "Error: no releases found in rita/kiln: HTTP 404: Not Found\n");
}

TEST_F(ReleaseStoryTest, ACutOrMissingDownloadLeavesTheOldFileAndNoPart) {
  ASSERT_TRUE(s.service().seed(Json::parse(R"({"releases": [{"repo": "rita/kiln", "tag": "v2",
      "assets": [{"name": "kiln.bin", "size": 3000000}]}]})")));
  const std::string dir = files.file("out");
  ::mkdir(dir.c_str(), 0755);
  // Stands for an earlier download. --clobber allows replacing it, but only a complete new file
  // may do so.
  std::ofstream(dir + "/kiln.bin") << "the good old file";
  const std::string path = "/api/v5/repos/rita/kiln/releases/v2/attach_files/kiln.bin/download";

  testsvc::Fault cut;
  // Lets through 1,000,000 of the 3,000,000 bytes, so the failure comes when part of the file has
  // already arrived.
  cut.cutAt = 1000000;
  // A scripted fault serves one request: the plain run at the end of this test succeeds without
  // any reset.
  s.service().scriptFaults("GET", path, {cut});
  RunResult r = s.run({"release", "download", "v2", "-R", "rita/kiln", "-o", dir, "--clobber"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.err.starts_with("Error: download failed: ")) << r.err;
  EXPECT_EQ(slurp(dir + "/kiln.bin"), "the good old file");
  // One name only: a temporary file left beside the old one would show up here.
  EXPECT_EQ(listDir(dir), std::vector<std::string>{"kiln.bin"});

  // This time the request fails before any content arrives, and the message gives the status
  // instead of a transfer error.
  s.service().scriptFaults("GET", path, {testsvc::Fault::answer(404)});
  r = s.run({"release", "download", "v2", "-R", "rita/kiln", "-o", dir, "--clobber"});
  EXPECT_EQ(r.err, "Error: download failed: 404 Not Found\n");
  EXPECT_EQ(slurp(dir + "/kiln.bin"), "the good old file");
  EXPECT_EQ(listDir(dir), std::vector<std::string>{"kiln.bin"});

  s.ok({"release", "download", "v2", "-R", "rita/kiln", "-o", dir, "--clobber"});
  // With the faults used up the same command replaces the old file, so the failures before left
  // nothing in its way.
  EXPECT_EQ(std::filesystem::file_size(dir + "/kiln.bin"), 3000000u);
  EXPECT_EQ(listDir(dir), std::vector<std::string>{"kiln.bin"});
}

TEST_F(ReleaseStoryTest, ADownloadIsWhatTheReleaseAnnouncedOrNothing) {
  // The content is exactly 12 bytes long, the size every message below expects.
  ASSERT_TRUE(s.service().seed(Json::parse(R"({"releases": [{"repo": "rita/kiln", "tag": "v4",
      "assets": [{"name": "kiln.bin", "content": "twelve bytes"}]}]})")));
  const std::string dir = files.file("out");
  ::mkdir(dir.c_str(), 0755);
  std::ofstream(dir + "/kiln.bin") << "the good old file";
  const std::string path = "/api/v5/repos/rita/kiln/releases/v4/attach_files/kiln.bin/download";

  // Without --clobber the file stays and nothing is fetched.
  RunResult kept = s.run({"release", "download", "v4", "-R", "rita/kiln", "-o", dir});
  EXPECT_EQ(kept.exitCode, 1);
  EXPECT_EQ(kept.err, "Error: " + dir + "/kiln.bin already exists (use --clobber to replace it)\n");
  EXPECT_EQ(slurp(dir + "/kiln.bin"), "the good old file");
  // The clash is found before the asset is requested, so no transfer is wasted.
  EXPECT_TRUE(s.service().requests("GET", path).empty());

  // Bodies sent in good order but of another size; the endless one must not
  // be read on until the time limit.
  struct Case {
    testsvc::Fault fault;
    std::string error;
  };
  // Sizes on both sides of 12: nothing, too little and too much. For the endless body the number
  // of bytes read may vary, so only the end of the message is compared.
  const Case cases[] = {
      {testsvc::Fault::resized(0), "Error: download failed: downloaded 0 bytes, expected 12\n"},
      {testsvc::Fault::resized(5), "Error: download failed: downloaded 5 bytes, expected 12\n"},
      {testsvc::Fault::resized(20), "Error: download failed: downloaded 20 bytes, expected 12\n"},
      {testsvc::Fault::endlessBody(), "expected 12\n"},
  };
  // The cases can share one directory because each failure must leave the old file as it was for
  // the next.
  for (const Case& c : cases) {
    s.service().scriptFaults("GET", path, {c.fault});
    auto started = std::chrono::steady_clock::now();
    RunResult r = s.run({"release", "download", "v4", "-R", "rita/kiln", "-o", dir, "--clobber"});
    EXPECT_EQ(r.exitCode, 1) << c.error;
    EXPECT_TRUE(r.err.ends_with(c.error)) << r.err;
    // A wide margin for a slow machine, yet short enough to show that an endless body is given up
    // soon after it passes the announced size.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    EXPECT_EQ(slurp(dir + "/kiln.bin"), "the good old file");
    EXPECT_EQ(listDir(dir), std::vector<std::string>{"kiln.bin"});
  }

  s.ok({"release", "download", "v4", "-R", "rita/kiln", "-o", dir, "--clobber"});
  EXPECT_EQ(slurp(dir + "/kiln.bin"), "twelve bytes");
}

TEST_F(ReleaseStoryTest, ASignalDuringADownloadRemovesThePartAndTheProgressLine) {
  ASSERT_TRUE(s.service().seed(Json::parse(R"({"releases": [{"repo": "rita/kiln", "tag": "v5",
      "assets": [{"name": "slow.bin", "size": 2097152}]}]})")));
  const std::string path = "/api/v5/repos/rita/kiln/releases/v5/attach_files/slow.bin/download";
  // Each signal gets its own directory, so what one run leaves behind cannot be mistaken for
  // another's.
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    const std::string dir = files.file("sig" + std::to_string(sig));
    testsvc::Fault slow;
    // The slowed answer keeps the transfer running long enough for the signal to land in the
    // middle of it.
    slow.slowMs = 300;
    s.service().scriptFaults("GET", path, {slow});
    // Signalled once the progress line shows bytes have come.
    RunResult r = s.runPty({"release", "download", "v5", "-R", "rita/kiln", "-o", dir},
                           {{" / 2.0 MiB", "", false, sig}});
    // The process must end by the signal itself and not by an ordinary exit, so that a calling
    // shell sees the interruption.
    EXPECT_EQ(r.signal, sig) << r.out;
    // The directory has been created by then, or listing it would throw; it only has to be empty.
    EXPECT_EQ(listDir(dir), std::vector<std::string>{}) << sig;
    size_t lastLine = r.out.rfind(" / 2.0 MiB");
    ASSERT_NE(lastLine, std::string::npos) << r.out;
    // Looks after the last progress text for a carriage return and the sequence that erases the
    // line, so the shell prompt does not land on leftovers.
    EXPECT_NE(r.out.find("\r\x1b[K", lastLine), std::string::npos) << sig << ": " << r.out;
  }
}

TEST_F(ReleaseStoryTest, ProgressOnATerminalOnlyAndFlatMemory) {
  // The large asset is 128 * 1024 * 1024 = 134217728 bytes, and the small one is a single byte.
  ASSERT_TRUE(s.service().seed(Json::parse(R"({"releases": [{"repo": "rita/kiln", "tag": "v3",
      "assets": [{"name": "big.bin", "size": 134217728}, {"name": "small.bin", "content": "x"}]}]})")));
  const std::string path = "/api/v5/repos/rita/kiln/releases/v3/attach_files/small.bin/download";
  testsvc::Fault slow;
  // Gives the progress line time to be drawn for an asset of one byte.
  slow.slowMs = 400;
  s.service().scriptFaults("GET", path, {slow});
  // The relative output paths below, pty and pipe, then fall inside the temporary directory.
  s.cwd = files.path();
  RunResult pty = s.runPty({"release", "download", "v3", "small.bin", "-R", "rita/kiln", "-o", "pty"}, {});
  EXPECT_EQ(pty.exitCode, 0) << pty.out;
  EXPECT_NE(pty.out.find("\rsmall.bin  1 B / 1 B  100%"), std::string::npos) << pty.out;
  EXPECT_NE(pty.out.find("\r\x1b[K"), std::string::npos) << pty.out;
  RunResult pipe = s.ok({"release", "download", "v3", "small.bin", "-R", "rita/kiln", "-o", "pipe"});
  // Through a pipe there is no progress at all: nothing on standard error and no carriage return
  // in the output.
  EXPECT_EQ(pipe.err, "");
  EXPECT_EQ(pipe.out.find('\r'), std::string::npos);

  // A 128 MiB asset goes through in chunks: memory stays where a tiny one
  // leaves it. The sanitizer's quarantine of freed blocks would hide that.
  std::string asan = s.env.count("ASAN_OPTIONS") ? s.env["ASAN_OPTIONS"] + ":" : "";
  // Options are separated by colons, so those already set are kept in front. The runs below all
  // use this environment, which keeps their figures comparable.
  s.env["ASAN_OPTIONS"] = asan + "quarantine_size_mb=0:thread_local_quarantine_size_kb=0";
  // The baseline: its peak holds the cost of the program itself, which the comparisons subtract.
  RunResult small = s.runLarge({"release", "download", "v3", "small.bin", "-R", "rita/kiln", "-o", files.file("mem1")}, 4096);
  RunResult big = s.runLarge({"release", "download", "v3", "big.bin", "-R", "rita/kiln", "-o", files.file("mem2")}, 4096);
  ASSERT_EQ(big.exitCode, 0) << big.err;
  EXPECT_EQ(std::filesystem::file_size(files.file("mem2/big.bin")), 134217728u);
  // The peak is in KiB, so the allowance is 16 MiB. Holding the 128 MiB asset in memory would
  // exceed it many times over.
  EXPECT_LT(big.peakRssKb - small.peakRssKb, 16 * 1024) << big.peakRssKb << " vs " << small.peakRssKb;

  // An upload of the same size stays as flat.
  RunResult up = s.runLarge({"release", "upload", "v3", files.file("mem2/big.bin"), "-R", "rita/kiln"}, 4096);
  ASSERT_EQ(up.exitCode, 0) << up.err;
  EXPECT_EQ(up.out, "✓ Uploaded big.bin (128.0 MiB)\n");
  // Uses the same baseline and limit as the download, so reading the whole file before sending it
  // would fail here.
  EXPECT_LT(up.peakRssKb - small.peakRssKb, 16 * 1024) << up.peakRssKb << " vs " << small.peakRssKb;
}

}  // namespace
}  // namespace qv::e2e
