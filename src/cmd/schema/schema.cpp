/*
 * Describes a command and its listed descendants as JSON by walking the live command tree.
 * writeSchema does the walk for both schemaJson, which collects the text in a string, and
 * schemaRun, which writes to standard output. For the whole tree schemaRun can print a ready-made
 * text instead, which useBuiltCatalogue must have set before the command runs.
 */
#include "cmd/schema/schema.h"

#include <fmt/format.h>

#include "cmdutil/command.h"
#include "cmdutil/output_flags.h"
#include "core/json_writer.h"
#include "core/strings.h"

namespace qv::cmd {
namespace {

using strings::replaceAll;

// Gives the example under the root's actual name: with a root called "foo", "$ qv repo view"
// becomes "$ foo repo view". The trailing space in the patterns leaves longer words such as "qv-x"
// alone.
std::string commandExample(const cli::Command& cmd) {
  std::string name = cmd.root().name();
  std::string ex = cmd.example;
  if (name.empty() || name == "qv") return ex;
  ex = replaceAll(ex, "$ qv ", "$ " + name + " ");
  return replaceAll(ex, "| qv ", "| " + name + " ");
}

// Derives the arguments from the usage line, whose first word is the command itself. "view
// [<repository>]" yields one argument named "<repository>", not required; angle brackets stay in
// the name. A usage line of one word writes no key.
void writeArguments(JsonWriter& w, const std::string& use) {
  auto parts = strings::splitFields(use);
  if (parts.size() < 2) return;
  w.key("arguments");
  w.beginArray();
  for (size_t i = 1; i < parts.size(); ++i) {
    std::string_view word = parts[i];
    bool variadic = word.find("...") != std::string_view::npos;
    bool required = !variadic && !word.starts_with("[");
    std::string_view name = word;
    // The order matters: in "[<path>...]" the dots end the word only once the closing bracket is
    // gone, leaving "<path>".
    if (name.starts_with("[")) name.remove_prefix(1);
    if (name.ends_with("]")) name.remove_suffix(1);
    if (name.ends_with("...")) name.remove_suffix(3);
    w.beginObject();
    w.key("name");
    w.value(name);
    w.key("required");
    w.value(required);
    if (variadic) {
      w.key("variadic");
      w.value(true);
    }
    w.endObject();
  }
  w.endArray();
}

void writeFlags(JsonWriter& w, const cli::Command& cmd) {
  if (cmd.flags().empty()) return;
  w.key("flags");
  w.beginArray();
  for (const cli::Flag* f : cmd.flags().sorted()) {
    w.beginObject();
    w.key("name");
    w.value(f->name());
    // A zero shorthand means none. The local copy gives the one-character view something to point
    // at.
    if (char shorthand = f->shorthand()) {
      w.key("shorthand");
      w.value(std::string_view(&shorthand, 1));
    }
    w.key("usage");
    w.value(f->usage());
    w.key("type");
    w.value(f->typeName());
    if (!f->defaultText().empty()) {
      w.key("default");
      w.value(f->defaultText());
    }
    w.key("required");
    w.value(f->required());
    if (const auto* e = f->enumValues()) {
      w.key("enum");
      w.value(*e);
    }
    w.endObject();
  }
  w.endArray();
}

// Written as it goes: the whole catalogue as a tree would cost more memory
// than the commands it describes.
void writeSchema(JsonWriter& w, const cli::Command& cmd) {
  // Name, path, use and hidden are written for each command; the other keys are left out when
  // there is nothing to say, so a reader must take a missing key as empty.
  w.beginObject();
  w.key("name");
  w.value(cmd.name());
  w.key("path");
  w.value(cmd.path());
  w.key("use");
  w.value(cmd.use);
  if (!cmd.shortText.empty()) {
    w.key("short");
    w.value(cmd.shortText);
  }
  if (!cmd.longText.empty()) {
    w.key("long");
    w.value(cmd.longText);
  }
  if (std::string ex = commandExample(cmd); !ex.empty()) {
    w.key("example");
    w.value(ex);
  }
  w.key("hidden");
  w.value(cmd.hidden);
  if (std::string topic = cmd.annotation(cli::kTopicAnnotation); !topic.empty()) {
    w.key("topic");
    w.value(topic);
  }
  if (!cmd.aliases.empty()) {
    w.key("aliases");
    w.value(cmd.aliases);
  }
  writeArguments(w, cmd.use);
  writeFlags(w, cmd);
  bool any = false;
  for (const auto& c : cmd.commands()) {
    // Plumbing that only other programs run stays out of the catalogue.
    if (c->hidden || c->name() == "help" || c->name() == "completion") continue;
    // The array opens at the first child that is listed, so a command whose children are all
    // skipped gets no "subcommands" key. The skip applies to children only: a hidden command asked
    // for by its path is still written.
    if (!any) {
      w.key("subcommands");
      w.beginArray();
      any = true;
    }
    writeSchema(w, *c);
    // Written: the next group reuses its memory instead of touching new pages.
    c->releaseLazyChildren();
  }
  if (any) w.endArray();
  w.endObject();
}

}  // namespace

std::string schemaJson(const cli::Command& cmd) {
  std::string text;
  JsonWriter w(text);
  writeSchema(w, cmd);
  w.finish();
  return text;
}

namespace {
// A view, not a copy: the text handed to useBuiltCatalogue must stay alive until the command has
// run. While empty, the tree is walked.
std::string_view builtCatalogue;
}  // namespace

void useBuiltCatalogue(std::string_view text) { builtCatalogue = text; }

namespace {

struct SchemaOptions : cmdutil::CommandOptions {
  cli::Command* root = nullptr;
  std::vector<std::string> path;
};

Status schemaRun(SchemaOptions& o) {
  // The stored text carries the name "qv" in its paths and examples, so a root of another name, or
  // a request for one command, needs the walk.
  if (o.path.empty() && !builtCatalogue.empty() && o.root->name() == "qv") {
    o.io->out().writeRaw(builtCatalogue);
    return cmdutil::flushJSON(o.io->out());
  }
  const cli::Command* target = o.root;
  if (!o.path.empty()) {
    // Joining and splitting again makes `schema "issue view"` and `schema issue view` the same:
    // both give the fields "issue" and "view".
    std::string path = strings::join(o.path, " ");
    auto fields = strings::splitFields(path);
    auto found = cli::findCommand(*o.root, cli::Args(fields.begin(), fields.end()));
    if (!found) return Error::cli(ExitCode::Usage, found.error().message());
    target = *found;
  }
  return cmdutil::writeJSONWith(o.io->out(), [target](JsonWriter& w) { writeSchema(w, *target); });
}

}  // namespace

std::unique_ptr<cli::Command> newCmdSchema(Factory& f, cli::Command& root) {
  auto [cmd, o] = cmdutil::newCommand(f, "schema [command-path]", "Print machine-readable command metadata", schemaRun);
  // Only the address is kept, so commands added to the root after this call still appear, and the
  // root must outlive the run.
  o->root = &root;
  cmd->longText = "Print machine-readable metadata for the command tree or a specific command.";
  cmd->example = fmt::format("  $ {0} schema\n  $ {0} schema \"issue view\"", root.name());
  cmd->args = cli::arbitraryArgs();
  cmd->bindRestArgs(&o->path);
  return std::move(cmd);
}

}  // namespace qv::cmd
