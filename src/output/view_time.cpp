/*
 * Maps a user's format word to an enum, then formats detail-view times by it, going through
 * relativeTimeAhead for the relative form.
 */
#include "output/view_time.h"

#include "output/format.h"
#include "output/time_format.h"

namespace qv::output {

Result<ViewTimeFormat> parseViewTimeFormat(std::string_view value) {
  auto f = parseTimeFormatIgnoringCase(value);
  if (!f) return Error::cli(ExitCode::Usage, f.error().message());
  return *f == kTimeRelative ? ViewTimeFormat::Relative : ViewTimeFormat::Absolute;
}

std::string formatViewTime(const api::FlexibleTime& t, ViewTimeFormat f, const api::FlexibleTime& now) {
  // A zero time skips the relative branch, because formatFlexibleTime is what turns it into
  // "unknown".
  if (f == ViewTimeFormat::Relative && !t.isZero()) return relativeTimeAhead(t, now);
  return formatFlexibleTime(t, kTimeAbsolute);
}

}  // namespace qv::output
