#pragma once
// The `issue` group: create, edit, list, view, close, reopen, comment (with
// comment edit), comments, label, prs, relations.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cmdutil/command.h"
#include "cmdutil/output_flags.h"
#include "cmdutil/factory.h"

namespace qv::cmd::issue {

struct ListOptions : cmdutil::CommandOptions {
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
  cmdutil::ListOutputFlags output;
};

struct ViewOptions : cmdutil::CommandOptions {
  std::string repository;
  int number = 0;
  bool comments = false;
  bool web = false;
  std::string timeFormat;
  bool json = false;
};

struct CreateOptions : cmdutil::CommandOptions {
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

struct EditOptions : cmdutil::CommandOptions {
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
struct StateOptions : cmdutil::CommandOptions {
  std::string repository;
  int number = 0;
  std::string comment;
  bool yes = false;
  bool json = false;
};
using CloseOptions = StateOptions;
using ReopenOptions = StateOptions;

struct CommentOptions : cmdutil::CommandOptions {
  std::string repository;
  int number = 0;
  std::string body;
  std::string bodyFile;
  bool json = false;
};

struct CommentEditOptions : cmdutil::CommandOptions {
  std::string repository;
  std::string id;
  std::string body;
  std::string bodyFile;
};

struct CommentsOptions : cmdutil::CommandOptions {
  std::string repository;
  int number = 0;
  int limit = 0;
  std::string order;
  std::string since;
  bool json = false;
};

struct LabelOptions : cmdutil::CommandOptions {
  std::string repository;
  int number = 0;
  std::vector<std::string> add;
  std::string remove;
  bool list = false;
  bool json = false;
};

struct PrsOptions : cmdutil::CommandOptions {
  std::string repository;
  int number = 0;
  int mode = 0;
  bool json = false;
};

struct RelationsOptions : cmdutil::CommandOptions {
  std::string repository;
  std::string state;
  int limit = 100;
  int mode = 1;
  bool json = false;
};

std::unique_ptr<cli::Command> newCmdIssue(Factory& f);

std::unique_ptr<cli::Command> newCmdList(Factory& f);
std::unique_ptr<cli::Command> newCmdView(Factory& f);
std::unique_ptr<cli::Command> newCmdCreate(Factory& f);
std::unique_ptr<cli::Command> newCmdEdit(Factory& f);
std::unique_ptr<cli::Command> newCmdClose(Factory& f);
std::unique_ptr<cli::Command> newCmdReopen(Factory& f);
std::unique_ptr<cli::Command> newCmdComment(Factory& f);
std::unique_ptr<cli::Command> newCmdCommentEdit(Factory& f);
std::unique_ptr<cli::Command> newCmdComments(Factory& f);
std::unique_ptr<cli::Command> newCmdLabel(Factory& f);
std::unique_ptr<cli::Command> newCmdPrs(Factory& f);
std::unique_ptr<cli::Command> newCmdRelations(Factory& f);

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
