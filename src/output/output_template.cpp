/*
 * Parses a template with the program's functions, supplying the formatter behind `time`.
 */
#include "output/output_template.h"

#include "output/template/program_funcs.h"

namespace qv::output {

Result<tmpl::Template> parseOutputTemplate(std::string name, std::string_view text,
                                           std::function<TimeFormat()> timeFormat, NowFunc now) {
  tmpl::TimeFormatter formatter = [timeFormat = std::move(timeFormat), now = std::move(now)](const Timestamp& t) {
    if (t.isZero) return std::string("unknown");
    // Asked on each call and not at parse time, so a format changed in between applies. The clock
    // is read only for relative times.
    const TimeFormat tf = timeFormat();
    return output::formatTime(t, tf, tf == kTimeRelative ? now() : Timestamp{});
  };
  auto parsed = tmpl::Template::parse(std::move(name), text, tmpl::programFuncs(std::move(formatter)));
  if (!parsed) return Error::wrap("invalid template", parsed.error());
  return parsed;
}

}  // namespace qv::output
