/*
 * Defines `issue close` as parameters for the shared state-change command: newCmdClose supplies
 * the help texts, and closeRun supplies the wording and the API call.
 */
#include "api/issues.h"
#include "cmd/issue/state_change.h"

namespace qv::cmd::issue {

namespace {

Status closeRun(StateOptions& o) { return stateChangeRun(o, {"close", "Closed", true, &api::closeIssue}); }

}  // namespace

std::unique_ptr<cli::Command> newCmdClose(Factory& f) {
  // Static storage keeps the texts alive after this function returns, whatever the command holds
  // on to.
  static constexpr StateChangeHelp kHelp{
      "close <number>", "Close an issue",
      "Close an issue in a Quarvel repository.\n\n"
      "Non-interactive mode: Requires --yes to skip confirmation.",
      "  # Close issue 123\n"
      "  $ qv issue close 123\n\n"
      "  # Close with a comment\n"
      "  $ qv issue close 123 --comment \"Fixed in PR #456\"\n\n"
      "  # Close without confirmation\n"
      "  $ qv issue close 123 -R owner/repo --yes\n\n"
      "  # Output the result as JSON\n"
      "  $ qv issue close 123 --yes --json",
      "Add a comment before closing"};
  return newStateChangeCmd(f, kHelp, &closeRun);
}

}  // namespace qv::cmd::issue
