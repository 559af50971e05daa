#pragma once
// The `milestone` group (alias `ms`): create, delete, edit, list and view the
// milestones of a repository.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "cli/command.h"
#include "cmdutil/factory.h"

namespace qv::cmd::milestone {

struct CreateOptions {
  IOStreams* io = nullptr;
  Factory* factory = nullptr;
  std::string repository;
  std::string title;
  std::string description;
  std::string dueDate;
  bool json = false;
};

struct EditOptions {
  IOStreams* io = nullptr;
  Factory* factory = nullptr;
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

struct DeleteOptions {
  IOStreams* io = nullptr;
  Factory* factory = nullptr;
  std::string repository;
  int64_t number = 0;
  bool yes = false;
  bool dryRun = false;
};

struct ListOptions {
  IOStreams* io = nullptr;
  Factory* factory = nullptr;
  std::string repository;
  int limit = 30;
  int page = 1;
  bool json = false;
};

struct ViewOptions {
  IOStreams* io = nullptr;
  Factory* factory = nullptr;
  // Starts the browser; the constructor fills in the desktop launcher.
  std::function<Status(std::string_view)> openBrowser;
  std::string repository;
  int64_t number = 0;
  bool web = false;
  bool issues = true;
  bool json = false;
};

template <class Options>
using RunOverride = std::function<Status(Options&)>;

std::unique_ptr<cli::Command> newCmdMilestone(Factory& f);
std::unique_ptr<cli::Command> newCmdCreate(Factory& f, RunOverride<CreateOptions> runF = {});
std::unique_ptr<cli::Command> newCmdDelete(Factory& f, RunOverride<DeleteOptions> runF = {});
std::unique_ptr<cli::Command> newCmdEdit(Factory& f, RunOverride<EditOptions> runF = {});
std::unique_ptr<cli::Command> newCmdList(Factory& f, RunOverride<ListOptions> runF = {});
std::unique_ptr<cli::Command> newCmdView(Factory& f, RunOverride<ViewOptions> runF = {});

Status createRun(CreateOptions& opts);
Status deleteRun(DeleteOptions& opts);
Status editRun(EditOptions& opts);
Status listRun(ListOptions& opts);
Status viewRun(ViewOptions& opts);

// A milestone number as typed: decimal, an optional sign; anything else is the
// usage error "invalid milestone number: <text>".
Result<int64_t> parseMilestoneNumber(const std::string& text);
// Strict YYYY-MM-DD naming a real calendar date.
bool isValidDueDate(std::string_view text);
// Today's local date plus `days`, as YYYY-MM-DD.
std::string localDatePlusDays(int days);

}  // namespace qv::cmd::milestone
