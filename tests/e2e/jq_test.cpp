// --jq against jq itself: for each expression, what qv prints with --jq is
// byte for byte what `jq -r` prints from qv's --json.
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/json_text.h"
#include "e2e/harness.h"

namespace qv::e2e {
namespace {

constexpr const char* kJqToken = "qvt_jonas_4f1e77";

// Gives an absolute path, as runProcess does no PATH search, or an empty string when neither place
// has an executable jq.
std::string jqProgram() {
  for (const char* p : {"/usr/bin/jq", "/usr/local/bin/jq"})
    if (::access(p, X_OK) == 0) return p;
  return {};
}

// GoogleTest builds a new fixture for each test, so each one starts with its own service, home and
// login.
class JqTest : public ::testing::Test {
 protected:
  JqTest() {
    s.service().addUser("jonas", kJqToken);
    EXPECT_TRUE(s.service().seed(Json::parse(R"({
      "repos": [{"owner": "jonas", "name": "kiln", "git": true, "description": "Fire & <clay>"},
                {"owner": "jonas", "name": "glaze", "private": true, "description": "Ünïcode ✓"}],
      "labels": [{"repo": "jonas/kiln", "name": "bug", "color": "d73a4a"},
                 {"repo": "jonas/kiln", "name": "général", "color": "00ff00"}],
      "issues": [
        {"repo": "jonas/kiln", "title": "Cracks at 1200°C", "body": "line one\nline\t\"two\"", "labels": ["bug"]},
        {"repo": "jonas/kiln", "title": "Ünïcode ✓ title", "state": "closed", "labels": ["bug", "général"]},
        {"repo": "jonas/kiln", "title": "Escape \u001b[31m and <b>&amp;</b>", "body": "\\ back \\ slash"},
        {"repo": "jonas/kiln", "title": "Emoji 🔥 fire"}],
      "branches": [{"repo": "jonas/kiln", "name": "vent", "commits": [{"message": "Vent", "files": {"v.txt": "v\n"}}]},
                   {"repo": "jonas/kiln", "name": "door", "commits": [{"message": "Door", "files": {"d.txt": "d\n"}}]}],
      "pulls": [{"repo": "jonas/kiln", "title": "Add a vent", "head": "vent", "base": "main"},
                {"repo": "jonas/kiln", "title": "Heavier door ✓", "head": "door", "base": "main", "draft": true}],
      "releases": [{"repo": "jonas/kiln", "tag": "v1.0", "name": "First firing", "body": "Notes\nwith \"quotes\"",
                    "assets": [{"name": "kiln.tar.gz", "size": 10}]},
                   {"repo": "jonas/kiln", "tag": "v1.1"}]})")));
    RunResult r = s.run({"auth", "login", "--with-token"}, std::string(kJqToken) + "\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
  }
  QvSession s;
};

// Each expression takes three runs: qv with --json, jq over that output, and qv with --jq. The
// runs of qv only list things, so both see the same data.
TEST_F(JqTest, FiltersAsJqDoesOnTheJsonOutput) {
  const std::string jq = jqProgram();
  ASSERT_FALSE(jq.empty()) << "the jq program is needed (scripts/install-deps.sh installs it)";
  const std::vector<std::string> issues = {"issue", "list", "-R", "jonas/kiln", "--state", "all"};
  const std::vector<std::string> pulls = {"pr", "list", "-R", "jonas/kiln", "--state", "all"};
  const std::vector<std::string> releases = {"release", "list", "-R", "jonas/kiln"};
  const std::vector<std::string> repos = {"repo", "list"};
  struct Case {
    // A reference to one of the lists above, which therefore have to outlive the cases.
    const std::vector<std::string>& list;
    const char* expression;
  };
  // jq counts code points, not bytes: the length of "Emoji 🔥 fire" is 12, although it takes 15
  // bytes in UTF-8.
  const std::vector<Case> cases = {
      {issues, ".[].title"},
      {issues, "map(select(.state == \"open\")) | length"},
      {issues, ".[] | \"#\\(.number): \\(.title)\""},
      {issues, ".[] | [.number, .state, .title] | @tsv"},
      {issues, "map({n: .number, who: .user.login, labels: [.labels[].name]})"},
      {issues, "[.[].labels[].name] | unique"},
      {issues, ".[] | select(.title | test(\"✓|🔥\")) | .title"},
      {issues, ".[].body"},
      {issues, ".[] | .title | length"},
      {issues, ".[0] | keys"},
      {issues, ".[] | @json"},
      {pulls, ".[] | {number, title, head: .head.ref, draft}"},
      {pulls, "map(.number) | add"},
      {pulls, ".[] | select(.draft) | .title"},
      {releases, ".[] | .tag_name + \" \" + (.name // \"-\")"},
      {releases, "map(.assets | length)"},
      {releases, ".[0].body"},
      {repos, ".[].full_name"},
      {repos, ".[] | [.full_name, (.private | tostring), .description] | @csv"},
      {repos, "sort_by(.name) | .[0]"},
  };
  for (const Case& c : cases) {
    // Names the expression in any failure, as all the cases share the checks below.
    SCOPED_TRACE(c.expression);
    std::vector<std::string> args = c.list;
    args.push_back("--json");
    RunResult json = s.run(args);
    ASSERT_EQ(json.exitCode, 0) << json.err;
    // -r prints strings without quotes, the form that --jq is compared with.
    RunResult viaJq = runProcess(jq, {"-r", c.expression}, s.env, json.out);
    ASSERT_EQ(viaJq.exitCode, 0) << viaJq.err;
    // The last argument is still "--json" here. It is replaced and the expression added after it,
    // so the command ends in, say, --jq .[].title.
    args.back() = "--jq";
    args.push_back(c.expression);
    RunResult filtered = s.run(args);
    ASSERT_EQ(filtered.exitCode, 0) << filtered.err;
    // Two empty outputs would compare equal, so an expression that selects nothing must not count
    // as a match.
    EXPECT_FALSE(filtered.out.empty());
    EXPECT_EQ(filtered.out, viaJq.out);
  }
}

}  // namespace
}  // namespace qv::e2e
