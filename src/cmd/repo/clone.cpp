/*
 * Runs git clone for a repository given as owner/repo or as a full address. newCmdClone binds
 * flags and arguments to the options record; cloneRun then settles host, protocol and address in
 * that order, because the later ones are worked out from the earlier, and builds the git argument
 * list. The first step that fails ends the run with its error, so git starts only once the address
 * is known.
 */
#include <fmt/format.h>

#include "cmd/repo/repo.h"
#include "cmdutil/auth_client.h"
#include "cmdutil/command.h"
#include "cmdutil/git_shown.h"
#include "cmdutil/output_flags.h"
#include "config/config.h"
#include "core/strings.h"
#include "git/git.h"
#include "git/repo.h"
#include "term/color.h"

namespace qv::cmd::repo {
namespace {

struct CloneOptions : cmdutil::CommandOptions {
  std::string repository;
  std::string directory;
  std::string gitProtocol;
  int depth = 0;
  std::string branch;
  bool recursive = false;
};

// The flag wins over the config. With the flag set the config is not read at all, so an unreadable
// config cannot stop such a clone.
Result<std::string> resolveGitProtocol(const CloneOptions& o, const std::string& host) {
  if (!o.gitProtocol.empty()) return o.gitProtocol;
  auto cfg = o.factory->config();
  if (!cfg) return Error::wrap("failed to read config", cfg.error());
  return (*cfg)->gitProtocol(host).value;
}

// An address is used as given; owner/repo becomes one on the host the
// commands work against.
Result<std::string> parseRepoURL(std::string_view ref, std::string_view protocol, std::string_view host) {
  // Addresses have to leave before the split. An https address has too many slashes for the
  // two-part test below, while git@host:owner/repo has just one and would pass it with
  // "git@host:owner" as the owner.
  if (ref.starts_with("http://") || ref.starts_with("https://") || ref.starts_with("git@")) return std::string(ref);
  auto parts = strings::split(ref, '/');
  // A bare "repo" gives one part and "a/b/c" gives three; both end as usage errors.
  if (parts.size() != 2) return Error::cli(ExitCode::Usage, fmt::format("invalid repository format: {}", ref));
  return git::gitURL(Repo{std::string(parts[0]), std::string(parts[1]), std::string(host)}, protocol);
}

Status cloneRun(CloneOptions& o) {
  ColorScheme cs = o.io->colorScheme();
  // Refused before host or config is looked up. Zero passes and means that no --depth goes to git,
  // which then fetches the full history.
  if (o.depth < 0) return Error::cli(ExitCode::Usage, "--depth must be greater than 0");
  auto host = cmdutil::activeHost();
  if (!host) return host.error();
  auto protocol = resolveGitProtocol(o, *host);
  if (!protocol) return protocol.error();
  auto url = parseRepoURL(o.repository, *protocol, *host);
  if (!url) return url.error();

  // Options must be added before the "--" below, since git takes what follows it as operands.
  // Depth 1 and branch dev give: clone --depth 1 --branch dev -- <address>.
  std::vector<std::string> args{"clone"};
  if (o.depth > 0) {
    args.emplace_back("--depth");
    args.push_back(std::to_string(o.depth));
  }
  if (!o.branch.empty()) {
    args.emplace_back("--branch");
    args.push_back(o.branch);
  }
  if (o.recursive) args.emplace_back("--recursive");
  // git draws its progress only on a terminal, and its standard error here is
  // a pipe to the filter.
  const bool progress = o.io->isStderrTTY();
  if (progress) args.emplace_back("--progress");
  args.emplace_back("--");  // neither address nor directory is ever an option
  args.push_back(*url);
  // Left out when empty, so git derives the directory name from the address.
  if (!o.directory.empty()) args.push_back(o.directory);
  git::Git g(o.factory->gitRunner());
  if (Status st = cmdutil::runGitShown(g, *o.io, {}, args, progress); !st)
    return Error::wrap("failed to clone repository", st.error());
  o.io->out().write(fmt::format("{} Cloned repository {}\n", cs.successIcon(), o.repository));
  return {};
}

}  // namespace

std::unique_ptr<cli::Command> newCmdClone(Factory& f) {
  auto [cmd, o] = cmdutil::newCommand(f, "clone <repository> [<directory>]", "Clone a repository locally", cloneRun);
  cmd->longText =
      "Clone a Quarvel repository locally.\n\n"
      "The repository can be given as OWNER/REPO or as a full web address.";
  cmd->example =
      "  # Clone a repository\n"
      "  $ qv repo clone owner/repo\n\n"
      "  # Clone into a directory\n"
      "  $ qv repo clone owner/repo my-dir\n\n"
      "  # Clone over SSH\n"
      "  $ qv repo clone owner/repo --git-protocol ssh\n\n"
      "  # Only the latest commit\n"
      "  $ qv repo clone owner/repo --depth 1";
  // One argument is enough because the directory is optional. The bindArg calls below follow the
  // order of the usage line, repository first.
  cmd->args = cli::minimumArgs(1);
  auto& fl = cmd->flags();
  fl.addString(&o->gitProtocol, "git-protocol", 'p', "", "Git protocol to use (https/ssh, default: auth config)");
  cmdutil::setFlagEnum(*cmd, "git-protocol", {"https", "ssh"});
  fl.addInt(&o->depth, "depth", 'd', 0, "Create a shallow clone");
  fl.addString(&o->branch, "branch", 'b', "", "Branch to checkout");
  fl.addBool(&o->recursive, "recursive", 'r', false, "Clone submodules");
  cmd->bindArg(&o->repository);
  cmd->bindArg(&o->directory);
  // cmd is a structured binding, which a return statement does not move by itself, and a
  // unique_ptr cannot be copied, so the move is spelled out.
  return std::move(cmd);
}

}  // namespace qv::cmd::repo
