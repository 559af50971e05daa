/*
 * Checks the text that the issue, pull request and repository list printers write in their simple
 * and table layouts. Small builders make records with just the fields a test needs, a printer
 * writes them to a string stream and the whole output is compared, which pins column widths,
 * separators and placeholders. Coloured output is compared after terminalText, and uncoloured
 * output is searched for the escape character. Relative times need a fixed clock, which is set on
 * the printer before it prints.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output/issue_list_printer.h"
#include "output/pr_list_printer.h"
#include "output/repo_list_printer.h"
#include "term/terminal_text.h"

namespace qv::output {
namespace {

// 2024-03-05 14:07:09 UTC
constexpr int64_t kUpdated = 1709647629;

// Leaving out updated gives an empty time, which is printed as unknown.
api::Issue issue(std::string number, std::string state, std::string title, api::FlexibleTime updated = {}) {
  api::Issue i;
  i.number = std::move(number);
  i.state = std::move(state);
  i.title = std::move(title);
  i.updatedAt = updated;
  return i;
}

api::FlexibleTime at(int64_t unix) { return api::FlexibleTime(Timestamp::fromUnix(unix)); }

std::string printIssues(const std::vector<api::Issue>& issues, std::string_view format,
                        std::string_view timeFormat = "", const ColorScheme* color = nullptr) {
  // The template text is empty, so the format picks the layout. An empty time format means
  // absolute times.
  auto p = newIssueListPrinter(format, timeFormat, "", color);
  EXPECT_TRUE(p.ok());
  StringOutStream out;
  EXPECT_TRUE(p->print(out, issues).ok());
  return out.str();
}

TEST(IssueListPrinter, SimpleLayoutPadsStatesToTheLongest) {
  const std::vector<api::Issue> issues = {issue("1", "open", "First", at(kUpdated)),
                                          issue("12", "in_progress", "Second")};
  // in_progress is 11 wide, so open gets seven blanks of padding and one as separator. The number
  // column is as wide as #12, and the date column holds the 16 characters of a full date and time.
  EXPECT_EQ(printIssues(issues, "simple"),
            "#1  open        2024-03-05 14:07 First\n"
            "#12 in_progress unknown          Second\n");
  // Unknown formats fall back to the simple layout, as does the empty one.
  EXPECT_EQ(printIssues(issues, "json"), printIssues(issues, ""));
  EXPECT_EQ(printIssues(issues, ""), printIssues(issues, "simple"));
  // The state column is at least six wide.
  EXPECT_EQ(printIssues({issue("5", "open", "x", at(kUpdated))}, "simple"), "#5 open   2024-03-05 14:07 x\n");
}

TEST(IssueListPrinter, TableLayoutHasMinimumWidthsAndHeaderOnlyWhenEmpty) {
  // The headers set the floor: #1 is padded to the six letters of NUMBER and open to the five of
  // STATE. Two blanks part the columns.
  EXPECT_EQ(printIssues({issue("1", "open", "Fix", at(kUpdated))}, "table"),
            "NUMBER  STATE  UPDATED           TITLE\n"
            "#1      open   2024-03-05 14:07  Fix\n");
  EXPECT_EQ(printIssues({}, "table"), "NUMBER  STATE  UPDATED  TITLE\n");
  // The simple layout has no header, so an empty list writes nothing at all.
  EXPECT_EQ(printIssues({}, "simple"), "");
  // Long values widen their columns.
  EXPECT_EQ(printIssues({issue("1234567", "in_progress", "T")}, "table"),
            "NUMBER    STATE        UPDATED  TITLE\n"
            "#1234567  in_progress  unknown  T\n");
}

TEST(IssueListPrinter, RelativeTimesUseTheInjectedClock) {
  auto p = newIssueListPrinter("table", "relative", "", nullptr);
  ASSERT_TRUE(p.ok());
  // A fixed clock three days after the update (3 * 86400 seconds) makes the result independent of
  // the day the test runs.
  p->setNow([] { return Timestamp::fromUnix(kUpdated + 3 * 86400); });
  StringOutStream out;
  // The second issue has no update time, so even the relative format has to say unknown.
  ASSERT_TRUE(p->print(out, std::vector<api::Issue>{issue("1", "open", "A", at(kUpdated)), issue("2", "open", "B")}).ok());
  EXPECT_EQ(out.str(),
            "NUMBER  STATE  UPDATED     TITLE\n"
            "#1      open   3 days ago  A\n"
            "#2      open   unknown     B\n");
}

TEST(IssueListPrinter, WidthsCountBytesButPaddingCountsCharacters) {
  // "fermé" is 6 bytes but 5 characters: the column is 6 wide and it gets one blank.
  const std::vector<api::Issue> issues = {issue("1", "fermé", "A"), issue("2", "open", "B")};
  // The six bytes of fermé make the column one wider than its header, so STATE is followed by one
  // blank of padding and two of separator.
  EXPECT_EQ(printIssues(issues, "table"),
            "NUMBER  STATE   UPDATED  TITLE\n"
            "#1      fermé   unknown  A\n"
            "#2      open    unknown  B\n");
}

TEST(IssueListPrinter, StateColoursOnlyWhenEnabled) {
  // progressing has no colour of its own, and with 11 characters it sets the width of the state
  // column.
  const std::vector<api::Issue> issues = {issue("1", "open", "A"), issue("2", "closed", "B"),
                                          issue("3", "progressing", "C")};
  // The constructor argument switches colours off, so the scheme built with false is the one that
  // colours.
  const ColorScheme on(false), off(true);
  // The simple layout keeps its date column 16 wide even when no issue has a date. The table below
  // shrinks it to the width of UPDATED.
  EXPECT_EQ(terminalText(printIssues(issues, "simple", "", &on)),
            "#1 \x1b[32mopen       \x1b[0m unknown          A\n"
            "#2 \x1b[31mclosed     \x1b[0m unknown          B\n"
            "#3 progressing unknown          C\n");
  // The padding stands inside the colour codes and the separator outside. The codes add nothing to
  // the width, so the columns line up with the uncoloured third row.
  EXPECT_EQ(terminalText(printIssues(issues, "table", "", &on)),
            "NUMBER  STATE        UPDATED  TITLE\n"
            "#1      \x1b[32mopen       \x1b[0m  unknown  A\n"
            "#2      \x1b[31mclosed     \x1b[0m  unknown  B\n"
            "#3      progressing  unknown  C\n");
  // A null scheme must behave like a disabled one. The cast gives both list elements the same
  // type, which the deduction of the list needs.
  for (const ColorScheme* c : {&off, static_cast<const ColorScheme*>(nullptr)}) {
    for (const char* format : {"simple", "table"}) {
      EXPECT_EQ(printIssues(issues, format, "", c).find('\x1b'), std::string::npos) << format;
    }
  }
  auto p = newIssueListPrinter("", "", "", &on);
  ASSERT_TRUE(p.ok());
  // stateText colours the bare state, while stateLabel also pads it to the given width.
  EXPECT_EQ(terminalText(p->stateText("open")), "\x1b[32mopen\x1b[0m");
  EXPECT_EQ(p->stateLabel("Open", 6), "Open  ");  // exact match only
}

TEST(IssueListPrinter, DefaultsAndBlankTemplate) {
  // A template of nothing but white space counts as no template, and the empty formats are
  // replaced by their defaults.
  auto p = newIssueListPrinter("", "", " \n\t", nullptr);
  ASSERT_TRUE(p.ok());
  EXPECT_EQ(p->options().format, "simple");
  EXPECT_EQ(p->options().timeFormat, "absolute");
  EXPECT_FALSE(p->hasTemplate());
  EXPECT_FALSE(p->options().color.has_value());
}

api::PullRequest pr(int64_t number, std::string state, std::string title) {
  api::PullRequest p;
  p.number = number;
  p.state = std::move(state);
  p.title = std::move(title);
  return p;
}

api::User user(std::string login) {
  api::User u;
  u.login = std::move(login);
  return u;
}

TEST(PRListPrinter, StateAndReviewPrecedence) {
  struct Case {
    const char* state;
    bool merged, draft, reviewers;
    const char* wantState;
    const char* wantReview;
  };
  // For the state, merged wins, whether from the flag or the text; draft replaces open but not
  // closed; an empty state reads open. The review text has another order: draft wins even over
  // merged, a requested reviewer wins over closed, and pending is what remains. So an open request
  // that is both merged and draft reads merged in one column and draft in the other.
  const std::vector<Case> cases = {
      {"closed", true, false, false, "merged", "merged"},
      {"merged", false, false, false, "merged", "merged"},
      {"closed", false, false, false, "closed", "closed"},
      {"closed", false, false, true, "closed", "requested"},
      {"open", false, true, true, "draft", "draft"},
      {"closed", false, true, false, "closed", "draft"},
      {"open", true, true, false, "merged", "draft"},
      {"open", false, false, true, "open", "requested"},
      {"open", false, false, false, "open", "pending"},
      {"", false, false, false, "open", "pending"},
  };
  for (const Case& c : cases) {
    api::PullRequest p = pr(1, c.state, "t");
    p.merged = c.merged;
    p.draft = c.draft;
    // Just the presence of a reviewer counts here, so any login would do.
    if (c.reviewers) p.reviewers = {user("rev")};
    EXPECT_EQ(PRListPrinter::stateText(p), c.wantState) << c.state << c.merged << c.draft << c.reviewers;
    EXPECT_EQ(PRListPrinter::reviewText(p), c.wantReview) << c.state << c.merged << c.draft << c.reviewers;
  }
}

std::vector<api::PullRequest> samplePrs() {
  api::PullRequest merged = pr(7, "closed", "Merge me");
  // The state stays closed; the flag alone makes this row read merged.
  merged.merged = true;
  merged.user = user("alice");
  api::PullRequest draft = pr(12, "open", "WIP");
  draft.draft = true;
  draft.reviewers = {user("bob")};
  draft.user = user("");  // an empty login reads as no author
  api::PullRequest open = pr(3, "open", "Plain");
  return {merged, draft, open};
}

TEST(PRListPrinter, Layouts) {
  StringOutStream out;
  ASSERT_TRUE(PRListPrinter("table", nullptr).print(out, samplePrs()).ok());
  // #3 has no user at all and gets the same - as #12 with its empty login. #12 also has a
  // reviewer, but being a draft decides its review text.
  EXPECT_EQ(out.str(),
            "NUMBER  STATE   AUTHOR  REVIEW   TITLE\n"
            "#7      merged  alice   merged   Merge me\n"
            "#12     draft   -       draft    WIP\n"
            "#3      open    -       pending  Plain\n");
  // The stream keeps what was written, so it must be cleared before the next layout is compared.
  out.clear();
  // An empty format selects the simple layout, which leaves out author and review.
  ASSERT_TRUE(PRListPrinter("", nullptr).print(out, samplePrs()).ok());
  EXPECT_EQ(out.str(),
            "#7  merged Merge me\n"
            "#12 draft  WIP\n"
            "#3  open   Plain\n");
  out.clear();
  ASSERT_TRUE(PRListPrinter("table", nullptr).print(out, std::vector<api::PullRequest>{}).ok());
  EXPECT_EQ(out.str(), "NUMBER  STATE  AUTHOR  REVIEW  TITLE\n");
}

TEST(PRListPrinter, StateColoursPaddedInside) {
  const ColorScheme on(false), off(true);
  std::vector<api::PullRequest> prs = samplePrs();
  // The samples hold no request that was closed without merging, so one is added to bring that
  // colour into the check.
  prs.push_back(pr(4, "closed", "Gone"));
  StringOutStream out;
  ASSERT_TRUE(PRListPrinter("simple", &on).print(out, prs).ok());
  // merged fills the six characters of the column; the blanks after draft and open belong to the
  // coloured part.
  EXPECT_EQ(terminalText(out.str()),
            "#7  \x1b[35mmerged\x1b[0m Merge me\n"
            "#12 \x1b[90mdraft \x1b[0m WIP\n"
            "#3  \x1b[32mopen  \x1b[0m Plain\n"
            "#4  \x1b[31mclosed\x1b[0m Gone\n");
  out.clear();
  ASSERT_TRUE(PRListPrinter("table", &on).print(out, prs).ok());
  // The state alone is coloured. The review column stays plain even where it holds the same word.
  EXPECT_EQ(terminalText(out.str()),
            "NUMBER  STATE   AUTHOR  REVIEW   TITLE\n"
            "#7      \x1b[35mmerged\x1b[0m  alice   merged   Merge me\n"
            "#12     \x1b[90mdraft \x1b[0m  -       draft    WIP\n"
            "#3      \x1b[32mopen  \x1b[0m  -       pending  Plain\n"
            "#4      \x1b[31mclosed\x1b[0m  -       closed   Gone\n");
  out.clear();
  ASSERT_TRUE(PRListPrinter("table", &off).print(out, prs).ok());
  EXPECT_EQ(out.str().find('\x1b'), std::string::npos);
}

api::Repository repo(std::string fullName, std::string name, bool isPrivate, std::string language,
                     std::string description) {
  api::Repository r;
  r.fullName = std::move(fullName);
  r.name = std::move(name);
  r.isPrivate = isPrivate;
  r.language = std::move(language);
  r.description = std::move(description);
  return r;
}

TEST(RepoListPrinter, LayoutsAndPlaceholders) {
  // The three repositories step through the name fallback: the full name, then the short name,
  // then -.
  const std::vector<api::Repository> repos = {repo("octo/hello-world", "hello-world", true, "C++", "Hi"),
                                              repo("", "x", false, "", ""), repo("", "", false, "Go", "d")};
  StringOutStream out;
  ASSERT_TRUE(RepoListPrinter("table").print(out, repos).ok());
  // A missing language shows as -, but a missing description stays empty, so the second row ends
  // in the blanks that pad and close the language column.
  EXPECT_EQ(out.str(),
            "NAME              VISIBILITY  LANGUAGE  DESCRIPTION\n"
            "octo/hello-world  private     C++       Hi\n"
            "x                 public      -         \n"
            "-                 public      Go        d\n");
  out.clear();
  ASSERT_TRUE(RepoListPrinter("").print(out, repos).ok());
  // The simple layout aligns nothing: two blanks part the values, also in front of an empty
  // description.
  EXPECT_EQ(out.str(),
            "octo/hello-world  private  Hi\n"
            "x  public  \n"
            "-  public  d\n");
  out.clear();
  ASSERT_TRUE(RepoListPrinter("table").print(out, std::vector<api::Repository>{}).ok());
  EXPECT_EQ(out.str(), "NAME  VISIBILITY  LANGUAGE  DESCRIPTION\n");
}

}  // namespace
}  // namespace qv::output
