// close, reopen and ready: one shape, a typed confirmation and one state change.
#include <fmt/format.h>

#include "api/client.h"
#include "api/pulls.h"
#include "cmd/pr/pr.h"
#include "cmd/pr/shared.h"
#include "cmdutil/auth_client.h"
#include "cmdutil/command.h"
#include "cmdutil/output_flags.h"
#include "cmdutil/json_output.h"
#include "cmdutil/confirm.h"
#include "cmdutil/links.h"
#include "term/color.h"

namespace qv::cmd::pr {
namespace {

// Shared by close and reopen, whose flags are the same. This lets both be built by newStateCmd and
// use the helpers below.
struct StateOptions : cmdutil::CommandOptions {
  std::string repository;
  int64_t number = 0;
  std::string comment;
  bool yes = false;
  cmdutil::JsonOutput json;
};

// The two direction flags are kept apart so that giving both can be detected. Giving neither means
// ready.
struct ReadyOptions : cmdutil::CommandOptions {
  std::string repository;
  int64_t number = 0;
  bool wip = false;
  bool ready = false;
  bool yes = false;
  cmdutil::JsonOutput json;
};

// The prompt is built from the options and the repository alone, without reading the pull request.
// For close and reopen a wrong number therefore shows up only when the first request fails.
Status confirm(const StateOptions& o, const Repo& repo, std::string_view verb) {
  std::string prompt = fmt::format("! This will {} PR #{} in {}/{}\nType the PR number to confirm: ", verb, o.number,
                                   repo.owner, repo.name);
  return cmdutil::confirmOrAbort(o.io, o.yes, std::to_string(o.number), prompt);
}

// An empty comment counts as success, so callers can call this unconditionally. Where the call
// stands relative to the state change is up to each caller.
Status addComment(const StateOptions& o, const cmdutil::ClientAndRepo& t) {
  if (o.comment.empty()) return {};
  api::CreatePrCommentOptions req;
  req.body = o.comment;
  if (auto c = api::createPrComment(*t.client, t.repo, o.number, req); !c)
    return Error::wrap("failed to add comment", c.error());
  return {};
}

// Writes either the ready-made line or a JSON object, never both. The state and the address start
// from the service's reply in `pr`, while the number and comment are those the user gave.
Status writeStateResult(const StateOptions& o, const cmdutil::ClientAndRepo& t, const api::PullRequest& pr,
                        const std::string& line) {
  if (!o.json) {
    o.io->out().write(line);
    return {};
  }
  Json j = Json::object();
  j["number"] = o.number;
  j["state"] = pr.state;
  j["owner"] = t.repo.owner;
  j["repo"] = t.repo.name;
  j["url"] = cmdutil::resolvePRURL(pr.htmlUrl, cmdutil::linkHost(), t.repo.owner, t.repo.name, o.number);
  if (!o.comment.empty()) j["comment"] = o.comment;
  return cmdutil::printJSON(*o.io, o.json, j);
}

// Confirmation comes before both requests. If the comment fails, the close is not attempted and
// the pull request stays as it was. If the close fails, the comment has already been posted.
Status closeRun(StateOptions& o) {
  ColorScheme cs = o.io->colorScheme();
  auto t = cmdutil::clientAndRepo(*o.factory, o.repository);
  if (!t) return t.error();
  if (Status st = confirm(o, t->repo, "close"); !st) return st;
  // The comment goes first: it explains the close.
  if (Status st = addComment(o, *t); !st) return st;
  auto pr = api::closePullRequest(*t->client, t->repo, o.number);
  if (!pr) return Error::wrap("failed to close PR", pr.error());
  // The failure icon marks the closed state here, not an error: this line is reached only after
  // the close succeeded.
  return writeStateResult(o, *t, *pr,
                          fmt::format("{} Closed PR #{} in {}/{}\n", cs.failureIcon(), o.number, t->repo.owner, t->repo.name));
}

// Runs the same steps as closeRun with the last two requests swapped. If the comment fails here,
// the command returns an error although the pull request is already open again, and no result is
// written.
Status reopenRun(StateOptions& o) {
  ColorScheme cs = o.io->colorScheme();
  auto t = cmdutil::clientAndRepo(*o.factory, o.repository);
  if (!t) return t.error();
  if (Status st = confirm(o, t->repo, "reopen"); !st) return st;
  auto pr = api::reopenPullRequest(*t->client, t->repo, o.number);
  if (!pr) return Error::wrap("failed to reopen PR", pr.error());
  // Only once the pull request is open again.
  if (Status st = addComment(o, *t); !st) return st;
  return writeStateResult(o, *t, *pr,
                          fmt::format("{} Reopened PR #{} in {}/{}\n", cs.successIcon(), o.number, t->repo.owner, t->repo.name));
}

// Reads the pull request before asking, so an unknown number is reported without a prompt. The
// fetched title is needed again for the update.
Status readyRun(ReadyOptions& o) {
  ColorScheme cs = o.io->colorScheme();
  auto t = cmdutil::clientAndRepo(*o.factory, o.repository);
  if (!t) return t.error();
  // `ready` is read only here. It picks nothing that the default would not, but it makes the
  // contradiction with --wip visible.
  if (o.wip && o.ready) return Error::cli(ExitCode::Usage, "cannot use both --wip and --ready");
  auto pr = api::getPullRequest(*t->client, t->repo, o.number);
  if (!pr) return prNotFound(pr.error(), o.number, t->repo);

  // --wip gives true; --ready or no flag at all gives false. The prompt, the request and the text
  // output all follow this one value.
  bool draft = o.wip;
  std::string prompt =
      fmt::format("! This will {} #{} in {}/{}\nType the PR number to confirm: ",
                  draft ? "mark PR as work-in-progress" : "mark PR as ready", o.number, t->repo.owner, t->repo.name);
  if (Status st = cmdutil::confirmOrAbort(o.io, o.yes, std::to_string(o.number), prompt); !st) return st;

  api::UpdatePullRequestOptions upd;
  // The update carries the title as it was read above together with the new draft value, so the
  // command means to change only the draft status.
  upd.title = pr->title;
  upd.draft = draft;
  auto updated = api::updatePullRequest(*t->client, t->repo, o.number, upd);
  if (!updated) return Error::wrap("failed to update PR", updated.error());

  if (o.json) {
    Json j = Json::object();
    j["number"] = o.number;
    // Taken from the service's reply, while the text line below reports the status that was asked
    // for.
    j["draft"] = updated->draft;
    j["owner"] = t->repo.owner;
    j["repo"] = t->repo.name;
    j["url"] = cmdutil::resolvePRURL(updated->htmlUrl, cmdutil::linkHost(), t->repo.owner, t->repo.name, o.number);
    return cmdutil::printJSON(*o.io, o.json, j);
  }
  // Yellow sets the work-in-progress result apart from a pull request marked ready.
  std::string icon = draft ? cs.yellow("\xE2\x9C\x93") : cs.successIcon();
  o.io->out().write(fmt::format("{} Marked PR #{} as {}\n", icon, o.number,
                                draft ? "work-in-progress" : "ready for review"));
  return {};
}

// The parts in which close and reopen differ. All the members are plain pointers of the same type,
// so an initializer with two of them swapped would still compile: keep the values in the order
// declared here.
struct StateHelp {
  const char* use;
  const char* shortText;
  const char* longFirst;
  const char* example;
  const char* commentUsage;
};

// Builds close or reopen from its texts and its run function. Because `run` takes a StateOptions,
// `o` points to such a record, and the flags bound here are the ones closeRun and reopenRun read.
// ready has other flags and no comment, so newCmdReady does this work itself.
std::unique_ptr<cli::Command> newStateCmd(Factory& f, const StateHelp& h, Status (*run)(StateOptions&)) {
  auto [cmd, o] = cmdutil::newCommand(f, h.use, h.shortText, run);
  cmd->longText = std::string(h.longFirst) + "\n\n\tNon-interactive mode: Requires --yes to skip confirmation.";
  cmd->example = h.example;
  cmd->args = cli::exactArgs(1);
  auto& fl = cmd->flags();
  cmdutil::addRepoFlag(*cmd, &o->repository);
  fl.addString(&o->comment, "comment", 'c', "", h.commentUsage);
  fl.addBool(&o->yes, "yes", 0, false, "Skip confirmation prompt");
  cmdutil::addJSONOutputFlags(*cmd, &o->json);
  bindPrNumber(*cmd, &o->number);
  return std::move(cmd);
}

}  // namespace

std::unique_ptr<cli::Command> newCmdClose(Factory& f) {
  // Static storage keeps the record alive after the return, and the string literals it points to
  // last for the whole program.
  static constexpr StateHelp kHelp{
      "close <number>", "Close a pull request", "Close a pull request in a Quarvel repository.",
      "  # Close pull request 123\n"
      "  $ qv pr close 123\n\n"
      "  # Leave a comment first, without the prompt\n"
      "  $ qv pr close 123 --comment \"Not needed anymore\" --yes\n\n"
      "  # Output as JSON\n"
      "  $ qv pr close 123 --yes --json",
      "Add a comment before closing"};
  return newStateCmd(f, kHelp, closeRun);
}

std::unique_ptr<cli::Command> newCmdReopen(Factory& f) {
  static constexpr StateHelp kHelp{
      "reopen <number>", "Reopen a closed pull request", "Reopen a closed pull request in a Quarvel repository.",
      "  # Reopen pull request 123\n"
      "  $ qv pr reopen 123\n\n"
      "  # Leave a comment afterwards\n"
      "  $ qv pr reopen 123 --comment \"Reopening for further changes\"\n\n"
      "  # Without the prompt\n"
      "  $ qv pr reopen 123 --yes\n\n"
      "  # Output as JSON\n"
      "  $ qv pr reopen 123 --yes --json",
      "Add a comment after reopening"};
  return newStateCmd(f, kHelp, reopenRun);
}

// --wip and --ready are both plain switches with no rule between them at this level; readyRun
// refuses the pair when it runs.
std::unique_ptr<cli::Command> newCmdReady(Factory& f) {
  auto [cmd, o] = cmdutil::newCommand(f, "ready <number>", "Toggle PR ready/wip status", readyRun);
  cmd->longText =
      "Toggle a pull request between ready and work-in-progress (draft) status.\n\n"
      "\tNon-interactive mode: Requires --yes to skip confirmation.";
  cmd->example =
      "  # Mark pull request 123 ready for review\n"
      "  $ qv pr ready 123\n\n"
      "  # Mark it as work in progress\n"
      "  $ qv pr ready 123 --wip\n\n"
      "  # Without the prompt\n"
      "  $ qv pr ready 123 --yes\n\n"
      "  # Output as JSON\n"
      "  $ qv pr ready 123 --yes --json";
  cmd->args = cli::exactArgs(1);
  auto& fl = cmd->flags();
  cmdutil::addRepoFlag(*cmd, &o->repository);
  fl.addBool(&o->wip, "wip", 'w', false, "Mark as work-in-progress");
  fl.addBool(&o->ready, "ready", 'r', false, "Mark as ready for review");
  fl.addBool(&o->yes, "yes", 0, false, "Skip confirmation prompt");
  cmdutil::addJSONOutputFlags(*cmd, &o->json);
  bindPrNumber(*cmd, &o->number);
  return std::move(cmd);
}

}  // namespace qv::cmd::pr
