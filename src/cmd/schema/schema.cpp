#include "cmd/schema/schema.h"

#include <fmt/format.h>

#include "cmd/help/help.h"
#include "cmdutil/output_flags.h"

namespace qv::cmd {
namespace {

std::vector<std::string> words(std::string_view s) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    size_t start = i;
    while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    if (i > start) out.emplace_back(s.substr(start, i - start));
  }
  return out;
}

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
  size_t pos = 0;
  while ((pos = text.find(from, pos)) != std::string::npos) {
    text.replace(pos, from.size(), to);
    pos += to.size();
  }
  return text;
}

std::string commandExample(const cli::Command& cmd) {
  std::string name = cmd.root().name();
  std::string ex = cmd.example;
  if (name.empty() || name == "qv") return ex;
  ex = replaceAll(ex, "$ qv ", "$ " + name + " ");
  return replaceAll(ex, "| qv ", "| " + name + " ");
}

Json buildArguments(const std::string& use) {
  Json args = Json::array();
  auto w = words(use);
  for (size_t i = 1; i < w.size(); ++i) {
    std::string word = w[i];
    bool variadic = word.find("...") != std::string::npos;
    bool required = !variadic && !word.starts_with("[");
    std::string name = word;
    if (name.starts_with("[")) name.erase(0, 1);
    if (name.ends_with("]")) name.pop_back();
    if (name.ends_with("...")) name.resize(name.size() - 3);
    Json a = Json::object();
    a["name"] = name;
    a["required"] = required;
    if (variadic) a["variadic"] = true;
    args.push_back(std::move(a));
  }
  return args;
}

Json buildFlags(const cli::Command& cmd) {
  Json flags = Json::array();
  for (const cli::Flag* f : cmd.flags().sorted()) {
    Json j = Json::object();
    j["name"] = f->name();
    if (f->shorthand()) j["shorthand"] = std::string(1, f->shorthand());
    j["usage"] = f->usage();
    j["type"] = std::string(f->typeName());
    if (!f->defaultText().empty()) j["default"] = f->defaultText();
    j["required"] = f->required();
    if (const auto* e = f->enumValues()) j["enum"] = *e;
    flags.push_back(std::move(j));
  }
  return flags;
}

}  // namespace

Json buildSchema(const cli::Command& cmd) {
  Json j = Json::object();
  j["name"] = cmd.name();
  j["path"] = cmd.path();
  j["use"] = cmd.use;
  if (!cmd.shortText.empty()) j["short"] = cmd.shortText;
  if (!cmd.longText.empty()) j["long"] = cmd.longText;
  if (std::string ex = commandExample(cmd); !ex.empty()) j["example"] = ex;
  j["hidden"] = cmd.hidden;
  if (std::string topic = cmd.annotation(kTopicAnnotation); !topic.empty()) j["topic"] = topic;
  if (!cmd.aliases.empty()) j["aliases"] = cmd.aliases;
  if (Json args = buildArguments(cmd.use); !args.empty()) j["arguments"] = std::move(args);
  if (Json flags = buildFlags(cmd); !flags.empty()) j["flags"] = std::move(flags);
  Json subs = Json::array();
  for (const auto& c : cmd.commands()) {
    if (c->name() == "help" || c->name() == "completion") continue;
    subs.push_back(buildSchema(*c));
  }
  if (!subs.empty()) j["subcommands"] = std::move(subs);
  return j;
}

std::unique_ptr<cli::Command> newCmdSchema(cli::Command& root) {
  auto cmd = std::make_unique<cli::Command>("schema [command-path]", "Print machine-readable command metadata");
  cmd->longText = "Print machine-readable metadata for the command tree or a specific command.";
  cmd->example = fmt::format("  $ {0} schema\n  $ {0} schema \"issue view\"", root.name());
  cmd->args = cli::arbitraryArgs();
  cli::Command* rootPtr = &root;
  cmd->run = [rootPtr](cli::Command& self, const cli::Args& args) -> Status {
    std::string path;
    for (const auto& a : args) path += (path.empty() ? "" : " ") + a;
    const cli::Command* target = rootPtr;
    if (!path.empty()) {
      auto found = cli::findCommand(*rootPtr, words(path));
      if (!found) return Error::cli(2, found.error().message());
      target = *found;
    }
    return cmdutil::writeJSON(self.out(), buildSchema(*target));
  };
  return cmd;
}

}  // namespace qv::cmd
