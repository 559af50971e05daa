#include "api/issues.h"
#include "cmd/issue/shared.h"
#include "cmd/issue/state_change.h"
#include "cmdutil/output_flags.h"

namespace qv::cmd::issue {
namespace {

Result<api::Issue> reopenOp(api::Client& c, const std::string& owner, const std::string& repo, int number) {
  return api::reopenIssue(c, owner, repo, number);
}

}  // namespace

Status reopenRun(ReopenOptions& o) { return stateChangeRun(o, {"reopen", "Reopened", false, &reopenOp}); }

std::unique_ptr<cli::Command> newCmdReopen(Factory& f, RunOverride<ReopenOptions> runF) {
  auto opts = std::make_shared<ReopenOptions>();
  opts->io = f.io;
  opts->factory = &f;
  auto cmd = std::make_unique<cli::Command>("reopen <number>", "Reopen a closed issue");
  cmd->longText =
      "Reopen a closed issue in a Quarvel repository.\n\n"
      "Non-interactive mode: Requires --yes to skip confirmation.";
  cmd->example =
      "  # Reopen issue 123\n"
      "  $ qv issue reopen 123\n\n"
      "  # Reopen with a comment\n"
      "  $ qv issue reopen 123 --comment \"Still reproduces on latest version\"\n\n"
      "  # Reopen without confirmation\n"
      "  $ qv issue reopen 123 -R owner/repo --yes\n\n"
      "  # Output the result as JSON\n"
      "  $ qv issue reopen 123 --yes --json";
  cmd->args = cli::exactArgs(1);
  auto& fl = cmd->flags();
  fl.addString(&opts->repository, "repo", 'R', "", "Repository (owner/repo)");
  fl.addString(&opts->comment, "comment", 'c', "", "Add a comment before reopening");
  fl.addBool(&opts->yes, "yes", 0, false, "Skip confirmation prompt");
  cmdutil::addJSONFlag(*cmd, &opts->json);
  cmd->run = [opts, runF](cli::Command&, const cli::Args& args) -> Status {
    auto n = parseIssueNumber(args[0]);
    if (!n) return n.error();
    opts->number = *n;
    return runF ? runF(*opts) : reopenRun(*opts);
  };
  return cmd;
}

}  // namespace qv::cmd::issue
