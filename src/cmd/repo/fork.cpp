/*
 * Forks a repository through the API and, with --clone, clones the new fork as a second step.
 * forkRun checks the options, makes the fork and prints it; cloneFork then works from the record
 * the service returned. The fork already exists by the time cloning starts, so an error from
 * cloneFork leaves it in place on the service.
 */
#include <fmt/format.h>

#include "api/client.h"
#include "api/repos.h"
#include "cmd/repo/repo.h"
#include "cmdutil/auth_client.h"
#include "cmdutil/command.h"
#include "cmdutil/output_flags.h"
#include "cmdutil/json_output.h"
#include "config/config.h"
#include "git/git.h"
#include "term/color.h"

namespace qv::cmd::repo {
namespace {

struct ForkOptions : cmdutil::CommandOptions {
  std::string repository;
  bool clone = false;
  cmdutil::JsonOutput json;
};

// The fork's full name as the service sent it must be plain "owner/name"; an
// address there would pick what gets cloned from where.
Result<Repo> forkReference(const std::string& fullName) {
  if (fullName.starts_with("http://") || fullName.starts_with("https://") || fullName.starts_with("git@"))
    return Error::make(fmt::format("invalid repository format: {}", fullName));
  return git::parseRepo(fullName);
}

Status cloneFork(ForkOptions& o, const Repo& source, const api::Repository& fork, const ColorScheme& cs) {
  auto cfg = o.factory->config();
  if (!cfg) return Error::wrap("failed to read config", cfg.error());
  auto target = forkReference(fork.fullName);
  if (!target) return Error::wrap("failed to parse forked repository", target.error());
  auto host = cmdutil::activeHost();
  if (!host) return host.error();
  // The host is set from the active one, so the clone goes there whatever host parsing gave the
  // target.
  target->host = *host;
  std::string protocol = (*cfg)->gitProtocol(source.host).value;
  git::Git g(o.factory->gitRunner());
  if (Status st = g.cloneWithProtocol(*target, {}, protocol, 0); !st)
    return Error::wrap("failed to clone forked repository", st.error());
  o.io->out().write(fmt::format("{} Cloned fork to ./{}\n", cs.successIcon(), fork.name));
  return {};
}

Status forkRun(ForkOptions& o) {
  ColorScheme cs = o.io->colorScheme();
  // The argument is optional in the usage line, so its absence is caught here.
  if (o.repository.empty()) return Error::cli(ExitCode::Usage, "repository is required. Usage: qv repo fork owner/repo");
  // The JSON path below returns before the clone step, so the pair is refused up front; otherwise
  // --clone would be dropped without a word.
  if (o.json && o.clone) return Error::cli(ExitCode::Usage, "cannot use --json with --clone");
  auto source = git::parseRepo(o.repository);
  // A name that does not parse is the caller's mistake, so the parser's message is passed on under
  // the usage exit code.
  if (!source) return Error::cli(ExitCode::Usage, fmt::format("invalid repository: {}", source.error().message()));
  auto client = cmdutil::authenticatedClientFromFactory(*o.factory);
  if (!client) return client.error();
  auto fork = api::forkRepo(**client, *source);
  if (!fork) return Error::wrap("failed to fork repository", fork.error());
  if (o.json) return cmdutil::printJSON(*o.io, o.json, *fork);
  o.io->out().write(fmt::format("{} Forked repository {}\n  {}\n", cs.successIcon(), fork->fullName, fork->htmlUrl));
  if (!o.clone) return {};
  // Reached after the fork has been reported, so the user has its address even if cloning fails.
  return cloneFork(o, *source, *fork, cs);
}

}  // namespace

std::unique_ptr<cli::Command> newCmdFork(Factory& f) {
  auto [cmd, o] = cmdutil::newCommand(f, "fork [<repository>]", "Fork a repository", forkRun);
  cmd->longText = "Fork a Quarvel repository to your account.";
  cmd->example =
      "  # Fork a repository\n"
      "  $ qv repo fork owner/repo\n\n"
      "  # Fork and clone the fork\n"
      "  $ qv repo fork owner/repo --clone\n\n"
      "  # Output as JSON\n"
      "  $ qv repo fork owner/repo --json";
  cmd->flags().addBool(&o->clone, "clone", 'c', false, "Clone the fork after creating");
  cmdutil::addJSONOutputFlags(*cmd, &o->json);
  cmd->bindArg(&o->repository);
  return std::move(cmd);
}

}  // namespace qv::cmd::repo
