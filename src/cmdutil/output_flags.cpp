#include "cmdutil/output_flags.h"

namespace qv::cmdutil {

void setFlagEnum(cli::Command& cmd, std::string_view flag, std::vector<std::string> values) {
  cmd.setFlagEnum(flag, std::move(values));
}

void addFormatFlag(cli::Command& cmd, std::string* target) {
  cmd.flags().addString(target, "format", 0, "", "Output format (json/simple/table)");
  setFlagEnum(cmd, "format", {"json", "simple", "table"});
}

void addTimeFormatFlag(cli::Command& cmd, std::string* target) {
  cmd.flags().addString(target, "time-format", 0, "", "Time format (absolute/relative)");
  setFlagEnum(cmd, "time-format", {"absolute", "relative"});
}

void addTemplateFlag(cli::Command& cmd, std::string* target) {
  cmd.flags().addString(target, "template", 0, "", "Format output using a Go template");
}

void addJSONFlag(cli::Command& cmd, bool* target) {
  cmd.flags().addBool(target, "json", 0, false, "Output as JSON");
}

Status writeJSON(OutStream& out, const Json& value) {
  // Escaped text already; the terminal filter would turn a DEL into "^?".
  out.writeRaw(jsonIndented(value));
  return flushJSON(out);
}

Status flushJSON(OutStream& out) {
  // A buffered stream reports a full disk or closed pipe only once it writes.
  out.flush();
  if (!out.good()) return Error::make("failed to encode JSON output: " + out.errorText());
  return {};
}

}  // namespace qv::cmdutil
