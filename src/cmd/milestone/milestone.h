#pragma once
// The `milestone` group (alias `ms`): create, delete, edit, list and view the
// milestones of a repository.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "cli/command.h"
#include "cmdutil/command.h"
#include "cmdutil/factory.h"

namespace qv::cmd::milestone {

struct CreateOptions : cmdutil::CommandOptions {
  std::string repository;
  std::string title;
  std::string description;
  std::string dueDate;
  bool json = false;
};

struct EditOptions : cmdutil::CommandOptions {
  std::string repository;
  int64_t number = 0;
  std::string title;
  std::string description;
  std::string descriptionFile;
  std::string state;
  std::string dueDate;
  bool yes = false;
  bool json = false;
};

struct DeleteOptions : cmdutil::CommandOptions {
  std::string repository;
  int64_t number = 0;
  bool yes = false;
  bool dryRun = false;
};

struct ListOptions : cmdutil::CommandOptions {
  std::string repository;
  int limit = 30;
  int page = 1;
  bool json = false;
};

struct ViewOptions : cmdutil::CommandOptions {
  // Starts the browser; the constructor fills in the desktop launcher.
  std::string repository;
  int64_t number = 0;
  bool web = false;
  bool issues = true;
  bool json = false;
};

std::unique_ptr<cli::Command> newCmdMilestone(Factory& f);
std::unique_ptr<cli::Command> newCmdCreate(Factory& f);
std::unique_ptr<cli::Command> newCmdDelete(Factory& f);
std::unique_ptr<cli::Command> newCmdEdit(Factory& f);
std::unique_ptr<cli::Command> newCmdList(Factory& f);
std::unique_ptr<cli::Command> newCmdView(Factory& f);

Status createRun(CreateOptions& opts);
Status deleteRun(DeleteOptions& opts);
Status editRun(EditOptions& opts);
Status listRun(ListOptions& opts);
Status viewRun(ViewOptions& opts);

// Strict YYYY-MM-DD naming a real calendar date.
bool isValidDueDate(std::string_view text);
// Today's local date plus `days`, as YYYY-MM-DD.
std::string localDatePlusDays(int days);

}  // namespace qv::cmd::milestone
