/*
 * Prints the help of one command path, or lets the user discover commands by keyword, by topic or
 * as a JSON catalogue. newCmdHelp ties the flags to a HelpOptions, and helpRun picks exactly one
 * mode from it in a fixed order. The modes that list commands or topics start from buildIndex,
 * which flattens the command tree into CommandInfo records; these are then filtered, sorted by
 * path and rendered as text or JSON. The index is built anew from the tree on each call, so no
 * cached copy has to be kept in step.
 */
#include "cmd/help/help.h"

#include <fmt/format.h>

#include <algorithm>
#include <set>

#include "cmdutil/command.h"
#include "cmdutil/extensions.h"
#include "cmdutil/output_flags.h"
#include "cmdutil/json_output.h"
#include "output/table.h"
#include "core/strings.h"

namespace qv::cmd {
namespace {

// Walks the tree depth first and records a parent before its children. The path grows by one word
// per level, so `list` below `issue` below `qv` becomes "qv issue list". A command without a topic
// annotation of its own takes the one of its nearest annotated ancestor, which means annotating a
// group covers everything in it.
void indexRecursive(const cli::Command& cmd, const std::string& parentPath, const std::string& parentTopic,
                    std::vector<CommandInfo>& out) {
  // Returns before the recursion, so anything below a command named help is left out too.
  if (cmd.name() == "help") return;
  std::string path = parentPath.empty() ? cmd.name() : parentPath + " " + cmd.name();
  std::string topic = cmd.annotation(cli::kTopicAnnotation);
  if (topic.empty()) topic = parentTopic;
  // A hidden command gets no record, but the walk still goes on to its children, whose paths
  // contain its name. It follows that the hidden field is false in every record made here.
  if (!cmd.hidden) out.push_back({path, cmd.name(), cmd.shortText, topic, cmd.aliases, cmd.hidden});
  for (const auto& c : cmd.commands()) indexRecursive(*c, path, topic, out);
}

// Compares paths byte by byte, so upper case sorts before lower case. Records with equal paths
// keep their index order.
void sortByPath(std::vector<CommandInfo>& v) {
  std::stable_sort(v.begin(), v.end(), [](const CommandInfo& a, const CommandInfo& b) { return a.path < b.path; });
}

// Topic and aliases are left out when empty, so a reader of the JSON must treat both keys as
// optional; path, name and short are present in each record.
Json commandJson(const CommandInfo& c) {
  Json j = Json::object();
  j["path"] = c.path;
  j["name"] = c.name;
  j["short"] = c.shortText;
  if (!c.topic.empty()) j["topic"] = c.topic;
  if (!c.aliases.empty()) j["aliases"] = c.aliases;
  return j;
}

Json commandList(const std::vector<CommandInfo>& v) {
  Json arr = Json::array();
  for (const auto& c : v) arr.push_back(commandJson(c));
  return arr;
}

std::string entriesText(const std::vector<CommandInfo>& v) {
  std::string out;
  for (const auto& c : v) {
    out += fmt::format("  {}\t{}\n", c.path, c.shortText);
    if (!c.aliases.empty()) {
      out += fmt::format("    Aliases: {}\n", strings::join(c.aliases, ", "));
    }
  }
  return out;
}

// Holds the flag values and the words after `help`. The root pointer is borrowed from the caller
// of newCmdHelp, so the command tree has to outlive these options.
struct HelpOptions : cmdutil::CommandOptions {
  cli::Command* root = nullptr;
  std::vector<std::string> args;
  std::string search;
  bool topics = false;
  std::string topic;
  cmdutil::JsonOutput json;
  std::string manDir;
  BuildStamps stamps;
};

// Only a command without a parent, the root, also gets the extensions block and the discovery
// hints. Help for a nested command therefore never searches PATH.
void standardHelp(cli::Command& cmd, OutStream& out) {
  cmd.ensureHelpFlag();
  std::string text = cli::helpText(cmd);
  if (!cmd.parent()) {
    if (std::string ext = extensionsHelp(cmd); !ext.empty()) text += "\n" + ext;
    text += "\n" + discoveryHints(cmd.name());
  }
  out.write(text);
}

// The first mode that applies wins: manual pages, a command path, search, the topic list, the
// formatting page, one topic, the whole catalogue, and last the root's help. With `--search x
// --topics`, for instance, only the search runs. Moving a branch changes what such combinations
// do.
Status helpRun(HelpOptions& o) {
  const cli::Args& args = o.args;
  OutStream& out = o.io->out();
  cli::Command& root = *o.root;
  if (!o.manDir.empty()) return writeManPages(root, o.manDir, o.stamps);
  if (!args.empty()) {
    // Refused before the command is looked up, so an unknown command combined with --json reports
    // this error and not the lookup's.
    if (o.json)
      return Error::cli(ExitCode::Usage, "--json is only supported for discovery features (--search, --topics, --topic, or no args)");
    auto found = cli::findCommand(root, args);
    if (!found) return Error::cli(ExitCode::Usage, found.error().message());
    standardHelp(**found, out);
    return {};
  }
  // An empty --search counts as not given and falls through to the later modes.
  if (!o.search.empty()) {
    auto results = searchCommands(buildIndex(root), o.search);
    if (o.json) {
      Json j = Json::object();
      j["query"] = o.search;
      j["results"] = commandList(results);
      return cmdutil::printJSON(*o.io, o.json, j);
    }
    // Finding nothing is not a failure: the message goes to standard output and the status is
    // success. The topic branches below behave the same way.
    if (results.empty()) {
      out.write(fmt::format("No commands found matching '{}'\n", o.search));
      return {};
    }
    out.write(fmt::format("Commands matching '{}':\n\n{}\n", o.search, entriesText(results)));
    return {};
  }
  if (o.topics) {
    auto topics = collectTopics(root);
    if (o.json) {
      Json j = Json::object();
      j["topics"] = topics;
      return cmdutil::printJSON(*o.io, o.json, j);
    }
    if (topics.empty()) {
      out.write("No topics defined\n");
      return {};
    }
    std::string text = "Available topics:\n\n";
    for (const auto& t : topics) text += "  " + t + "\n";
    text += fmt::format("\nUse '{} help --topic <topic>' to see commands in that topic.\n", root.name());
    out.write(text);
    return {};
  }
  // Has to come before the general --topic branch, which would look for commands carrying this
  // topic instead of printing the page.
  if (isFormattingTopic(o.topic)) {
    const std::string page = formattingPage(root.name());
    if (o.json) {
      Json j = Json::object();
      // Reports the canonical spelling, so `--topic Formatting` still gives "formatting" here. The
      // branch for ordinary topics echoes the user's text as typed.
      j["topic"] = std::string(kFormattingTopic);
      j["text"] = page;
      return cmdutil::printJSON(*o.io, o.json, j);
    }
    out.write(page);
    return {};
  }
  if (!o.topic.empty()) {
    auto results = filterByTopic(buildIndex(root), o.topic);
    if (o.json) {
      Json j = Json::object();
      j["topic"] = o.topic;
      j["commands"] = commandList(results);
      return cmdutil::printJSON(*o.io, o.json, j);
    }
    if (results.empty()) {
      out.write(fmt::format("No commands found for topic '{}'\n", o.topic));
      return {};
    }
    out.write(fmt::format("Commands in topic '{}':\n\n{}\n", o.topic, entriesText(results)));
    return {};
  }
  // With --json and no other mode the full index is printed in tree order; only search and topic
  // results are sorted.
  if (o.json) {
    Json j = Json::object();
    j["commands"] = commandList(buildIndex(root));
    return cmdutil::printJSON(*o.io, o.json, j);
  }
  standardHelp(root, out);
  return {};
}

}  // namespace

// The empty parent path makes the root's own name the first word of each path, and the empty topic
// means that nothing is inherited at the top.
std::vector<CommandInfo> buildIndex(const cli::Command& root) {
  std::vector<CommandInfo> out;
  indexRecursive(root, "", "", out);
  return out;
}

// Matches the query as a substring, ignoring case, in the path, name, short text or aliases. The
// index is left untouched; hits are copied and then sorted. Because the path is searched as a
// whole, a query such as "issue list" can span several words of it.
std::vector<CommandInfo> searchCommands(const std::vector<CommandInfo>& index, std::string_view query) {
  // A query made only of blanks becomes empty here, and find locates empty text at position 0 of
  // any string, so such a query matches every entry.
  std::string q = strings::toLower(strings::trimSpace(query));
  std::vector<CommandInfo> out;
  for (const auto& c : index) {
    bool hit = strings::toLower(c.path).find(q) != std::string::npos ||
               strings::toLower(c.name).find(q) != std::string::npos ||
               strings::toLower(c.shortText).find(q) != std::string::npos;
    for (const auto& a : c.aliases) hit = hit || strings::toLower(a).find(q) != std::string::npos;
    if (hit) out.push_back(c);
  }
  sortByPath(out);
  return out;
}

// Compares the whole topic, ignoring case, unlike the substring match in searchCommands:
// "Pull-Requests" finds the commands under "pull-requests", while "pull" does not.
std::vector<CommandInfo> filterByTopic(const std::vector<CommandInfo>& index, std::string_view topic) {
  std::string t = strings::toLower(strings::trimSpace(topic));
  std::vector<CommandInfo> out;
  for (const auto& c : index)
    if (strings::toLower(c.topic) == t) out.push_back(c);
  sortByPath(out);
  return out;
}

// The set removes repeats, since many commands can share a topic, and returns the names in sorted
// order. Topics carried only by hidden commands do not appear, because buildIndex leaves those
// commands out.
std::vector<std::string> collectTopics(const cli::Command& root) {
  std::set<std::string> topics;
  for (const auto& c : buildIndex(root))
    if (!c.topic.empty()) topics.insert(c.topic);
  return {topics.begin(), topics.end()};
}

// The allowed values are the known topics in their declared order, then those collectTopics finds
// that are not among them, then the formatting page. The find keeps a topic that is both known and
// in use from being listed twice.
void registerTopicEnum(cli::Command& cmd, std::string_view flag) {
  std::vector<std::string> values(kKnownTopics.begin(), kKnownTopics.end());
  for (const auto& t : collectTopics(cmd.root()))
    if (std::find(values.begin(), values.end(), t) == values.end()) values.push_back(t);
  values.emplace_back(kFormattingTopic);
  cmd.setFlagEnum(flag, std::move(values));
}

// Only the input is trimmed and lowered, so kFormattingTopic itself has to stay in lower case
// without blanks.
bool isFormattingTopic(std::string_view topic) {
  return strings::toLower(strings::trimSpace(topic)) == kFormattingTopic;
}

// The text is an fmt format string, in which a doubled brace prints as one. The template example
// therefore writes four braces for each pair: `{{{{range .}}}}` comes out as `{{range .}}`. The
// bare {0} places are filled with the program's name.
std::string formattingPage(std::string_view name) {
  return fmt::format(
      "Formatting output\n\n"
      "Every command that prints data takes --json, --jq and --template; qv api takes --jq.\n\n"
      "  --json               The data as JSON: the service's records with their keys, or\n"
      "                       the command's own result document.\n"
      "  --jq <expression>    That JSON filtered with jq's language, each result printed as\n"
      "                       `jq -r` prints it: strings without quotes, other values\n"
      "                       indented by two spaces, one result per line.\n"
      "  --template <text>    The data through a Go-style text template: records by their\n"
      "                       field names (.Number, .Title, .User.Login), a command's own\n"
      "                       result document by its JSON keys; with the functions upper,\n"
      "                       lower, trunc, json and time.\n\n"
      "--jq and --template work on that data without --json. They cannot be combined\n"
      "with each other, nor --template with --json. A --jq expression or a template\n"
      "that does not parse is refused before any request is sent. On a terminal, text\n"
      "from the service has its control characters shown visibly; in a pipe --jq\n"
      "writes what jq gives.\n\n"
      "Examples:\n"
      "  # Titles of the open issues, one per line\n"
      "  $ {0} issue list --jq '.[].title'\n\n"
      "  # Number and author of every pull request, separated by a tab\n"
      "  $ {0} pr list --jq '.[] | [.number, .user.login] | @tsv'\n\n"
      "  # The same through a template\n"
      "  $ {0} pr list --template '{{{{range .}}}}{{{{.Number}}}}{{{{\"\\t\"}}}}{{{{.User.Login}}}}{{{{\"\\n\"}}}}{{{{end}}}}'\n\n"
      "  # The latest release's tag\n"
      "  $ {0} release list --limit 1 --jq '.[0].tag_name'\n\n"
      "  # Every issue of a repository through the raw API, counted\n"
      "  $ {0} api --paginate repos/owner/repo/issues -f state=all --jq length\n",
      name);
}

std::string discoveryHints(std::string_view name) {
  // Falls back to qv so that the hints never show a command line without a program name.
  std::string n = name.empty() ? "qv" : std::string(name);
  return fmt::format(
      "Additional discovery features:\n"
      "  {0} help --search <keyword>  Search commands by keyword\n"
      "  {0} help --topics            List all available topics\n"
      "  {0} help --topic <topic>     Filter commands by topic\n"
      "  {0} help --json              Output in JSON format\n"
      "  {0} schema                   Print machine-readable command metadata\n"
      "\n"
      "For AI agents: Use \"{0} schema\" for structured command discovery.\n"
      "Use \"--json\" flag on commands for machine-readable output.\n",
      n);
}

std::string extensionsHelp(const cli::Command& root) {
  auto found = cmdutil::findExtensions(cmdutil::searchPath(), root);
  if (found.empty()) return "";
  output::Table table({{0, "  "}, {0}});
  // The two leading blanks indent the row below the heading and are part of the first cell, so
  // they count towards the column's width.
  for (const auto& e : found) table.addRow({"  " + e.name, "Runs " + e.path});
  std::string text = "Extensions:\n";
  table.write(text);
  return text;
}

// Keeps the address of root and not a copy, so the tree must still be alive when helpRun uses it.
std::unique_ptr<cli::Command> newCmdHelp(Factory& f, cli::Command& root, BuildStamps stamps) {
  auto [cmd, opts] = cmdutil::newCommand(f, "help [command]", "Help about any command", helpRun);
  opts->root = &root;
  opts->stamps = std::move(stamps);
  const std::string n = root.name();
  cmd->longText = fmt::format(
      "Help provides help for any command in the application.\n"
      "Just type {0} help [path to command] for full details.\n\n"
      "Discovery features:\n"
      "  --search <keyword>  Search commands by name, alias or description\n"
      "  --topics            List all available topics\n"
      "  --topic <topic>     List the commands of one topic\n"
      "  --json              Output in JSON format (discovery features only)\n\n"
      "How to shape the output of any command (--json, --jq, --template): {0} help --topic formatting",
      n);
  cmd->example = fmt::format(
      "  $ {0} help issue\n"
      "  $ {0} help pr view\n"
      "  $ {0} help --search issue\n"
      "  $ {0} help --search issue --json\n"
      "  $ {0} help --topics\n"
      "  $ {0} help --topics --json\n"
      "  $ {0} help --topic pull-requests\n"
      "  $ {0} help --topic formatting\n"
      "  $ {0} help --json",
      n);
  // A command path can have any number of words, so the count is not limited here; helpRun reports
  // a path that findCommand cannot resolve.
  cmd->args = cli::arbitraryArgs();
  cmd->flags().addString(&opts->search, "search", 0, "", "Search commands by keyword");
  cmd->flags().addBool(&opts->topics, "topics", 0, false, "List all available topics");
  cmd->flags().addString(&opts->topic, "topic", 0, "", "Filter commands by topic");
  cmdutil::addJSONOutputFlags(*cmd, &opts->json, "Output in JSON format");
  // For the build: writes the manual pages into the directory given.
  cmd->flags().addString(&opts->manDir, "man", 0, "", "Write manual pages into this directory").setHidden(true);
  // Has to follow the addString call for "topic", because the list of allowed values is attached
  // to that existing flag.
  registerTopicEnum(*cmd, "topic");
  cmd->bindRestArgs(&opts->args);
  return std::move(cmd);
}

}  // namespace qv::cmd
