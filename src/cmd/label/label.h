#pragma once
// The `label` group: create, list and delete the labels of a repository.
#include <functional>
#include <memory>
#include <string>

#include "cli/command.h"
#include "cmdutil/command.h"
#include "cmdutil/factory.h"

namespace qv::cmd::label {

struct CreateOptions : cmdutil::CommandOptions {
  std::string repository;
  std::string name;
  std::string color;
  std::string description;
  bool json = false;
};

struct ListOptions : cmdutil::CommandOptions {
  std::string repository;
  int limit = 30;
  int page = 1;
  bool json = false;
};

struct DeleteOptions : cmdutil::CommandOptions {
  std::string repository;
  std::string name;
  bool yes = false;
  bool dryRun = false;
  bool json = false;
};

std::unique_ptr<cli::Command> newCmdLabel(Factory& f);
std::unique_ptr<cli::Command> newCmdCreate(Factory& f);
std::unique_ptr<cli::Command> newCmdList(Factory& f);
std::unique_ptr<cli::Command> newCmdDelete(Factory& f);

Status createRun(CreateOptions& opts);
Status listRun(ListOptions& opts);
Status deleteRun(DeleteOptions& opts);

}  // namespace qv::cmd::label
