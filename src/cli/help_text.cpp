/*
 * Builds the help screen of one command as a single string and prints nothing itself. helpText
 * drops hidden subcommands once, and that list then decides the usage line, the command table and
 * the closing hint. flagTable lays out both flag sections in two columns, with defaultNote
 * supplying the end of the right one. Each section after the usage opens with its own newline, so
 * a skipped section leaves no gap.
 */
#include <fmt/format.h>

#include <algorithm>

#include "cli/command.h"
#include "core/strings.h"
#include "core/utf8.h"

namespace qv::cli {
namespace {

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

// " (default X)" when the default is worth showing.
std::string defaultNote(const Flag& f) {
  // The test is on the text form, so an int default of 30 gives " (default 30)" while "0", "false"
  // and "[]" give nothing.
  const std::string& d = f.defaultText();
  switch (f.type()) {
    case FlagType::String:
      return d.empty() ? "" : " (default " + quoted(d) + ")";
    case FlagType::Bool:
      return d == "true" ? " (default true)" : "";
    case FlagType::Int:
      return d == "0" ? "" : " (default " + d + ")";
    case FlagType::StringSlice:
    case FlagType::StringArray:
      return d == "[]" ? "" : " (default " + d + ")";
  }
  return "";
}

std::string flagTable(const std::vector<Flag*>& flags) {
  std::vector<std::pair<std::string, std::string>> rows;
  size_t width = 0;
  // Without a single shorthand in the list, the four-column gap for it is left out.
  bool anyShort = std::any_of(flags.begin(), flags.end(), [](const Flag* f) { return f->shorthand() != '\0'; });
  for (const Flag* f : flags) {
    if (f->hidden()) continue;
    std::string left = "  ";
    if (f->shorthand()) left += fmt::format("-{}, ", f->shorthand());
    else if (anyShort) left += "    ";
    left += "--" + f->name();
    std::string_view type = f->valueWord();
    if (!type.empty()) left += fmt::format(" {}", type);
    std::string right = f->usage() + defaultNote(*f);
    if (const auto* values = f->enumValues(); values && !values->empty()) {
      right += ": {" + strings::join(*values, "|") + "}";
    }
    width = std::max(width, utf8::length(left));
    rows.emplace_back(std::move(left), std::move(right));
  }
  std::string out;
  for (const auto& [left, right] : rows) {
    out += left;
    // width is the maximum of the same measure over the same rows, so the unsigned subtraction
    // cannot wrap. With "  -L, --limit int" (17) as the widest, "      --web" (11) gets 9 blanks.
    out.append(width - utf8::length(left) + 3, ' ');
    out += right + "\n";
  }
  return out;
}

}  // namespace

std::string helpText(const Command& cmd) {
  std::string out;
  std::string intro = std::string(strings::trimRight(!cmd.longText.empty() ? cmd.longText : cmd.shortText, "\n "));
  if (!intro.empty()) out += intro + "\n\n";

  std::vector<const Command*> visible;
  for (const auto& c : cmd.commands())
    if (!c->hidden) visible.push_back(c.get());

  out += "Usage:\n";
  if (cmd.run) {
    // use holds the name and the arguments, path() only names: "api <endpoint>" below qv becomes
    // "qv api <endpoint> [flags]".
    std::string line = cmd.parent() ? cmd.parent()->path() + " " + cmd.use : cmd.use;
    if (line.find("[flags]") == std::string::npos) line += " [flags]";
    out += "  " + line + "\n";
  }
  if (!visible.empty()) out += "  " + cmd.path() + " [command]\n";
  // A command that neither runs nor has visible subcommands still gets one usage line.
  if (!cmd.run && visible.empty()) out += "  " + cmd.path() + " [flags]\n";

  if (!cmd.aliases.empty()) {
    out += "\nAliases:\n  " + cmd.name();
    for (const auto& a : cmd.aliases) out += ", " + a;
    out += "\n";
  }
  if (!cmd.example.empty()) out += "\nExamples:\n" + std::string(strings::trimRight(cmd.example, "\n ")) + "\n";

  if (!visible.empty()) {
    size_t width = 0;
    for (const Command* c : visible) width = std::max(width, c->name().size());
    out += "\nAvailable Commands:\n";
    for (const Command* c : visible)
      out += fmt::format("  {:<{}}  {}\n", c->name(), width, c->shortText);
  }

  std::vector<Flag*> local = cmd.flags().sorted();
  for (Flag* f : cmd.persistentFlags().sorted()) local.push_back(f);
  // Each list arrives sorted, but joining them breaks the order, so they are sorted again as one.
  std::sort(local.begin(), local.end(), [](const Flag* a, const Flag* b) { return a->name() < b->name(); });
  if (!local.empty()) out += "\nFlags:\n" + flagTable(local);
  std::vector<Flag*> inherited = cmd.inheritedFlags();
  if (!inherited.empty()) out += "\nGlobal Flags:\n" + flagTable(inherited);

  if (!visible.empty())
    out += fmt::format("\nUse \"{} [command] --help\" for more information about a command.\n", cmd.path());
  return out;
}

}  // namespace qv::cli
