/*
 * Lists, adds or removes the labels of one issue, one action per run. newCmdLabel binds the flags
 * to a LabelOptions, and labelRun looks up the client and repository, then takes the first action
 * that is set, in the order list, add, remove. Each action makes one API call and reports either a
 * line of text or, through labelResult, a JSON object of a common shape.
 */
#include <fmt/format.h>

#include "api/issues.h"
#include "cmd/issue/issue.h"
#include "cmdutil/command.h"
#include "cmd/issue/shared.h"
#include "cmdutil/errors.h"
#include "cmdutil/output_flags.h"
#include "cmdutil/json_output.h"
#include "core/strings.h"
#include "term/color.h"

namespace qv::cmd::issue {
namespace {

// `add` holds several values while `remove` is one string, so a run can add many labels but remove
// one.
struct LabelOptions : cmdutil::CommandOptions {
  std::string repository;
  int number = 0;
  std::vector<std::string> add;
  std::string remove;
  bool list = false;
  cmdutil::JsonOutput json;
};

// Builds the JSON for all three actions. `labels` and `label` are written only when they hold
// something: a removal has `label` but no `labels`, and listing an issue without labels gives
// neither key.
Json labelResult(const LabelOptions& o, const cmdutil::ClientAndRepo& t, std::string_view action,
                 const std::vector<std::string>& labels, const std::string& label) {
  Json j = Json::object();
  j["number"] = o.number;
  j["owner"] = t.repo.owner;
  j["repo"] = t.repo.name;
  j["action"] = action;
  if (!labels.empty()) j["labels"] = labels;
  if (!label.empty()) j["label"] = label;
  return j;
}

Status labelRun(LabelOptions& o) {
  ColorScheme cs = o.io->colorScheme();
  auto t = clientAndRepo(*o.factory, o.repository);
  if (!t) return t.error();

  // Every branch returns, so flags of a later branch are not looked at: `--list --add bug` lists
  // and adds nothing.
  if (o.list) {
    auto is = api::getIssue(*t->client, t->repo, o.number);
    // The not-found text names the issue and repository, since a wrong number or a wrong -R value
    // can both lead here.
    if (!is)
      return cmdutil::wrapNotFound(is.error(),
                                   fmt::format("issue #{} not found in {}/{}", o.number, t->repo.owner, t->repo.name));
    std::vector<std::string> names;
    for (const auto& l : is->labels) names.push_back(l.name);
    // JSON is handled before the empty check, so an issue without labels still yields an object
    // instead of the sentence below.
    if (o.json) return cmdutil::printJSON(*o.io, o.json, labelResult(o, *t, "list", names, ""));
    if (names.empty()) {
      o.io->out().write(fmt::format("No labels on issue #{}\n", is->number));
      return {};
    }
    std::string s = fmt::format("Labels on issue #{}:\n", is->number);
    for (const auto& n : names) s += fmt::format("  {}\n", cs.cyan(n));
    o.io->out().write(s);
    return {};
  }

  if (!o.add.empty()) {
    // Each value is split again so a quoted "a,b" still names two labels.
    std::vector<std::string> names;
    for (const auto& v : o.add)
      for (std::string_view name : strings::split(v, ',')) names.emplace_back(name);
    auto labels = api::addIssueLabels(*t->client, t->repo, o.number, names);
    if (!labels) return Error::wrap("failed to add labels", labels.error());
    // The report uses the names the service returned, not the ones that were typed.
    std::vector<std::string> result;
    for (const auto& l : *labels) result.push_back(l.name);
    if (o.json) return cmdutil::printJSON(*o.io, o.json, labelResult(o, *t, "add", result, ""));
    o.io->out().write(
        fmt::format("{} Added labels to issue #{}: {}\n", cs.successIcon(), o.number, strings::join(result, ", ")));
    return {};
  }

  // The value goes out whole, unlike --add: `--remove a,b` asks for one label named "a,b".
  if (!o.remove.empty()) {
    if (Status st = api::removeIssueLabel(*t->client, t->repo, o.number, o.remove); !st)
      return Error::wrap("failed to remove label", st.error());
    if (o.json) return cmdutil::printJSON(*o.io, o.json, labelResult(o, *t, "remove", {}, o.remove));
    o.io->out().write(
        fmt::format("{} Removed label '{}' from issue #{}\n", cs.failureIcon(), o.remove, o.number));
    return {};
  }
  // Reached when no action flag was given, or only empty values. The repository lookup has run by
  // then, so its error would be seen first.
  return Error::cli(ExitCode::Usage, "specify --add, --remove, or --list");
}

}  // namespace

std::unique_ptr<cli::Command> newCmdLabel(Factory& f) {
  auto [cmd, opts] = cmdutil::newCommand(f, "label <number>", "Manage labels on an issue", labelRun);
  cmd->longText = "Add, remove, or list labels on an issue.";
  cmd->example =
      "  # Add labels\n"
      "  $ qv issue label 123 -R owner/repo --add bug,enhancement\n\n"
      "  # Remove a label\n"
      "  $ qv issue label 123 -R owner/repo --remove bug\n\n"
      "  # List labels\n"
      "  $ qv issue label 123 -R owner/repo --list";
  cmd->args = cli::exactArgs(1);
  auto& fl = cmd->flags();
  cmdutil::addRepoFlag(*cmd, &opts->repository);
  fl.addStringSlice(&opts->add, "add", 'a', {}, "Add labels (comma-separated)");
  fl.addString(&opts->remove, "remove", 'r', "", "Remove a label");
  // The short form `-l` means --list here, while in the edit and list commands it stands for
  // --label.
  fl.addBool(&opts->list, "list", 'l', false, "List labels");
  cmdutil::addJSONOutputFlags(*cmd, &opts->json);
  cmd->bindIntArg(&opts->number, "invalid issue number");
  return std::move(cmd);
}

}  // namespace qv::cmd::issue
