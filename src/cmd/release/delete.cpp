/*
 * Deletes a release by its tag after a confirmation. deleteRun parses the repository, answers a
 * dry run right there, and otherwise looks the release up before asking, so that a wrong tag fails
 * before the prompt and the prompt can name the release by its title. The deletion comes last and
 * needs both steps to have succeeded.
 */
#include <fmt/format.h>

#include "api/client.h"
#include "api/releases.h"
#include "cmd/release/release.h"
#include "cmdutil/auth_client.h"
#include "cmdutil/command.h"
#include "cmdutil/output_flags.h"
#include "cmdutil/repo_target.h"
#include "cmdutil/confirm.h"
#include "term/color.h"

namespace qv::cmd::release {
namespace {

struct DeleteOptions : cmdutil::CommandOptions {
  std::string tagName;
  std::string repository;
  bool yes = false;
  bool dryRun = false;
};

Status deleteRun(DeleteOptions& o) {
  ColorScheme cs = o.io->colorScheme();
  auto repo = cmdutil::parseRepo(o.repository);
  if (!repo) return repo.error();
  // Ends before a client is made, so a dry run sends no request. It therefore does not show that
  // the release exists; the tag is repeated as it was typed.
  if (o.dryRun) {
    o.io->out().write(fmt::format("Dry run: would delete release {} from {}/{}\n", o.tagName, repo->owner, repo->name));
    return {};
  }
  auto client = cmdutil::authenticatedClientFromFactory(*o.factory);
  if (!client) return client.error();

  // The first star opens the Result, the second the pointer it holds.
  auto release = api::getRelease(**client, *repo, o.tagName);
  if (!release) return releaseNotFound(release.error(), o.tagName, *repo);
  std::string prompt =
      fmt::format("! This will delete release {}\nType the tag name to confirm: ", cs.bold(releaseTitle(*release)));
  // The expected answer is the tag, even though the prompt shows the title: a release titled
  // "Version 1.0" on tag v1.0.0 is confirmed with v1.0.0.
  if (Status st = cmdutil::confirmOrAbort(o.io, o.yes, o.tagName, prompt); !st) return st;

  if (Status st = api::deleteReleaseByTag(**client, *repo, o.tagName); !st) {
    // Recognized by its exact message, so adding a prefix to that error further down would lead to
    // the general text below instead.
    if (st.error().message() == api::kReleaseIdMissing)
      return Error::withCause(fmt::format("failed to delete release: {}; Quarvel currently omits release IDs in "
                                          "release lookup responses",
                                          st.error().message()),
                              st.error());
    return Error::wrap("failed to delete release", st.error());
  }
  o.io->out().write(fmt::format("{} Deleted release {}\n", cs.red("\xE2\x9C\x93"), o.tagName));
  return {};
}

}  // namespace

std::unique_ptr<cli::Command> newCmdDelete(Factory& f) {
  auto [cmd, o] = cmdutil::newCommand(f, "delete <tag>", "Delete a release", deleteRun);
  cmd->longText =
      "Delete a release from a Quarvel repository.\n\n"
      "The release is deleted, but the associated git tag is kept. In non-interactive mode --yes is required.";
  cmd->example =
      "  # Delete a release, confirming by typing its tag\n"
      "  $ qv release delete v1.0.0 -R owner/repo\n\n"
      "  # Without confirmation\n"
      "  $ qv release delete v1.0.0 -R owner/repo --yes";
  cmd->args = cli::exactArgs(1);
  cmd->bindArg(&o->tagName);
  cmdutil::addRepoFlag(*cmd, &o->repository);
  cmd->flags().addBool(&o->yes, "yes", 'y', false, "Skip confirmation");
  cmd->flags().addBool(&o->dryRun, "dry-run", 0, false, "Preview the deletion without deleting the release");
  return std::move(cmd);
}

}  // namespace qv::cmd::release
