/*
 * Turns a command tree into manual pages. manPages walks the tree through collectManPages, and
 * manPageText joins the sections of one page in a fixed order. Text from commands and flags is
 * escaped by roffLine before the helpers put macros and font escapes around it; escaping a
 * finished piece again would print those escapes as text. The commands are passed as non-const
 * because manOptions makes sure of the help flag.
 */
#include "cli/man_page.h"

#include <fmt/format.h>

#include "cli/command.h"
#include "core/strings.h"
#include "core/utf8.h"

namespace qv::cli {
namespace {

// "qv pr create" becomes "qv-pr-create", used alike for the title, the file name and the
// references of other pages.
std::string manPageName(const Command& cmd) { return strings::replaceAll(cmd.path(), " ", "-"); }

// A macro argument in double quotes; hyphens stay plain, so a date reads as one.
std::string manMacroArg(std::string_view text) {
  // The quote is replaced after roffLine has run, so the backslash of \(dq is not escaped in turn.
  // A bare quote would end the argument early.
  std::string line = strings::replaceAll(roffLine(text), "\\-", "-");
  return "\"" + strings::replaceAll(line, "\"", "\\(dq") + "\"";
}

bool isIndentedLine(std::string_view line) { return line.starts_with(" ") || line.starts_with("\t"); }

// Text to be filled, escaped and cut at blanks into input lines of at most
// 80 bytes where a word allows, each ending in a newline.
std::string filledText(std::string_view text) {
  constexpr size_t kWidth = 80;
  std::string out;
  std::string line;
  // Escaping comes before the cutting, so the width counts the bytes really written. The escapes
  // contain no blanks and are never split.
  const std::string escaped = roffLine(text);
  for (std::string_view word : strings::splitFields(escaped)) {
    // The 1 is the joining blank: a line of 75 bytes takes a word of 4 (80) but not one of 5 (81).
    // A word longer than the limit gets a line to itself.
    if (!line.empty() && line.size() + 1 + word.size() > kWidth) {
      out += line + "\n";
      line.clear();
    }
    // Cutting can bring a word such as ".gitignore" to the start of a line, where roff would take
    // it for a request. roffLine guards only the start of the whole text, and a word it has
    // guarded begins with a backslash, so it is not guarded twice.
    if (line.empty() && (word.starts_with(".") || word.starts_with("'"))) line = "\\&";
    else if (!line.empty()) line += ' ';
    line += word;
  }
  if (!line.empty()) out += line + "\n";
  return out;
}

// Help text as roff: blank lines separate paragraphs, indented lines are kept
// as they are (lists, commands), the rest is filled. The first paragraph
// needs no macro of its own right after a heading.
std::string manProse(std::string_view text) {
  std::string out;
  bool first = true;
  // inParagraph holds from the first line after a blank one to the next blank line; inBlock holds
  // while a .nf is open and needs its .fi.
  bool inParagraph = false;
  bool inBlock = false;
  for (std::string_view line : strings::split(strings::trimRight(text, "\n "), '\n')) {
    line = strings::trimRight(line, " \t");
    if (line.empty()) {
      if (inBlock) out += ".fi\n";
      inBlock = inParagraph = false;
      continue;
    }
    // The paragraph macro has to precede .nf. "A", a blank line, "  $ x" and "B" give A, .PP, .nf,
    // the kept line, .fi, B.
    if (!inParagraph) {
      if (!first) out += ".PP\n";
      first = false;
      inParagraph = true;
    }
    if (isIndentedLine(line) != inBlock) {
      out += inBlock ? ".fi\n" : ".nf\n";
      inBlock = !inBlock;
    }
    out += inBlock ? roffLine(line) + "\n" : filledText(line);
  }
  if (inBlock) out += ".fi\n";
  return out;
}

// Examples: one unfilled block, blank lines as vertical space.
std::string manExamples(std::string_view text) {
  std::string out = ".nf\n";
  for (std::string_view line : strings::split(strings::trimRight(text, "\n "), '\n')) {
    line = strings::trimRight(line, " \t");
    out += line.empty() ? ".sp\n" : roffLine(line) + "\n";
  }
  return out + ".fi\n";
}

std::string manFlagItem(const Flag& f) {
  std::string head;
  if (char c = f.shorthand()) head += "\\fB\\-" + roffLine(std::string(1, c)) + "\\fR, ";
  head += "\\fB\\-\\-" + roffLine(f.name()) + "\\fR";
  if (std::string_view word = f.valueWord(); !word.empty()) head += " \\fI" + roffLine(word) + "\\fR";

  // The usage loses its own final dot so that the added sentences join evenly: "HTTP method" with
  // default GET reads "HTTP method. Default: GET."
  std::string text = std::string(strings::trimRight(f.usage(), ". ")) + ".";
  const std::string& def = f.defaultText();
  // Unlike --help, this writes out "false" and "0" as defaults too.
  if (!def.empty() && def != "[]") text += fmt::format(" Default: {}.", def);
  if (const auto* values = f.enumValues(); values && !values->empty())
    text += " One of: " + strings::join(*values, ", ") + ".";
  if (f.required()) text += " Required.";
  return ".TP\n" + head + "\n" + filledText(text);
}

std::string manOptions(Command& cmd) {
  // Must precede the calls below, because sorted() returns a list that a flag added later would
  // not join.
  cmd.ensureHelpFlag();
  std::vector<Flag*> flags = cmd.flags().sorted();
  for (Flag* f : cmd.persistentFlags().sorted()) flags.push_back(f);
  for (Flag* f : cmd.inheritedFlags()) flags.push_back(f);
  std::string out;
  for (const Flag* f : flags)
    if (!f->hidden()) out += manFlagItem(*f);
  return out.empty() ? out : ".SH OPTIONS\n" + out;
}

std::string manSynopsis(const Command& cmd) {
  std::string path = cmd.path();
  // The first word of use is the command's name, which path already ends with, so the loop starts
  // at 1. "auth <command>" leaves " <command>", and only " [flags]" is added.
  std::vector<std::string_view> words = strings::splitFields(cmd.use);
  std::string rest;
  for (size_t i = 1; i < words.size(); ++i) rest += " " + std::string(words[i]);
  if (cmd.hasSubcommands() && rest.find("<command>") == std::string::npos) rest += " <command>";
  if (rest.find("[flags]") == std::string::npos) rest += " [flags]";
  return ".SH SYNOPSIS\n.B " + roffLine(path) + "\n" + roffLine(strings::trimSpace(rest)) + "\n";
}

std::string manRootSection(const ManSection& s) {
  std::string out = ".SH " + roffLine(s.title) + "\n";
  if (!s.intro.empty()) out += manProse(s.intro);
  for (const auto& item : s.items) out += ".TP\n\\fB" + roffLine(item.term) + "\\fR\n" + filledText(item.text);
  return out;
}

std::string manSeeAlso(const Command& cmd) {
  std::vector<std::string> refs;
  if (cmd.parent()) refs.push_back(manPageName(*cmd.parent()));
  for (const auto& c : cmd.commands())
    if (!c->hidden) refs.push_back(manPageName(*c));
  if (refs.empty()) return "";
  std::string out = ".SH SEE ALSO\n";
  // .BR sets its arguments in bold and roman by turns, so the name is bold and "(1)" plain. The
  // comma follows every reference but the last.
  for (size_t i = 0; i < refs.size(); ++i)
    out += ".BR " + roffLine(refs[i]) + (i + 1 < refs.size() ? " (1),\n" : " (1)\n");
  return out;
}

std::string manPageText(Command& cmd, const ManPageInfo& info) {
  std::string name = manPageName(cmd);
  std::string out = fmt::format(".TH {} 1 {} {} {}\n", manMacroArg(strings::toUpper(name)), manMacroArg(info.date),
                     manMacroArg(info.source), manMacroArg(info.manual));
  out += ".SH NAME\n" + filledText(name + " - " + cmd.shortText);
  out += manSynopsis(cmd);
  out += ".SH DESCRIPTION\n" + manProse(cmd.longText.empty() ? cmd.shortText : cmd.longText);
  if (!cmd.aliases.empty()) out += ".PP\n" + filledText("Aliases: " + strings::join(cmd.aliases, ", ") + ".");
  out += manOptions(cmd);
  if (!cmd.parent())
    for (const auto& s : info.rootSections) out += manRootSection(s);
  // Tested on the trimmed text, so an example of blanks alone brings no empty section.
  if (!strings::trimSpace(cmd.example).empty()) out += ".SH EXAMPLES\n" + manExamples(cmd.example);
  out += manSeeAlso(cmd);
  return out;
}

void collectManPages(Command& cmd, const ManPageInfo& info, std::vector<ManPage>& out) {
  // The page is appended before the descent, so a parent precedes its subcommands and the root's
  // page is the first element.
  out.push_back({manPageName(cmd) + ".1", manPageText(cmd, info)});
  for (const auto& c : cmd.commands()) collectManPages(*c, info, out);
}

}  // namespace

std::string roffLine(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    auto [cp, len] = utf8::decode(text.substr(i));
    i += len;
    // Invalid input shows as \[uFFFD] instead of vanishing. Valid characters beyond ASCII take the
    // same form, é as \[u00E9].
    if (cp == utf8::kInvalid) cp = 0xFFFD;
    if (cp == '\\') out += "\\e";
    else if (cp == '-') out += "\\-";
    else if (cp == '\t') out += ' ';
    else if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0)) continue;
    else if (cp < 0x80) out += static_cast<char>(cp);
    else out += fmt::format("\\[u{:04X}]", static_cast<uint32_t>(cp));
  }
  if (out.starts_with(".") || out.starts_with("'")) out.insert(0, "\\&");
  return out;
}

std::vector<ManPage> manPages(Command& root, const ManPageInfo& info) {
  std::vector<ManPage> out;
  collectManPages(root, info, out);
  return out;
}

}  // namespace qv::cli
