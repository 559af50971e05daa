/*
 * Turns questions about the working copy, and clone requests, into git argument lists and reads
 * the answers back. Each call goes through the shared Runner, which can be replaced by the second
 * constructor. Queries use output and so see standard output alone; the calls that change things
 * use the combined or forwarded modes, where git's messages matter. The repository lookup is a
 * chain: list the remotes, choose one, ask for its address, parse it.
 */
#include "git/git.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/strings.h"

namespace qv::git {

Git::Git() : runner_(std::make_shared<ProcessRunner>()) {}
Git::Git(std::shared_ptr<Runner> runner) : runner_(std::move(runner)) {}

Result<std::string> Git::output(const std::vector<std::string>& args, const std::string& dir) {
  RunResult r = runner_->run(Invocation{args, dir, {}, OutputMode::Stdout});
  if (r.error) return *r.error;
  // The move is written out because a member of a local is not moved from implicitly on return.
  return std::move(r.output);
}

// A run that fails for another reason, such as git not starting, also reads as "no repository".
bool Git::isRepo() { return output({"rev-parse", "--git-dir"}).ok(); }

Result<std::string> Git::rootDir() {
  auto out = output({"rev-parse", "--show-toplevel"});
  if (!out) return Error::make("not in a git repository");
  return std::string(strings::trimSpace(*out));
}

Result<std::string> Git::currentBranch() {
  auto out = output({"branch", "--show-current"});
  if (!out) return Error::wrap("failed to get current branch", out.error());
  return std::string(strings::trimSpace(*out));
}

Result<std::vector<std::string>> Git::remotes() {
  auto out = output({"remote"});
  if (!out) return out.error();
  std::vector<std::string> names;
  // The view and the names split from it point into *out, so they are copied into strings before
  // it goes away. Empty output is tested first, so a repository without remotes gives an empty
  // list and not one empty name.
  std::string_view rest = strings::trimSpace(*out);
  if (!rest.empty())
    for (std::string_view name : strings::split(rest, '\n')) names.emplace_back(name);
  return names;
}

Result<std::string> Git::remoteURL(const std::string& remote) {
  auto out = output({"remote", "get-url", remote});
  if (!out) return Error::wrap("failed to get remote URL", out.error());
  return std::string(strings::trimSpace(*out));
}

Result<std::string> Git::defaultRemote() {
  auto names = remotes();
  if (!names) return names.error();
  if (names->empty()) return Error::make("no remotes found");
  // Remotes "fork" and "origin" give "origin"; "fork" and "upstream" give "fork", the first one
  // git listed.
  for (const auto& n : *names)
    if (n == "origin") return n;
  return names->front();
}

Result<Repo> Git::currentRepo() {
  // Each step's error is passed on unchanged, and a remote whose address parseRepo does not accept
  // is an error as well.
  auto remote = defaultRemote();
  if (!remote) return remote.error();
  auto url = remoteURL(*remote);
  if (!url) return url.error();
  return parseRepo(*url);
}

Result<std::string> Git::runInDirWithEnv(const std::string& dir, const EnvMap& env,
                                         const std::vector<std::string>& args) {
  RunResult r = runner_->run(Invocation{args, dir, env, OutputMode::Combined});
  if (r.error) {
    // Git explains a failure in its output, so that text joins the message, while the runner's own
    // error stays attached as the cause.
    return Error::withCause(
        fmt::format("git {}: {}: {}", fmt::join(args, " "), r.error->message(), r.output), *r.error);
  }
  return std::move(r.output);
}

Status Git::runForwarded(const EnvMap& env, const std::vector<std::string>& args, const OutputSink& out,
                         const OutputSink& err) {
  RunResult r = runner_->run(Invocation{args, {}, env, OutputMode::Forward, out, err});
  if (r.error) return *r.error;
  return {};
}

Result<std::string> Git::runWithEnv(const EnvMap& env, const std::vector<std::string>& args) {
  return runInDirWithEnv({}, env, args);
}

Status Git::cloneWithProtocol(const Repo& repo, const std::string& dir, std::string_view protocol,
                              int depth) {
  std::vector<std::string> args{"clone"};
  // Depth 1 puts "--depth 1" ahead of the "--", since git takes nothing after that mark as an
  // option.
  if (depth > 0) {
    args.emplace_back("--depth");
    args.push_back(std::to_string(depth));
  }
  args.emplace_back("--");  // an address beginning with "-" is never an option
  args.push_back(gitURL(repo, protocol));
  // A directory such as "--upload-pack=..." must stay a directory, not become an option.
  if (!dir.empty()) args.push_back(dir.starts_with('-') ? "./" + dir : dir);
  auto r = runWithEnv({}, args);
  if (!r) return r.error();
  return okStatus();
}

}  // namespace qv::git
