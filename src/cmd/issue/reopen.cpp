/*
 * Reopens a closed issue by handing its own words, help text and API call to the code shared by
 * state changes. newCmdReopen registers reopenRun as the handler, and reopenRun passes the parsed
 * options on to stateChangeRun.
 */
#include "api/issues.h"
#include "cmd/issue/state_change.h"

namespace qv::cmd::issue {

namespace {

// The false selects the success mark, and api::reopenIssue is the operation run after
// confirmation.
Status reopenRun(StateOptions& o) { return stateChangeRun(o, {"reopen", "Reopened", false, &api::reopenIssue}); }

}  // namespace

std::unique_ptr<cli::Command> newCmdReopen(Factory& f) {
  static constexpr StateChangeHelp kHelp{
      "reopen <number>", "Reopen a closed issue",
      "Reopen a closed issue in a Quarvel repository.\n\n"
      "Non-interactive mode: Requires --yes to skip confirmation.",
      "  # Reopen issue 123\n"
      "  $ qv issue reopen 123\n\n"
      "  # Reopen with a comment\n"
      "  $ qv issue reopen 123 --comment \"Still reproduces on latest version\"\n\n"
      "  # Reopen without confirmation\n"
      "  $ qv issue reopen 123 -R owner/repo --yes\n\n"
      "  # Output the result as JSON\n"
      "  $ qv issue reopen 123 --yes --json",
      "Add a comment before reopening"};
  return newStateChangeCmd(f, kHelp, &reopenRun);
}

}  // namespace qv::cmd::issue
