/*
 * Starts the tests of one pull request or, with --force, forces a test pass, and confirms on
 * standard output which of the two was asked for.
 */
#include <fmt/format.h>

#include "api/pulls.h"
#include "cmd/pr/pr.h"
#include "cmd/pr/shared.h"
#include "cmdutil/auth_client.h"
#include "cmdutil/command.h"
#include "cmdutil/output_flags.h"
#include "term/color.h"

namespace qv::cmd::pr {
namespace {

struct TestOptions : cmdutil::CommandOptions {
  std::string repository;
  int64_t number = 0;
  bool force = false;
};

Status testRun(TestOptions& o) {
  ColorScheme cs = o.io->colorScheme();
  // Errors from here come back as they are; only a failure of the request itself gets the "failed
  // to trigger PR test" prefix.
  auto t = cmdutil::clientAndNamedRepo(*o.factory, o.repository);
  if (!t) return t.error();
  api::TestPrOptions req;
  req.force = o.force;
  if (Status st = api::testPr(*t->client, t->repo, o.number, req); !st)
    return Error::wrap("failed to trigger PR test", st.error());
  // Reached only once the service has accepted the request. For number 123 it prints "Triggered
  // tests for PR #123", or "Forced test pass for PR #123" with --force.
  o.io->out().write(fmt::format("{} {} PR #{}\n", cs.successIcon(),
                                o.force ? "Forced test pass for" : "Triggered tests for", o.number));
  return {};
}

}  // namespace

std::unique_ptr<cli::Command> newCmdTest(Factory& f) {
  auto [cmd, o] = cmdutil::newCommand(f, "test <number>", "Trigger or manage PR tests", testRun);
  cmd->longText =
      "Trigger or manage tests for a pull request.\n\n"
      "With --force flag, admins can force a test pass.";
  cmd->example =
      "  # Trigger the tests of pull request 123\n"
      "  $ qv pr test 123 -R owner/repo\n\n"
      "  # Force a test pass (administrators only)\n"
      "  $ qv pr test 123 -R owner/repo --force";
  cmd->args = cli::exactArgs(1);
  cmdutil::addRepoFlag(*cmd, &o->repository);
  cmd->flags().addBool(&o->force, "force", 0, false, "Force test pass (admin only)");
  bindPrNumber(*cmd, &o->number);
  // cmd is a structured binding, which a return does not move by itself, and a unique_ptr cannot
  // be copied.
  return std::move(cmd);
}

}  // namespace qv::cmd::pr
