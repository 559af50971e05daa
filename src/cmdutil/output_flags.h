#pragma once
// The shared output flags and the one JSON writer every command uses.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "api/records/codec.h"
#include "cli/command.h"
#include "cmdutil/json_output.h"
#include "core/json_text.h"
#include "core/result.h"
#include "term/iostreams.h"

namespace qv::cmdutil {

void setFlagEnum(cli::Command& cmd, std::string_view flag, std::vector<std::string> values);
void addFormatFlag(cli::Command& cmd, std::string* target);
void addTimeFormatFlag(cli::Command& cmd, std::string* target);
void addTemplateFlag(cli::Command& cmd, std::string* target);
void addJSONFlag(cli::Command& cmd, bool* target);
// -R/--repo owner/repo.
void addRepoFlag(cli::Command& cmd, std::string* target);

// The values of a list command's output flags.
struct ListOutputFlags {
  // --json, --jq and --template.
  JsonOutput data;
  std::string format;
  std::string timeFormat;
};

// The output flags a list command takes; whichever it takes are declared in
// the order --json (with --jq and --template), --format, --time-format.
enum ListFlag : unsigned {
  kListJson = 1u << 0,
  kListFormat = 1u << 1,
  kListTimeFormat = 1u << 2,
};
inline constexpr unsigned kAllListFlags = kListJson | kListFormat | kListTimeFormat;

void addListOutputFlags(cli::Command& cmd, ListOutputFlags* target, unsigned which = kAllListFlags);

enum class ListLayout { Json, Simple, Table, Template };

// What a list command prints, once its output flags agree.
struct ListOutput {
  ListLayout layout = ListLayout::Simple;
  // "json", "simple" or "table"; "simple" under a template.
  std::string format;
  // "absolute" or "relative".
  std::string timeFormat;
  // Not empty exactly when the layout is Template (it may still be blank, which
  // the printers treat as no template).
  std::string templateText;
  // The flags it was resolved from (--jq's program and the template).
  const JsonOutput* data = nullptr;
};

// Checks the flags in a fixed order: --format, --time-format, then the
// combinations of --json, --jq, --template and --format. Every failure is a
// usage error (exit code 2). --jq reads the JSON layout.
Result<ListOutput> resolveListOutput(const ListOutputFlags& flags);

// How every list prints once it has its records: the JSON document, or what
// --jq or --template make of it; else `emptyText` for an empty list; else the
// command's own rows.
Status printList(IOStreams& io, const ListOutput& out, bool empty, std::string_view emptyText,
                 const JsonDocument& data, const std::function<Status(OutStream&)>& rows);

// Writes the value indented, HTML-safe, with one trailing newline, in one write.
Status writeJSON(OutStream& out, const Json& value);
// The same document written by `write` as it goes, with no tree in between.
Status writeJSONWith(OutStream& out, const std::function<void(JsonWriter&)>& write);
// A record, or a list of records, written as it is encoded (the text
// writeJSON(out, encode(records)) gives).
template <api::Record T>
Status writeJSON(OutStream& out, const T& record) {
  return writeJSONWith(out, [&record](JsonWriter& w) { api::encodeTo(w, record); });
}
template <api::Record T>
Status writeJSON(OutStream& out, const api::List<T>& records) {
  return writeJSONWith(out, [&records](JsonWriter& w) { api::encodeTo(w, records); });
}
// Flushes JSON text already written to `out`; a failed write is the error.
Status flushJSON(OutStream& out);

}  // namespace qv::cmdutil
