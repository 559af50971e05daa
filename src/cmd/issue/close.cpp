#include "api/issues.h"
#include "cmd/issue/shared.h"
#include "cmd/issue/state_change.h"
#include "cmdutil/output_flags.h"

namespace qv::cmd::issue {
namespace {

Result<api::Issue> closeOp(api::Client& c, const std::string& owner, const std::string& repo, int number) {
  return api::closeIssue(c, owner, repo, number);
}

}  // namespace

Status closeRun(CloseOptions& o) { return stateChangeRun(o, {"close", "Closed", true, &closeOp}); }

std::unique_ptr<cli::Command> newCmdClose(Factory& f, RunOverride<CloseOptions> runF) {
  auto opts = std::make_shared<CloseOptions>();
  opts->io = f.io;
  opts->factory = &f;
  auto cmd = std::make_unique<cli::Command>("close <number>", "Close an issue");
  cmd->longText =
      "Close an issue in a Quarvel repository.\n\n"
      "Non-interactive mode: Requires --yes to skip confirmation.";
  cmd->example =
      "  # Close issue 123\n"
      "  $ qv issue close 123\n\n"
      "  # Close with a comment\n"
      "  $ qv issue close 123 --comment \"Fixed in PR #456\"\n\n"
      "  # Close without confirmation\n"
      "  $ qv issue close 123 -R owner/repo --yes\n\n"
      "  # Output the result as JSON\n"
      "  $ qv issue close 123 --yes --json";
  cmd->args = cli::exactArgs(1);
  auto& fl = cmd->flags();
  fl.addString(&opts->repository, "repo", 'R', "", "Repository (owner/repo)");
  fl.addString(&opts->comment, "comment", 'c', "", "Add a comment before closing");
  fl.addBool(&opts->yes, "yes", 0, false, "Skip confirmation prompt");
  cmdutil::addJSONFlag(*cmd, &opts->json);
  cmd->run = [opts, runF](cli::Command&, const cli::Args& args) -> Status {
    auto n = parseIssueNumber(args[0]);
    if (!n) return n.error();
    opts->number = *n;
    return runF ? runF(*opts) : closeRun(*opts);
  };
  return cmd;
}

}  // namespace qv::cmd::issue
