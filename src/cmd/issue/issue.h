#pragma once
// The `issue` group: create, edit, list, view, close, reopen, comment (with
// comment edit), comments, label, prs, relations.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cmdutil/factory.h"

namespace qv::cmd::issue {

template <class Options>
using RunOverride = std::function<Status(Options&)>;

struct ListOptions {
  IOStreams* io = nullptr;
  Factory* factory = nullptr;
  std::string repository;
  std::string state;
  int limit = 30;
  std::string labels;
  std::string assignee;
  std::string milestone;
  std::string creator;
  std::string sort;
  std::string direction;
  std::string since;
  std::string createdAfter;
  std::string createdBefore;
  std::string updatedAfter;
  std::string updatedBefore;
  std::string search;
  int page = 0;
  std::string format;
  std::string timeFormat;
  std::string templateText;
  bool json = false;
};

struct ViewOptions {
  IOStreams* io = nullptr;
  Factory* factory = nullptr;
  std::string repository;
  int number = 0;
  bool comments = false;
  bool web = false;
  std::string timeFormat;
  // Replaceable so tests can pin relative times and keep the browser shut.
  std::function<int64_t()> nowUnix;
  std::function<Status(std::string_view)> openBrowser;
  bool json = false;
};

struct CreateOptions {
  IOStreams* io = nullptr;
  Factory* factory = nullptr;
  std::string repository;
  std::string title;
  std::string body;
  std::string bodyFile;
  std::vector<std::string> labels;
  std::vector<std::string> assignees;
  int milestone = 0;
  bool dryRun = false;
  std::string templatePath;
  bool securityHole = false;
  std::string issueType;
  std::string issueSeverity;
  std::string customFieldsJSON;
  std::string customFieldsFile;
  bool json = false;
};

struct EditOptions {
  IOStreams* io = nullptr;
  Factory* factory = nullptr;
  std::string repository;
  int number = 0;
  std::string title;
  std::string body;
  std::string bodyFile;
  std::string state;
  std::vector<std::string> assignees;
  std::vector<std::string> labels;
  int milestone = 0;
  bool securityHole = false;
  bool yes = false;
  bool json = false;
};

// close and reopen share one record.
struct StateOptions {
  IOStreams* io = nullptr;
  Factory* factory = nullptr;
  std::string repository;
  int number = 0;
  std::string comment;
  bool yes = false;
  bool json = false;
};
using CloseOptions = StateOptions;
using ReopenOptions = StateOptions;

struct CommentOptions {
  IOStreams* io = nullptr;
  Factory* factory = nullptr;
  std::string repository;
  int number = 0;
  std::string body;
  std::string bodyFile;
  bool json = false;
};

struct CommentEditOptions {
  IOStreams* io = nullptr;
  Factory* factory = nullptr;
  std::string repository;
  std::string id;
  std::string body;
  std::string bodyFile;
};

struct CommentsOptions {
  IOStreams* io = nullptr;
  Factory* factory = nullptr;
  std::string repository;
  int number = 0;
  int limit = 0;
  std::string order;
  std::string since;
  bool json = false;
};

struct LabelOptions {
  IOStreams* io = nullptr;
  Factory* factory = nullptr;
  std::string repository;
  int number = 0;
  std::vector<std::string> add;
  std::string remove;
  bool list = false;
  bool json = false;
};

struct PrsOptions {
  IOStreams* io = nullptr;
  Factory* factory = nullptr;
  std::string repository;
  int number = 0;
  int mode = 0;
  bool json = false;
};

struct RelationsOptions {
  IOStreams* io = nullptr;
  Factory* factory = nullptr;
  std::string repository;
  std::string state;
  int limit = 100;
  int mode = 1;
  bool json = false;
};

std::unique_ptr<cli::Command> newCmdIssue(Factory& f);

std::unique_ptr<cli::Command> newCmdList(Factory& f, RunOverride<ListOptions> runF = {});
std::unique_ptr<cli::Command> newCmdView(Factory& f, RunOverride<ViewOptions> runF = {});
std::unique_ptr<cli::Command> newCmdCreate(Factory& f, RunOverride<CreateOptions> runF = {});
std::unique_ptr<cli::Command> newCmdEdit(Factory& f, RunOverride<EditOptions> runF = {});
std::unique_ptr<cli::Command> newCmdClose(Factory& f, RunOverride<CloseOptions> runF = {});
std::unique_ptr<cli::Command> newCmdReopen(Factory& f, RunOverride<ReopenOptions> runF = {});
std::unique_ptr<cli::Command> newCmdComment(Factory& f, RunOverride<CommentOptions> runF = {});
std::unique_ptr<cli::Command> newCmdCommentEdit(Factory& f, RunOverride<CommentEditOptions> runF = {});
std::unique_ptr<cli::Command> newCmdComments(Factory& f, RunOverride<CommentsOptions> runF = {});
std::unique_ptr<cli::Command> newCmdLabel(Factory& f, RunOverride<LabelOptions> runF = {});
std::unique_ptr<cli::Command> newCmdPrs(Factory& f, RunOverride<PrsOptions> runF = {});
std::unique_ptr<cli::Command> newCmdRelations(Factory& f, RunOverride<RelationsOptions> runF = {});

Status listRun(ListOptions& opts);
Status viewRun(ViewOptions& opts);
Status createRun(CreateOptions& opts);
Status editRun(EditOptions& opts);
Status closeRun(CloseOptions& opts);
Status reopenRun(ReopenOptions& opts);
Status commentRun(CommentOptions& opts);
Status commentEditRun(CommentEditOptions& opts);
Status commentsRun(CommentsOptions& opts);
Status labelRun(LabelOptions& opts);
Status prsRun(PrsOptions& opts);
Status relationsRun(RelationsOptions& opts);

}  // namespace qv::cmd::issue
