#include <fmt/format.h>

#include "api/pulls.h"
#include "cmd/pr/pr.h"
#include "cmd/pr/shared.h"
#include "cmdutil/auth_client.h"
#include "cmdutil/command.h"
#include "cmdutil/git_shown.h"
#include "cmdutil/output_flags.h"
#include "git/git.h"
#include "git/refs.h"
#include "term/color.h"
#include "term/iostreams.h"

namespace qv::cmd::pr {
namespace {

struct CheckoutOptions : cmdutil::CommandOptions {
  std::string repository;
  int64_t number = 0;
  std::string branchName;
};

Status checkoutRun(CheckoutOptions& o) {
  ColorScheme cs = o.io->colorScheme();
  auto t = cmdutil::clientAndNamedRepo(*o.factory, o.repository);
  if (!t) return t.error();
  const Repo& repo = t->repo;

  auto pr = api::getPullRequest(*t->client, repo, o.number);
  if (!pr) return prNotFound(pr.error(), o.number, repo);
  if (!pr->head || pr->head->ref.empty()) return Error::make(fmt::format("PR #{} has no head branch", o.number));
  const api::PrBranch& head = *pr->head;

  std::string local = o.branchName.empty() ? head.ref : o.branchName;
  if (!o.branchName.empty() && !git::isValidBranchName(o.branchName)) {
    return Error::cli(2, fmt::format("invalid branch name \"{}\": use a valid git branch name not beginning with \"-\"",
                                     o.branchName));
  }
  if (Status st = git::requireBranchName("head branch name", head.ref); !st) return st;

  git::Git g(o.factory->gitRunner());
  // The refspec follows --end-of-options, so no value can be read as an option.
  std::string refspec = head.ref + ":" + local;
  Status fetched = cmdutil::runGitShown(g, *o.io, {}, {"fetch", "--end-of-options", "origin", refspec});
  if (!fetched) {
    bool fromFork = head.repo && head.repo->fullName != repo.owner + "/" + repo.name;
    if (!fromFork) return Error::wrap("failed to fetch branch", fetched.error());
    const std::string& address = head.repo->cloneUrl;
    if (Status st = git::requireCloneAddress("head repository clone address", address); !st)
      return Error::wrap("failed to fetch branch", st.error());
    fetched = cmdutil::runGitShown(g, *o.io, git::remoteTransferEnv(), {"fetch", "--end-of-options", address, refspec});
    if (!fetched) return Error::wrap("failed to fetch branch", fetched.error());
  }
  // This git's checkout takes no --end-of-options; the name cannot begin with
  // "-", and the trailing "--" keeps it from being read as a path.
  if (Status st = cmdutil::runGitShown(g, *o.io, {}, {"checkout", local, "--"}); !st)
    return Error::wrap("failed to checkout branch", st.error());

  o.io->out().write(fmt::format("{} Checked out PR #{} to branch {}\n", cs.successIcon(), o.number, local));
  return {};
}

}  // namespace

std::unique_ptr<cli::Command> newCmdCheckout(Factory& f) {
  auto [cmd, opts] = cmdutil::newCommand(f, "checkout <number>", "Check out a pull request locally", checkoutRun);
  cmd->longText = "Check out a pull request branch locally.";
  cmd->example =
      "  # Check out pull request 123\n"
      "  $ qv pr checkout 123 -R owner/repo\n\n"
      "  # Check out into a branch of your own naming\n"
      "  $ qv pr checkout 123 -R owner/repo --branch my-feature";
  cmd->args = cli::exactArgs(1);
  bindPrNumber(*cmd, &opts->number);
  cmdutil::addRepoFlag(*cmd, &opts->repository);
  cmd->flags().addString(&opts->branchName, "branch", 'b', "", "Custom branch name");
  return std::move(cmd);
}

}  // namespace qv::cmd::pr
