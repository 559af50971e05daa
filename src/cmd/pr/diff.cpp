/*
 * Shows what a pull request changes, as diff-like text or as a JSON summary without the changed
 * lines. diffRun makes two requests, first for the pull request and then for its files, and hands
 * both results to diffResultJson or renderDiff. Totals come from the service's own figures, not
 * from adding up the entries.
 */
#include <fmt/format.h>

#include "api/client.h"
#include "api/pulls.h"
#include "cmd/pr/pr.h"
#include "cmd/pr/shared.h"
#include "cmdutil/auth_client.h"
#include "cmdutil/command.h"
#include "cmdutil/output_flags.h"
#include "cmdutil/json_output.h"

namespace qv::cmd::pr {
namespace {

struct DiffOptions : cmdutil::CommandOptions {
  std::string repository;
  int64_t number = 0;
  cmdutil::JsonOutput json;
};

// A missing branch becomes an empty name, so output keeps its shape.
std::string branchRef(const std::optional<api::PrBranch>& b) { return b ? b->ref : std::string(); }

// The kind of change is read from which paths are present: just a new one means added, just an old
// one deleted, two different ones renamed. With "a.cpp" on both sides no such key is written,
// which marks a plain edit.
Json diffFileJson(const api::PrDiff& d) {
  Json j = Json::object();
  j["path"] = d.newPath;
  if (!d.oldPath.empty()) j["old_path"] = d.oldPath;
  // A file without statistics counts as 0 added and 0 removed, so both keys are present in each
  // entry.
  j["added"] = d.statistic ? d.statistic->additions : 0;
  j["removed"] = d.statistic ? d.statistic->deletions : 0;
  if (d.oldPath.empty() && !d.newPath.empty()) j["new_file"] = true;
  if (!d.oldPath.empty() && d.newPath.empty()) j["deleted"] = true;
  if (!d.oldPath.empty() && !d.newPath.empty() && d.oldPath != d.newPath) j["renamed"] = true;
  return j;
}

Json diffResultJson(const api::PullRequest& pr, const api::PrFilesResponse& files) {
  Json j = Json::object();
  j["number"] = pr.number;
  j["title"] = pr.title;
  j["head_branch"] = branchRef(pr.head);
  j["base_branch"] = branchRef(pr.base);
  j["added_lines"] = files.addedLines;
  j["removed_lines"] = files.removeLines;
  j["file_count"] = files.count;
  // Becomes an array at the first usable entry; with none, "files" is null and not []. Null
  // entries are skipped, so the list can be shorter than file_count.
  Json list = nullptr;
  for (const auto& d : files.diffs) {
    if (!d) continue;
    if (list.is_null()) list = Json::array();
    list.push_back(diffFileJson(*d));
  }
  j["files"] = std::move(list);
  return j;
}

std::string renderDiff(const api::PullRequest& pr, const api::PrFilesResponse& files) {
  std::string s = fmt::format("PR #{}: {}\nBranch: {} -> {}\nChanges: +{} -{} in {} file(s)\n\n", pr.number, pr.title,
                              branchRef(pr.head), branchRef(pr.base), files.addedLines, files.removeLines, files.count);
  for (const auto& d : files.diffs) {
    if (!d) continue;
    if (!d->newPath.empty()) {
      // The old path is used only for a rename, giving "a/old.cpp b/new.cpp"; an added file has no
      // old path and shows its new one on both sides.
      const std::string& from = !d->oldPath.empty() && d->oldPath != d->newPath ? d->oldPath : d->newPath;
      s += fmt::format("diff --git a/{} b/{}\n", from, d->newPath);
    }
    if (d->content) {
      for (const auto& line : d->content->text) {
        if (!line) continue;
        // Types other than "new" and "old" get a space, the mark of an unchanged line in a diff.
        const char* mark = line->type == "new" ? "+" : line->type == "old" ? "-" : " ";
        s += mark + line->lineContent + "\n";
      }
    }
    s += "\n";
  }
  return s;
}

Status diffRun(DiffOptions& o) {
  auto t = cmdutil::clientAndRepo(*o.factory, o.repository);
  if (!t) return t.error();
  auto pr = api::getPullRequest(*t->client, t->repo, o.number);
  // Asking for the pull request first lets a wrong number be reported through prNotFound before
  // the files are requested.
  if (!pr) return prNotFound(pr.error(), o.number, t->repo);
  auto files = api::getPrFiles(*t->client, t->repo, o.number);
  if (!files) return Error::wrap("failed to get PR diff", files.error());
  if (o.json) return cmdutil::printJSON(*o.io, o.json, diffResultJson(*pr, *files));
  o.io->out().write(renderDiff(*pr, *files));
  return {};
}

}  // namespace

std::unique_ptr<cli::Command> newCmdDiff(Factory& f) {
  auto [cmd, o] = cmdutil::newCommand(f, "diff <number>", "View changes in a pull request", diffRun);
  cmd->longText = "View the diff of a pull request.";
  cmd->example =
      "  # View the diff of pull request 123\n"
      "  $ qv pr diff 123\n\n"
      "  # Output a summary as JSON\n"
      "  $ qv pr diff 123 --json";
  cmd->args = cli::exactArgs(1);
  cmdutil::addRepoFlag(*cmd, &o->repository);
  cmdutil::addJSONOutputFlags(*cmd, &o->json);
  bindPrNumber(*cmd, &o->number);
  return std::move(cmd);
}

}  // namespace qv::cmd::pr
