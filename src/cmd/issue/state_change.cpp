/*
 * Carries out an issue state change for whichever command supplies the wording and the API
 * operation. newStateChangeCmd binds the flags and the issue number to a StateOptions, which the
 * run callback it was given receives. stateChangeRun then resolves the repository, asks for
 * confirmation, posts the optional comment, calls w.change and reports the result. The first
 * failing step ends the run, so the order decides what has already been sent.
 */
#include "cmd/issue/state_change.h"
#include "cmdutil/command.h"

#include <fmt/format.h>

#include "api/issues.h"
#include "api/records/requests.h"
#include "cmd/issue/shared.h"
#include "cmdutil/output_flags.h"
#include "cmdutil/json_output.h"
#include "cmdutil/confirm.h"
#include "term/color.h"

namespace qv::cmd::issue {

Status stateChangeRun(StateOptions& o, const StateChangeWords& w) {
  ColorScheme cs = o.io->colorScheme();
  auto t = clientAndRepo(*o.factory, o.repository);
  if (!t) return t.error();

  std::string prompt = fmt::format("! This will {} issue #{} in {}/{}\nType the issue number to confirm: ", w.verb,
                                   o.number, t->repo.owner, t->repo.name);
  // The expected answer is the bare number: for issue 42 it is "42", although the prompt shows
  // "#42".
  if (Status st = cmdutil::confirmOrAbort(o.io, o.yes, std::to_string(o.number), prompt); !st) return st;

  // Posted before the state change: if the comment fails, the issue keeps its state; if the change
  // fails, the comment is already there.
  if (!o.comment.empty()) {
    api::CommentBody req;
    req.body = o.comment;
    auto c = api::createIssueComment(*t->client, t->repo, o.number, req);
    if (!c) return Error::wrap("failed to add comment", c.error());
  }
  auto is = w.change(*t->client, t->repo, o.number);
  if (!is) return Error::wrap(fmt::format("failed to {} issue", w.verb), is.error());

  if (o.json) {
    Json j = Json::object();
    j["number"] = o.number;
    j["state"] = is->state;
    j["owner"] = t->repo.owner;
    j["repo"] = t->repo.name;
    j["url"] = is->htmlUrl;
    if (!o.comment.empty()) j["comment"] = o.comment;
    return cmdutil::printJSON(*o.io, o.json, j);
  }
  // failureMark only picks the symbol; this point is reached only after the change succeeded.
  std::string mark = w.failureMark ? cs.failureIcon() : cs.successIcon();
  o.io->out().write(fmt::format("{} {} issue #{} in {}/{}\n", mark, w.past, is->number, t->repo.owner, t->repo.name));
  return {};
}

std::unique_ptr<cli::Command> newStateChangeCmd(Factory& f, const StateChangeHelp& help, Status (*run)(StateOptions&)) {
  auto [cmd, opts] = cmdutil::newCommand(f, help.use, help.shortText, run);
  cmd->longText = help.longText;
  cmd->example = help.example;
  cmd->args = cli::exactArgs(1);
  auto& fl = cmd->flags();
  cmdutil::addRepoFlag(*cmd, &opts->repository);
  fl.addString(&opts->comment, "comment", 'c', "", help.commentUsage);
  fl.addBool(&opts->yes, "yes", 0, false, "Skip confirmation prompt");
  cmdutil::addJSONOutputFlags(*cmd, &opts->json);
  cmd->bindIntArg(&opts->number, "invalid issue number");
  // cmd is a structured binding, which a return statement does not move implicitly, and a
  // unique_ptr cannot be copied.
  return std::move(cmd);
}

}  // namespace qv::cmd::issue
