#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cmd/auth/auth.h"
#include "cmd/auth/token_choice.h"
#include "git/git.h"
#include "term/color.h"
#include "cmdutil/command.h"

namespace qv::cmd::auth {
namespace {

// The running program, so the helper git starts is this very qv whatever PATH holds.
Result<std::string> setupGitSelfPath() {
  std::string buf(4096, '\0');
  ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
  if (n <= 0 || static_cast<size_t>(n) >= buf.size())
    return Error::make(fmt::format("failed to find the path of this program: {}", n < 0 ? std::strerror(errno) : "too long"));
  buf.resize(static_cast<size_t>(n));
  return buf;
}

// git hands a helper that begins with "!" to the shell: the path goes in
// single quotes, each quote inside closed, escaped and reopened.
std::string setupGitShellWord(std::string_view s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

std::string gitCredentialHelper(std::string_view program) {
  return "!" + setupGitShellWord(program) + " auth git-credential";
}

namespace {

struct SetupGitOptions : cmdutil::CommandOptions {
  std::string hostname;
};

Status setupGitRun(SetupGitOptions& o) {
  // Only a stored sign-in counts: git must keep working once the shell's
  // environment token is gone.
  auto choice = chooseToken(*o.factory, o.hostname, true);
  if (!choice) return choice.error();
  const std::string& host = choice->host;
  if (choice->token.token.empty())
    return Error::cli(ExitCode::Auth, fmt::format("not logged in to {}; run qv auth login", host));
  auto self = setupGitSelfPath();
  if (!self) return self.error();

  const std::string key = fmt::format("credential.https://{}.helper", host);
  const std::string helper = gitCredentialHelper(*self);
  git::Git g(o.factory->gitRunner());
  // The empty entry drops helpers configured earlier for this address only.
  auto current = g.output({"config", "--global", "--get-all", "--end-of-options", key});
  const bool configured = current && *current == "\n" + helper + "\n";
  if (!configured) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"config", "--global", "--replace-all", "--end-of-options", key, ""},
          std::vector<std::string>{"config", "--global", "--add", "--end-of-options", key, helper}}) {
      if (auto r = g.runWithEnv({}, args); !r) return Error::wrap("failed to configure git", r.error());
    }
  }

  ColorScheme cs = o.io->colorScheme();
  o.io->out().write(fmt::format("{} {} git to sign in to https://{} with qv\n  {} = {}\n", cs.successIcon(),
                                configured ? "Already configured" : "Configured", host, key, helper));
  return {};
}

}  // namespace

std::unique_ptr<cli::Command> newCmdSetupGit(Factory& f) {
  auto [cmd, opts] = cmdutil::newCommand(f, "setup-git", "Make git use qv's sign-in over HTTPS", setupGitRun);
  cmd->longText =
      "Configure git, in your global git configuration, to take its credentials for https://<host> from qv, "
      "so clones, fetches and pushes over HTTPS use the sign-in of `qv auth login`.\n\n"
      "Credential helpers configured before for that address are dropped; other addresses keep theirs. "
      "The token itself is never written into git's configuration.";
  cmd->example =
      "  $ qv auth setup-git\n"
      "  $ qv auth setup-git --hostname quarvel.example.com";
  cmd->args = cli::noArgs();
  cmd->flags().addString(&opts->hostname, "hostname", 'H', "", "The hostname to configure git for");
  return std::move(cmd);
}

}  // namespace qv::cmd::auth
