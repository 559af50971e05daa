/*
 * Guards destructive commands by comparing one typed line with an expected value, ignoring
 * surrounding spaces.
 */
#include "cmdutil/confirm.h"

#include "core/strings.h"
#include "term/iostreams.h"

namespace qv::cmdutil {
namespace {

Error nonInteractive() { return Error::cli(ExitCode::Usage, "confirmation required in non-interactive mode; rerun with --yes"); }

}  // namespace

Status confirmOrAbort(IOStreams* io, bool yes, std::string_view expected, std::string_view prompt) {
  if (yes) return {};
  // Without this check, just pressing Enter would match an empty target.
  if (expected.empty()) return Error::cli(ExitCode::Usage, "missing confirmation target");
  if (!io || !io->canPrompt()) return nonInteractive();
  if (!prompt.empty()) {
    io->errOut().write(prompt);
    io->errOut().flush();
  }
  std::string line;
  InStream& in = io->in();
  bool sawNewline = false;
  char buf[1];
  for (;;) {
    // Reading byte by byte requests nothing beyond the newline.
    long n = in.read(buf, 1);
    if (n < 0) {
      // After a read error, text already typed is still compared.
      if (strings::trimSpace(line).empty()) return Error::make("failed to read confirmation: read error");
      break;
    }
    if (n == 0) break;
    if (buf[0] == '\n') {
      sawNewline = true;
      break;
    }
    line += buf[0];
  }
  // End of input without an answer counts as non-interactive, while an empty line is a mismatch.
  if (!sawNewline && strings::trimSpace(line).empty()) return nonInteractive();
  if (strings::trimSpace(line) != expected) return Error::cli(ExitCode::Usage, "confirmation did not match expected value");
  return {};
}

}  // namespace qv::cmdutil
