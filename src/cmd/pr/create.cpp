/*
 * Opens a pull request from flags, optionally taking title and body from the last commit, and
 * prints it or shows it in a browser. createRun gathers its input in a fixed order: repository and
 * client, commit message, title check, body, head branch. The request goes out only when each of
 * these has succeeded, so a failure up to that point creates nothing. fillFromLastCommit works by
 * writing into the shared CreateOptions, which is why it must run before title and body are read.
 */
#include <fmt/format.h>

#include "api/client.h"
#include "api/pulls.h"
#include "cmd/pr/pr.h"
#include "cmdutil/auth_client.h"
#include "cmdutil/command.h"
#include "cmdutil/output_flags.h"
#include "cmdutil/json_output.h"
#include "cmdutil/text_input.h"
#include "core/strings.h"
#include "git/git.h"
#include "term/color.h"

namespace qv::cmd::pr {
namespace {

// Title and body may change after parsing, when fill is set; the other fields keep what the flags
// gave them.
struct CreateOptions : cmdutil::CommandOptions {
  std::string repository;
  std::string title;
  std::string body;
  std::string bodyFile;
  std::string head;
  std::string base;
  bool draft = false;
  bool fill = false;
  bool web = false;
  cmdutil::JsonOutput json;
  std::string fork;
};

// First line the title; the rest, trimmed as a whole, the body.
void splitCommitMessage(std::string message, std::string& title, std::string& body) {
  // Line ends are unified first, so that one search for "\n" also serves messages written with
  // "\r\n".
  message = strings::replaceAll(message, "\r\n", "\n");
  size_t nl = message.find('\n');
  title = strings::trimSpace(message.substr(0, nl));
  // Without a line break nl is npos, and npos + 1 wraps to 0, which would repeat the title as the
  // body; hence the test. "Fix login\n\nKeep the session" gives the title "Fix login" and the body
  // "Keep the session", the blank line going in the trim.
  body = nl == std::string::npos ? std::string() : std::string(strings::trimSpace(message.substr(nl + 1)));
}

// Fills gaps only: a title or body given by flag stays, so --fill with --title takes just the body
// from the commit. A failing git call or an empty message is an error even if both flags were
// given.
Status fillFromLastCommit(CreateOptions& o) {
  git::Git g(o.factory->gitRunner());
  // %B is the whole raw message of the newest commit, subject and body together.
  auto out = g.output({"log", "-1", "--pretty=%B"});
  if (!out) return Error::wrap("failed to fill from last commit", out.error());
  std::string message(strings::trimSpace(*out));
  if (message.empty()) return Error::make("failed to fill from last commit: commit message is empty");
  std::string title, body;
  splitCommitMessage(message, title, body);
  if (o.title.empty()) o.title = title;
  if (o.body.empty()) o.body = body;
  // The file wins over both, without the two-source error.
  if (!o.bodyFile.empty()) o.body.clear();
  return {};
}

// An explicit --head is returned as it is, without asking git. Otherwise the current branch is
// used, and having none is a usage error since the flag can supply it.
Result<std::string> headBranch(const CreateOptions& o) {
  if (!o.head.empty()) return o.head;
  if (!o.factory->branch) return Error::cli(ExitCode::Usage, "head branch is required. Use --head flag");
  auto b = o.factory->branch();
  std::string name = b ? std::string(strings::trimSpace(*b)) : std::string();
  // "HEAD" is what git answers in place of a branch name when the checkout is detached, so it
  // cannot serve as a head branch.
  if (!b || name.empty() || name == "HEAD") return Error::cli(ExitCode::Usage, "could not determine current branch. Use --head flag");
  return name;
}

Status createRun(CreateOptions& o) {
  if (o.json && o.web) return Error::cli(ExitCode::Usage, "cannot use --json with --web");
  auto t = cmdutil::clientAndNamedRepo(*o.factory, o.repository);
  if (!t) return t.error();
  // Must precede the title check, as the commit may be what supplies the title.
  if (o.fill)
    if (Status st = fillFromLastCommit(o); !st) return st;
  if (o.title.empty()) return Error::cli(ExitCode::Usage, "title is required. Use --title flag");
  auto body = cmdutil::resolveBody(*o.io, o.body, o.bodyFile);
  if (!body) return body.error();
  auto head = headBranch(o);
  if (!head) return head.error();

  api::CreatePrOptions req;
  req.title = o.title;
  req.body = *body;
  req.head = *head;
  req.base = o.base;
  req.draft = o.draft;
  req.forkPath = o.fork;
  auto pr = api::createPullRequest(*t->client, t->repo, req);
  if (!pr) return Error::wrap("failed to create PR", pr.error());

  if (o.json) {
    // The user sent a body and the result has none. The warning goes to the error stream to keep
    // standard output parseable as JSON, and needs a positive number because the command it
    // suggests contains it.
    if (!body->empty() && pr->body.empty() && pr->number > 0)
      o.io->errOut().write(fmt::format(
          "warning: Quarvel create response did not include PR body, and the follow-up read did not return it. "
          "警告：PR 描述未能从远端返回；请运行 `quarvel pr view {} -R {}/{} --json` 核验远端 body。\n",
          pr->number, t->repo.owner, t->repo.name));
    return cmdutil::printJSON(*o.io, o.json, *pr);
  }
  ColorScheme cs = o.io->colorScheme();
  o.io->out().write(fmt::format("{} Created PR #{} in {}/{}\n  {}\n", cs.successIcon(), pr->number, t->repo.owner,
                                t->repo.name, pr->htmlUrl));
  if (!o.web) return {};
  o.io->out().write(fmt::format("Opening {} in your browser.\n", pr->htmlUrl));
  // The pull request already exists here, so an error from this step does not mean that creation
  // failed.
  if (Status st = o.factory->browser(pr->htmlUrl); !st) return Error::wrap("failed to open browser", st.error());
  return {};
}

}  // namespace

std::unique_ptr<cli::Command> newCmdCreate(Factory& f) {
  auto [cmd, o] = cmdutil::newCommand(f, "create", "Create a pull request", createRun);
  cmd->longText = "Create a new pull request in a Quarvel repository.";
  cmd->example =
      "  # Create a pull request from the current branch\n"
      "  $ qv pr create -R owner/repo --title \"Add feature\" --body \"Description\"\n\n"
      "  # Read the body from a file\n"
      "  $ qv pr create -R owner/repo --title \"Add feature\" --body-file description.md\n\n"
      "  # Read the body from standard input\n"
      "  $ echo \"Description\" | qv pr create -R owner/repo --title \"Add feature\" --body-file -\n\n"
      "  # Choose the head and base branches\n"
      "  $ qv pr create -R owner/repo --title \"Add feature\" --head feature-branch --base main\n\n"
      "  # Create a draft\n"
      "  $ qv pr create -R owner/repo --title \"WIP\" --draft\n\n"
      "  # Propose a branch of a fork to the upstream repository\n"
      "  $ qv pr create -R upstream/repo --fork myfork/repo --head feature-branch --title \"Add feature\"\n\n"
      "  # Output as JSON\n"
      "  $ qv pr create -R owner/repo --title \"Add feature\" --json";
  auto& fl = cmd->flags();
  cmdutil::addRepoFlag(*cmd, &o->repository);
  fl.addString(&o->title, "title", 't', "", "Title for the PR");
  fl.addString(&o->body, "body", 'b', "", "Body for the PR");
  // No short letter: F belongs to --fork in this command, unlike in comment and edit, where it
  // means --body-file.
  fl.addString(&o->bodyFile, "body-file", 0, "", "Read body from file (use - for stdin)");
  fl.addString(&o->head, "head", 'H', "", "Head branch (default: current branch)");
  // The default is set at the flag, so createRun passes base on without a fallback of its own.
  fl.addString(&o->base, "base", 'B', "main", "Base branch");
  fl.addBool(&o->draft, "draft", 'd', false, "Create as draft");
  fl.addBool(&o->fill, "fill", 'f', false, "Fill from last commit");
  fl.addBool(&o->web, "web", 'w', false, "Open in browser");
  cmdutil::addJSONOutputFlags(*cmd, &o->json);
  fl.addString(&o->fork, "fork", 'F', "", "Fork repository path for cross-repo PR (owner/repo)");
  return std::move(cmd);
}

}  // namespace qv::cmd::pr
