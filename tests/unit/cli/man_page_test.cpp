/*
 * Manual pages are generated from an in-memory command tree and compared as roff source, without
 * running a formatter. The line escaper is checked by itself first, then whole pages built from a
 * tree with an alias, a hidden command, a hidden flag and flags of several types. manPages returns
 * one entry per command with a file name and text, and the tests look pages up by name.
 */
#include "cli/man_page.h"

#include <gtest/gtest.h>

#include "cli/command.h"
#include "core/strings.h"

namespace qv::cli {
namespace {

TEST(ManPage, RoffLineEscapesWhatRoffWouldReadAsMarkup) {
  struct Case {
    const char* in;
    const char* out;
  };
  // A dot or quote is special to roff only at the start of a line, so only there does it get the
  // zero-width \& prefix. Hyphens become \- and a backslash becomes \e. Characters beyond ASCII
  // are decoded from UTF-8 and named by code point. Control characters are dropped, except that a
  // tab turns into a space, and an undecodable byte becomes U+FFFD.
  const Case cases[] = {
      {"--repo owner/repo", "\\-\\-repo owner/repo"},
      {"C:\\path", "C:\\epath"},
      {".TH looks like a request", "\\&.TH looks like a request"},
      {"'quoted start", "\\&'quoted start"},
      {"mid. 'dot", "mid. 'dot"},
      {"caf\xC3\xA9 \xE2\x9C\x93", "caf\\[u00E9] \\[u2713]"},
      {"bell\x07 and esc\x1B[31m", "bell and esc[31m"},
      {"tab\there", "tab here"},
      {"bad \xFF byte", "bad \\[uFFFD] byte"},
  };
  for (const auto& c : cases) EXPECT_EQ(roffLine(c.in), c.out) << c.in;
}

// root > pr (alias p) > create, and a hidden command.
struct ManTree {
  std::unique_ptr<Command> root = std::make_unique<Command>("qv", "The tool");
  std::string title, base, secret, repo;
  bool draft = false;
  int limit = 0;
  std::vector<std::string> labels;

  ManTree() {
    // Mixes plain paragraphs with an indented list, because the two are laid out differently.
    root->longText = "qv does things.\n\nFeatures:\n  - one\n  - two\n\nThe end.";
    auto pr = std::make_unique<Command>("pr <command>", "Manage pull requests");
    pr->aliases = {"p"};
    pr->persistentFlags().addString(&repo, "repo", 'R', "", "Select a repository");
    auto create = std::make_unique<Command>("create", "Create a pull request");
    create->example = "  # Create one\n  $ qv pr create -t x\n\n  $ qv pr create --draft";
    create->run = [](Command&, const Args&) -> Status { return {}; };
    create->flags().addString(&title, "title", 't', "", "Title of the pull request");
    // This usage text already ends in a period and the others do not; the page must show exactly
    // one either way.
    create->flags().addString(&base, "base", 'B', "main", "Base branch.");
    create->flags().addBool(&draft, "draft", 0, false, "Create as draft");
    create->flags().addInt(&limit, "limit", 'L', 30, "Maximum number");
    create->flags().addStringSlice(&labels, "label", 'l', {}, "Labels");
    create->flags().addString(&secret, "secret", 0, "", "Never shown").setHidden(true);
    create->setFlagEnum("base", {"main", "dev"});
    create->markFlagRequired("title");
    pr->add(std::move(create));
    auto hidden = std::make_unique<Command>("internal", "Plumbing");
    hidden->hidden = true;
    hidden->run = [](Command&, const Args&) -> Status { return {}; };
    pr->add(std::move(hidden));
    root->add(std::move(pr));
  }
};

// Returns a reference into the given vector, so the vector must outlive its use. A missing page
// throws, which fails the test with the page name in the message.
const ManPage& pageNamed(const std::vector<ManPage>& pages, const std::string& name) {
  for (const auto& p : pages)
    if (p.fileName == name) return p;
  throw std::runtime_error("no page " + name);
}

TEST(ManPage, LongTextIsCutIntoInputLinesAtBlanks) {
  ManTree t;
  std::string words;
  for (int i = 0; i < 30; ++i) words += "word-" + std::to_string(i) + " ";
  // If a line break falls before one of these words, it would start an input line with a roff
  // control character, so the cutter has to protect it.
  words += ".dot 'quote";
  t.root->longText = words;
  std::string text = manPages(*t.root, {"2026-06-03", "qv 1", "M", {}})[0].text;
  // 16 is the length of ".SH DESCRIPTION" with its newline, so the slice starts at the first line
  // of text.
  size_t from = text.find(".SH DESCRIPTION\n") + 16, to = text.find(".SH OPTIONS");
  std::string description = text.substr(from, to - from);
  std::string joined;
  for (std::string_view line : strings::split(strings::trimRight(description, "\n"), '\n')) {
    // The limit covers the escaped source, so each \- counts as two characters.
    EXPECT_LE(line.size(), 80u) << line;
    EXPECT_FALSE(line.starts_with(".") || line.starts_with("'")) << line;
    // Each line break stands for one space, which leaves one extra space at the end; the
    // comparison below adds the same.
    joined += std::string(line) + " ";
  }
  // The same words, a line's leading \& aside.
  EXPECT_EQ(strings::replaceAll(joined, "\\&", ""), roffLine(words) + " ");
}

TEST(ManPage, OnePagePerCommandHiddenOnesIncluded) {
  ManTree t;
  ManPageInfo info{"2026-06-03", "qv 1.2.3", "Quarvel CLI Manual", {}};
  auto pages = manPages(*t.root, info);
  std::vector<std::string> names;
  for (const auto& p : pages) names.push_back(p.fileName);
  // Parents come before their children and the path is joined with hyphens. The alias p gets no
  // page of its own.
  EXPECT_EQ(names, (std::vector<std::string>{"qv.1", "qv-pr.1", "qv-pr-create.1", "qv-pr-internal.1"}));
}

TEST(ManPage, LeafPageHasEverySectionAndEveryVisibleFlag) {
  ManTree t;
  // The extra section is supplied here but must not appear in the leaf page below, since such
  // sections go only on the root page.
  ManPageInfo info{"2026-06-03", "qv 1.2.3", "Quarvel CLI Manual", {{"EXIT STATUS", "", {{"0", "Success."}}}}};
  // The text is copied because the vector of pages is a temporary that is gone after this
  // statement.
  const std::string text = pageNamed(manPages(*t.root, info), "qv-pr-create.1").text;
  // Comparing the whole page also proves that the hidden flag is absent. Own flags come in name
  // order with the generated help among them, and the inherited repo follows last. Empty defaults
  // are left out, so title says only "Required." and label has no default, while draft shows
  // false. With no long text, the description falls back to the short one.
  EXPECT_EQ(text,
            ".TH \"QV-PR-CREATE\" 1 \"2026-06-03\" \"qv 1.2.3\" \"Quarvel CLI Manual\"\n"
            ".SH NAME\n"
            "qv\\-pr\\-create \\- Create a pull request\n"
            ".SH SYNOPSIS\n"
            ".B qv pr create\n"
            "[flags]\n"
            ".SH DESCRIPTION\n"
            "Create a pull request\n"
            ".SH OPTIONS\n"
            ".TP\n\\fB\\-B\\fR, \\fB\\-\\-base\\fR \\fIstring\\fR\nBase branch. Default: main. One of: main, dev.\n"
            ".TP\n\\fB\\-\\-draft\\fR\nCreate as draft. Default: false.\n"
            ".TP\n\\fB\\-h\\fR, \\fB\\-\\-help\\fR\nhelp for create. Default: false.\n"
            ".TP\n\\fB\\-l\\fR, \\fB\\-\\-label\\fR \\fIstrings\\fR\nLabels.\n"
            ".TP\n\\fB\\-L\\fR, \\fB\\-\\-limit\\fR \\fIint\\fR\nMaximum number. Default: 30.\n"
            ".TP\n\\fB\\-t\\fR, \\fB\\-\\-title\\fR \\fIstring\\fR\nTitle of the pull request. Required.\n"
            ".TP\n\\fB\\-R\\fR, \\fB\\-\\-repo\\fR \\fIstring\\fR\nSelect a repository.\n"
            ".SH EXAMPLES\n"
            ".nf\n"
            "  # Create one\n"
            "  $ qv pr create \\-t x\n"
            ".sp\n"
            "  $ qv pr create \\-\\-draft\n"
            ".fi\n"
            ".SH SEE ALSO\n"
            ".BR qv\\-pr (1)\n");
}

TEST(ManPage, GroupAndRootPagesLinkBothWaysAndOnlyTheRootHasProgramSections) {
  ManTree t;
  ManPageInfo info{"2026-06-03", "qv 1.2.3", "Quarvel CLI Manual",
                   {{"ENVIRONMENT", "Variables first.", {{"QV_HOST", "The host."}}}}};
  // Kept in a local because root and group below refer into it.
  auto pages = manPages(*t.root, info);
  const std::string& root = pageNamed(pages, "qv.1").text;
  EXPECT_NE(root.find(".SH SYNOPSIS\n.B qv\n<command> [flags]\n"), std::string::npos) << root;
  // Indented lines stay as written; the rest is filled.
  EXPECT_NE(root.find(".SH DESCRIPTION\nqv does things.\n.PP\nFeatures:\n.nf\n  \\- one\n  \\- two\n.fi\n"
                      ".PP\nThe end.\n"),
            std::string::npos)
      << root;
  EXPECT_NE(root.find(".SH ENVIRONMENT\nVariables first.\n.TP\n\\fBQV_HOST\\fR\nThe host.\n"), std::string::npos);
  EXPECT_TRUE(root.ends_with(".SH SEE ALSO\n.BR qv\\-pr (1)\n")) << root;

  // The group links up to its parent and down to create. Matching the end of the page shows that
  // internal is not listed.
  const std::string& group = pageNamed(pages, "qv-pr.1").text;
  EXPECT_NE(group.find(".B qv pr\n<command> [flags]\n"), std::string::npos) << group;
  EXPECT_NE(group.find(".PP\nAliases: p.\n"), std::string::npos);
  EXPECT_EQ(group.find("ENVIRONMENT"), std::string::npos);
  // The hidden command has a page but is not advertised.
  EXPECT_TRUE(group.ends_with(".SH SEE ALSO\n.BR qv (1),\n.BR qv\\-pr\\-create (1)\n")) << group;
}

}  // namespace
}  // namespace qv::cli
