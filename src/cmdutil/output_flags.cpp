/*
 * Binds the shared output flags to caller-owned variables, turns the parsed values into one
 * ListOutput, and prints lists and JSON from it. addListOutputFlags runs before parsing,
 * resolveListOutput after it, and printList last, once the records are there. The resolved
 * ListOutput points back into the ListOutputFlags it came from, so those flags must outlive the
 * printing. Both JSON writers end in flushJSON, which turns a failed write into an error.
 */
#include "cmdutil/output_flags.h"

#include "output/format.h"

namespace qv::cmdutil {

void setFlagEnum(cli::Command& cmd, std::string_view flag, std::vector<std::string> values) {
  cmd.setFlagEnum(flag, std::move(values));
}

void addFormatFlag(cli::Command& cmd, std::string* target) {
  // The default is empty, not "simple", so that resolveListOutput can tell an omitted --format
  // from a given one.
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

void addRepoFlag(cli::Command& cmd, std::string* target) {
  cmd.flags().addString(target, "repo", 'R', "", "Repository (owner/repo)");
}

void addJSONFlag(cli::Command& cmd, bool* target) {
  cmd.flags().addBool(target, "json", 0, false, "Output as JSON");
}

void addListOutputFlags(cli::Command& cmd, ListOutputFlags* target, unsigned which) {
  if (which & kListJson) {
    // This points at a sibling field, so a copy of the struct would still refer to the original's
    // string; `target` has to stay in place.
    if (which & kListTimeFormat) target->data.timeFormat = &target->timeFormat;
    addJSONOutputFlags(cmd, &target->data);
  }
  if (which & kListFormat) addFormatFlag(cmd, &target->format);
  if (which & kListTimeFormat) addTimeFormatFlag(cmd, &target->timeFormat);
}

Result<ListOutput> resolveListOutput(const ListOutputFlags& flags) {
  auto format = output::parseFormat(flags.format);
  if (!format) return Error::cli(ExitCode::Usage, format.error().message());
  auto timeFormat = output::parseTimeFormat(flags.timeFormat);
  if (!timeFormat) return Error::cli(ExitCode::Usage, timeFormat.error().message());
  const JsonOutput& data = flags.data;
  if (data.json) {
    // Tests the raw flag for presence: --json alone passes, --json --format table fails.
    if (!flags.format.empty() && *format != output::kFormatJson)
      return Error::cli(ExitCode::Usage, "--json cannot be combined with --format unless --format json");
  }
  if (Status st = checkJSONOutputFlags(data); !st) return st.error();
  if (!data.jq.empty()) {
    if (!flags.format.empty() && *format != output::kFormatJson)
      return Error::cli(ExitCode::Usage, "--jq cannot be combined with --format unless --format json");
  }
  // Must follow the two checks above, which would otherwise compare against the forced value and
  // never fail. --jq alone thus selects JSON too.
  if (data.json || !data.jq.empty()) *format = std::string(output::kFormatJson);
  if (!data.templateText.empty() && !flags.format.empty())
    return Error::cli(ExitCode::Usage, "--template cannot be combined with --format");

  ListOutput out{ListLayout::Simple, std::move(*format), std::move(*timeFormat), data.templateText, &data};
  // Tested first, so a template decides the layout whatever the format says.
  if (!out.templateText.empty()) out.layout = ListLayout::Template;
  else if (out.format == output::kFormatJson) out.layout = ListLayout::Json;
  else if (out.format == output::kFormatTable) out.layout = ListLayout::Table;
  return out;
}

Status printList(IOStreams& io, const ListOutput& out, bool empty, std::string_view emptyText,
                 const JsonDocument& data, const std::function<Status(OutStream&)>& rows) {
  static const JsonOutput kPlainJson;
  const JsonOutput& how = out.data ? *out.data : kPlainJson;
  // A Template layout without `tmpl` goes on to `rows`, even for an empty list, because the next
  // test skips `emptyText` for it.
  if (out.layout == ListLayout::Json || (out.layout == ListLayout::Template && how.tmpl))
    return printJSON(io, how, data);
  if (empty && out.layout != ListLayout::Template) {
    io.out().write(emptyText);
    return {};
  }
  return rows(io.out());
}

Status writeJSON(OutStream& out, const Json& value) {
  // Escaped text already; the terminal filter would turn a DEL into "^?".
  out.writeRaw(jsonIndented(value));
  return flushJSON(out);
}

namespace {
// The writer escapes every control character itself; the terminal filter
// would only read the text again (and turn a DEL into "^?").
struct RawText {
  // Held by reference, so the stream must outlive the writer built on this adapter.
  OutStream& out;
  void write(std::string_view s) { out.writeRaw(s); }
};
}  // namespace

Status writeJSONWith(OutStream& out, const std::function<void(JsonWriter&)>& write) {
  RawText raw{out};
  JsonWriter w(raw);
  write(w);
  // Finishing comes before the flush so that the error check covers everything the writer emits.
  w.finish();
  return flushJSON(out);
}

Status flushJSON(OutStream& out) {
  // A buffered stream reports a full disk or closed pipe only once it writes.
  out.flush();
  if (!out.good()) return Error::make("failed to encode JSON output: " + out.errorText());
  return {};
}

}  // namespace qv::cmdutil
