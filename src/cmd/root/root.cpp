/*
 * Assembles the command tree and adapts its example texts when the program runs under another
 * name. newRootCmd adds the built-in groups first, then hooks in external extensions, rewrites the
 * examples and finally attaches help. Schema, help and the extension lookup refer back to the
 * root, which stays at one heap address while its unique_ptr is handed on.
 */
#include "cmd/root/root.h"

#include <fmt/format.h>

#include "cmd/api/api.h"
#include "cmd/auth/auth.h"
#include "cmd/commit/commit.h"
#include "cmd/config/config.h"
#include "cmd/extension/extension.h"
#include "cmd/help/help.h"
#include "cmd/issue/issue.h"
#include "cmd/pr/pr.h"
#include "cmd/repo/repo.h"
#include "cmd/label/label.h"
#include "cmd/milestone/milestone.h"
#include "cmd/release/release.h"
#include "cmd/schema/schema.h"
#include "cmd/version/version.h"
#include "cmdutil/extensions.h"

namespace qv::cmd {

// With the name "acme", "$ qv pr list | qv api" becomes "$ acme pr list | acme api". An empty name
// leaves the text as it is.
std::string rewriteCommandReferences(const std::string& text, const std::string& name) {
  if (text.empty() || name.empty() || name == "qv") return text;
  struct Pattern {
    std::string_view from;
    std::string to;
  };
  // The trailing space in each pattern keeps longer words such as "$ qvx" from matching.
  const Pattern patterns[] = {
      {"$ qv ", "$ " + name + " "},
      {"| qv ", "| " + name + " "},
      {"Use \"qv ", "Use \"" + name + " "},
  };
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    bool matched = false;
    for (const auto& p : patterns) {
      // compare shortens the range at the end of the text, so a pattern that no longer fits is
      // simply unequal. Inserted text goes to `out` and isn't scanned again, so a replacement
      // can't be replaced in turn.
      if (text.compare(i, p.from.size(), p.from) == 0) {
        out += p.to;
        i += p.from.size();
        matched = true;
        break;
      }
    }
    if (!matched) out += text[i++];
  }
  return out;
}

// Depth first over commands(), which builds the subcommands of each group it visits.
void rewriteExamples(cli::Command& cmd, const std::string& name) {
  cmd.example = rewriteCommandReferences(cmd.example, name);
  for (const auto& c : cmd.commands()) rewriteExamples(*c, name);
}

namespace {

// PATH is read only when a first word names no command, or for completion.
cli::ExternalCommands extensionCommands(const cli::Command& root) {
  cli::ExternalCommands ext;
  // Capturing the root by reference is sound because the root itself holds this callback.
  ext.names = [&root] {
    std::vector<std::string> names;
    for (auto& e : cmdutil::findExtensions(cmdutil::searchPath(), root)) names.push_back(std::move(e.name));
    return names;
  };
  ext.run = [](const std::string& name, const std::vector<std::string>& args) -> std::optional<Status> {
    auto found = cmdutil::findExtension(cmdutil::searchPath(), name);
    // nullopt tells the caller that no extension has this name, which differs from an extension
    // that was found and returned a failing Status.
    if (!found) return std::nullopt;
    return cmdutil::execExtension(*found, args);
  };
  return ext;
}

}  // namespace

std::unique_ptr<cli::Command> newRootCmd(const BuildStamps& stamps, Factory& f, const std::string& commandName) {
  auto root = std::make_unique<cli::Command>(commandName, "Quarvel CLI - Command line tool for Quarvel");
  root->longText = fmt::format(
      "{} is a command line tool for Quarvel.\n\n"
      "  - Authentication management (auth login, auth status)\n"
      "  - Repository operations (repo clone, repo create)\n"
      "  - Issue management (issue create, issue list)\n"
      "  - Pull request management (pr create, pr review)",
      commandName);
  root->args = cli::noArgs();

  root->add(newCmdVersion(f, stamps, commandName));
  root->add(api_command::newCmdAPI(f));
  root->add(auth::newCmdAuth(f));
  root->add(repo::newCmdRepo(f));
  root->add(issue::newCmdIssue(f));
  root->add(pr::newCmdPr(f));
  root->add(commit::newCmdCommit(f));
  root->add(label::newCmdLabel(f));
  root->add(milestone::newCmdMilestone(f));
  root->add(release::newCmdRelease(f));
  root->add(config_command::newCmdConfig(f));
  root->add(extension::newCmdExtension(f));
  // Receives the root itself, as its output covers the whole tree.
  root->add(newCmdSchema(f, *root));
  root->setExternalCommands(extensionCommands(*root));

  // Under its usual name there is nothing to rewrite, and walking the tree
  // would build every group's subcommands.
  if (commandName != "qv") rewriteExamples(*root, commandName);
  // Attached after the rewrite, so rewriteExamples doesn't visit the help command; it can find the
  // program's name through the root it is given.
  root->setHelpCommand(newCmdHelp(f, *root, stamps));
  return root;
}

}  // namespace qv::cmd
