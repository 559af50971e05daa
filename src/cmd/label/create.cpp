/*
 * Creates a label in a repository. newCmdCreate binds the name argument and the flags to a
 * CreateOptions; createRun resolves the repository and client, checks the colour, sends the
 * request and prints the label the service returned. The colour is checked locally, so a malformed
 * one never reaches createLabel.
 */
#include <fmt/format.h>

#include "api/labels.h"
#include "api/records/api_id.h"
#include "cmd/label/label.h"
#include "cmdutil/command.h"
#include "cmdutil/auth_client.h"
#include "cmdutil/output_flags.h"
#include "cmdutil/json_output.h"
#include "term/color.h"

namespace qv::cmd::label {
namespace {

// "#" and exactly six hexadecimal digits.
bool isHexColor(std::string_view c) {
  // The length test comes first so that c[0] is not read from an empty view. "#ff0000" has 7
  // characters and passes; "#fff" and "ff0000" do not.
  if (c.size() != 7 || c[0] != '#') return false;
  // isxdigit is undefined for negative values other than EOF, which a plain char can hold for
  // non-ASCII bytes, hence the cast.
  for (char ch : c.substr(1))
    if (!std::isxdigit(static_cast<unsigned char>(ch))) return false;
  return true;
}

}  // namespace

namespace {

struct CreateOptions : cmdutil::CommandOptions {
  std::string repository;
  std::string name;
  std::string color;
  std::string description;
  cmdutil::JsonOutput json;
};

Status createRun(CreateOptions& o) {
  ColorScheme cs = o.io->colorScheme();
  auto t = cmdutil::clientAndNamedRepo(*o.factory, o.repository);
  if (!t) return t.error();
  if (!isHexColor(o.color)) return Error::cli(ExitCode::Usage, "--color must be in hex format (e.g., #ff0000)");

  // The braces fill the request by position: name, colour, description.
  auto created = qv::api::createLabel(*t->client, t->repo, {o.name, o.color, o.description});
  if (!created) return Error::wrap("failed to create label", created.error());
  if (o.json) return cmdutil::printJSON(*o.io, o.json, *created);
  // Name and ID are taken from the reply, not from the options.
  o.io->out().write(fmt::format("{} Created label {} (ID: {}) in {}/{}\n", cs.successIcon(), cs.bold(created->name),
                                qv::api::formatApiId(created->id), t->repo.owner, t->repo.name));
  return {};
}

}  // namespace

std::unique_ptr<cli::Command> newCmdCreate(Factory& f) {
  auto [cmd, opts] = cmdutil::newCommand(f, "create <name>", "Create a label", createRun);
  cmd->longText = "Create a new label in a Quarvel repository.";
  cmd->example =
      "  # Create a red label\n"
      "  $ qv label create bug --color \"#ff0000\" -R owner/repo\n\n"
      "  # Create a label with a description\n"
      "  $ qv label create enhancement --color \"#00ff00\" --description \"New features\" -R owner/repo\n\n"
      "  # Output as JSON\n"
      "  $ qv label create bug -R owner/repo --json";
  cmd->args = cli::exactArgs(1);
  cmdutil::addRepoFlag(*cmd, &opts->repository);
  // The default must itself pass isHexColor, since createRun checks it like a typed value.
  cmd->flags().addString(&opts->color, "color", 'c', "#ededed", "Color in hex format");
  cmd->flags().addString(&opts->description, "description", 'd', "", "Description");
  cmdutil::addJSONOutputFlags(*cmd, &opts->json);
  cmd->bindArg(&opts->name);
  return std::move(cmd);
}

}  // namespace qv::cmd::label
