#include <fmt/format.h>

#include "api/pulls.h"
#include "cmd/pr/pr.h"
#include "cmd/pr/shared.h"
#include "cmdutil/auth_client.h"
#include "cmdutil/command.h"
#include "cmdutil/output_flags.h"
#include "cmdutil/git_shown.h"
#include "core/strings.h"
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

// At the start of a refspec "+" asks git to force the update, so a branch
// name beginning with it is refused along with everything git would misread.
bool isCheckoutBranchName(std::string_view name) { return git::isValidBranchName(name) && !name.starts_with('+'); }

// The service may give the SHA abbreviated; git always gives it whole.
bool sameCommit(std::string_view fetched, std::string_view expected) {
  return expected.size() <= fetched.size() && strings::equalsIgnoringCase(fetched.substr(0, expected.size()), expected);
}

// Moves `local` to `tip` only by fast-forward: a branch in use through a
// merge, so the working tree follows; any other branch by its ref alone,
// checked against the value it had.
Status moveBranch(git::Git& g, IOStreams& io, const std::string& local, const std::string& tip, bool inUse) {
  const std::string ref = "refs/heads/" + local;
  auto old = g.output({"rev-parse", "--verify", "--quiet", ref});
  const std::string before = old ? std::string(strings::trimSpace(*old)) : std::string();
  if (!before.empty() && before != tip && !g.output({"merge-base", "--is-ancestor", before, tip}))
    return Error::make(fmt::format(
        "branch {} has commits that are not in the pull request; not updating it (delete it or use --branch)", local));
  if (inUse) {
    if (Status st = cmdutil::runGitShown(g, io, {}, {"merge", "--ff-only", "--end-of-options", tip}); !st)
      return Error::wrap(fmt::format("failed to update branch {}", local), st.error());
    return {};
  }
  if (auto r = g.output({"update-ref", "-m", "qv pr checkout", ref, tip, before}); !r)
    return Error::wrap(fmt::format("failed to update branch {}", local), r.error());
  return {};
}

// Where the branch's upstream lives.
struct TrackSource {
  std::string remote;        // empty: a remote of the wanted name is someone else's
  std::string otherAddress;  // then: where that remote points
  bool isFork = false;
};

// A remote that already points at the fork (by either of its addresses) is
// used whatever its name; otherwise one named after the fork's owner is
// added. A remote of that name with another address is the user's own and
// stays as it is.
Result<TrackSource> prForkRemote(git::Git& g, const std::string& owner, const api::Repository& fork) {
  TrackSource src{{}, {}, true};
  // Exit status 1 only says no remote has an address.
  auto listed = g.output({"config", "--get-regexp", R"(^remote\..*\.url$)"});
  std::string sameName;
  if (listed) {
    for (std::string_view line : strings::split(strings::trimSpace(*listed), '\n')) {
      size_t blank = line.find(' ');
      if (blank == std::string_view::npos) continue;
      std::string_view key = line.substr(0, blank), url = line.substr(blank + 1);
      if (!key.starts_with("remote.") || !key.ends_with(".url") || key.size() <= 11) continue;
      std::string name(key.substr(7, key.size() - 11));
      if (!git::isValidRemoteName(name)) continue;
      if (url == fork.cloneUrl || (!fork.sshUrl.empty() && url == fork.sshUrl)) {
        src.remote = std::move(name);
        return src;
      }
      if (name == owner && sameName.empty()) sameName = url;
    }
  }
  if (!sameName.empty()) {
    src.otherAddress = std::move(sameName);
    return src;
  }
  if (auto r = g.runWithEnv({}, {"remote", "add", "--end-of-options", owner, fork.cloneUrl}); !r)
    return Error::wrap(fmt::format("failed to add remote {}", owner), r.error());
  src.remote = owner;
  return src;
}

// Sets the upstream without another fetch: the fetched tip becomes the
// remote-tracking branch (a fetch by address leaves that alone; one from
// origin by name has moved it already), then branch.<local>.remote/merge.
Status trackPrHead(git::Git& g, const TrackSource& src, const std::string& local, const std::string& ref,
                   const std::string& tip) {
  if (src.isFork) {
    if (auto r = g.output({"update-ref", "-m", "qv pr checkout", "refs/remotes/" + src.remote + "/" + ref, tip}); !r)
      return r.error();
  }
  for (const auto& [key, value] : {std::pair{"remote", src.remote}, std::pair{"merge", "refs/heads/" + ref}}) {
    if (auto r = g.runWithEnv({}, {"config", "--end-of-options", "branch." + local + "." + key, value}); !r)
      return r.error();
  }
  return {};
}

Status checkoutRun(CheckoutOptions& o) {
  if (!o.branchName.empty() && !isCheckoutBranchName(o.branchName)) {
    return Error::cli(ExitCode::Usage, fmt::format("invalid branch name \"{}\": use a valid git branch name not beginning with \"-\"",
                                     o.branchName));
  }
  ColorScheme cs = o.io->colorScheme();
  auto t = cmdutil::clientAndNamedRepo(*o.factory, o.repository);
  if (!t) return t.error();
  const Repo& repo = t->repo;

  auto pr = api::getPullRequest(*t->client, repo, o.number);
  if (!pr) return prNotFound(pr.error(), o.number, repo);
  if (!pr->head || pr->head->ref.empty()) return Error::make(fmt::format("PR #{} has no head branch", o.number));
  const api::PrBranch& head = *pr->head;
  if (!isCheckoutBranchName(head.ref))
    return Error::make(fmt::format("refusing head branch name \"{}\": not a valid git branch name", head.ref));
  if (!head.sha.empty())
    if (Status st = git::requireCommitSha("head commit", head.sha); !st) return st;
  const std::string local = o.branchName.empty() ? head.ref : o.branchName;

  // The branch lives where the pull request says: a fork's own repository,
  // never a branch of the same name in the base repository.
  std::string remote = "origin";
  std::string forkOwner;
  git::EnvMap env;
  const bool fork = head.repo && head.repo->fullName != repo.owner + "/" + repo.name;
  if (fork) {
    remote = head.repo->cloneUrl;
    if (Status st = git::requireCloneAddress("head repository clone address", remote); !st)
      return Error::wrap("failed to fetch branch", st.error());
    forkOwner = head.repo->fullName.substr(0, head.repo->fullName.find('/'));
    if (Status st = git::requireRemoteName("head repository owner", forkOwner); !st) return st;
    env = git::remoteTransferEnv();
  }

  git::Git g(o.factory->gitRunner());
  // Fetched by its full name into FETCH_HEAD only: no local branch moves
  // before the commit is known to be the pull request's.
  if (Status st = cmdutil::runGitShown(g, *o.io, env, {"fetch", "--end-of-options", remote, "refs/heads/" + head.ref});
      !st)
    return Error::wrap("failed to fetch branch", st.error());
  auto fetched = g.output({"rev-parse", "--verify", "--quiet", "FETCH_HEAD^{commit}"});
  if (!fetched) return Error::wrap("failed to fetch branch", fetched.error());
  const std::string tip(strings::trimSpace(*fetched));
  if (!head.sha.empty() && !sameCommit(tip, head.sha))
    return Error::make(
        fmt::format("fetched branch does not match the pull request head (expected {}, got {})", head.sha, tip));

  auto current = g.currentBranch();
  const bool inUse = current && *current == local;
  if (Status st = moveBranch(g, *o.io, local, tip, inUse); !st) return st;
  // This git's checkout takes no --end-of-options; the name cannot begin with
  // "-", and the trailing "--" keeps it from being read as a path.
  if (!inUse)
    if (Status st = cmdutil::runGitShown(g, *o.io, {}, {"checkout", local, "--"}); !st)
      return Error::wrap("failed to checkout branch", st.error());

  TrackSource source{"origin", {}, false};
  if (fork) {
    auto found = prForkRemote(g, forkOwner, *head.repo);
    if (!found) return found.error();
    source = std::move(*found);
  }
  if (!source.remote.empty()) {
    if (Status st = trackPrHead(g, source, local, head.ref, tip); !st)
      return Error::wrap(fmt::format("failed to make branch {} track {}/{}", local, source.remote, head.ref),
                         st.error());
  }

  o.io->out().write(fmt::format("{} Checked out PR #{} to branch {}\n", cs.successIcon(), o.number, local));
  if (source.remote.empty())
    o.io->errOut().write(fmt::format("{} Remote {} points at {}, not at {}; branch {} tracks nothing\n",
                                     cs.warningIcon(), forkOwner, source.otherAddress, head.repo->cloneUrl, local));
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
