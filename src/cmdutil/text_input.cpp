#include "cmdutil/text_input.h"

#include <fmt/format.h>

#include "core/strings.h"
#include "output/format.h"
#include "output/time_format.h"
#include "term/iostreams.h"
#include "text/user_text.h"

namespace qv::cmdutil {

Result<std::string> resolveBody(IOStreams& io, const std::string& body, const std::string& bodyFile) {
  if (!body.empty() && !bodyFile.empty()) return Error::make("cannot use both --body and --body-file");
  if (!body.empty()) return body;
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

Result<ViewTimeFormat> parseViewTimeFormat(std::string_view value) {
  auto f = output::parseTimeFormatIgnoringCase(value);
  if (!f) return Error::cli(ExitCode::Usage, f.error().message());
  return *f == output::kTimeRelative ? ViewTimeFormat::Relative : ViewTimeFormat::Absolute;
}

std::string formatViewTime(const api::FlexibleTime& t, ViewTimeFormat f, const api::FlexibleTime& now) {
  if (f == ViewTimeFormat::Relative && !t.isZero()) return output::relativeTimeAhead(t, now);
  return output::formatFlexibleTime(t, output::kTimeAbsolute);
}

}  // namespace qv::cmdutil
