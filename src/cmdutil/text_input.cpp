/*
 * Picks a command's body text from one of its possible sources; literal flag text comes back
 * untouched, while anything read has surrounding whitespace trimmed.
 */
#include "cmdutil/text_input.h"

#include <fmt/format.h>

#include "core/strings.h"
#include "term/iostreams.h"
#include "text/user_text.h"

namespace qv::cmdutil {

Result<std::string> resolveBody(IOStreams& io, const std::string& body, const std::string& bodyFile) {
  if (!body.empty() && !bodyFile.empty()) return Error::make("cannot use both --body and --body-file");
  if (!body.empty()) return body;
  // An empty --body counts as not given, so having neither source gives an empty body rather than
  // an error.
  if (bodyFile.empty()) return std::string();
  if (bodyFile == "-") {
    auto text = text::readTextFromFlag(io.in(), "--body-file");
    if (!text) return Error::wrap("failed to read from stdin", text.error());
    return std::string(strings::trimSpace(*text));
  }
  auto text = text::readTextFile(bodyFile);
  if (!text) return Error::wrap(fmt::format("failed to read file {}", bodyFile), text.error());
  return std::string(strings::trimSpace(*text));
}

}  // namespace qv::cmdutil
