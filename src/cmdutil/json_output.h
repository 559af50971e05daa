#pragma once
// --json, --jq and --template: the one flag set of every command that prints
// data, and the one step that prints it. --jq filters the JSON document the
// command would print; --template runs over the records themselves (fields
// by their record names, .Title, .User.Login) or, where the command prints a
// document of its own, over that document's keys.
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "api/records/codec.h"
#include "core/json_text.h"
#include "core/json_writer.h"
#include "core/result.h"
#include "output/record_values.h"

namespace qv {
class IOStreams;
namespace cli {
class Command;
}
namespace output {
class JqFilter;
}
namespace tmpl {
class Template;
}
}  // namespace qv

namespace qv::cmdutil {

struct JsonOutput {
  bool json = false;
  std::string jq;
  std::string templateText;
  // The name template errors quote; the command's name when left empty.
  std::string templateName;
  // The time format `time` uses in a template ("absolute" when unset or empty);
  // read when the template runs, after the command has checked it.
  const std::string* timeFormat = nullptr;

  // Set by the flag set's check, before the run step.
  std::shared_ptr<const output::JqFilter> filter;
  std::shared_ptr<const tmpl::Template> tmpl;

  // Whether the command prints data instead of text: any of the three flags.
  explicit operator bool() const { return json || !jq.empty() || hasTemplate(); }
  // A template that is not blank (a blank one counts as none).
  bool hasTemplate() const;
};

// Declares --json (with `jsonUsage`), --jq and --template, and adds the check
// that refuses --jq with --template and --json with --template (usage errors),
// compiles the jq program ("invalid --jq expression: ...", exit 2) and parses
// the template ("invalid template: ...", exit 1) before the run step.
void addJSONOutputFlags(cli::Command& cmd, JsonOutput* target, std::string_view jsonUsage = "Output as JSON");
// --jq alone, for a command whose data is text it did not encode (qv api):
// the same flag and the same check, without --json and --template.
void addJqFlag(cli::Command& cmd, JsonOutput* target);
// The combinations of the three flags that are refused, as usage errors.
Status checkJSONOutputFlags(const JsonOutput& flags);

// What a command prints as data: its JSON text, written as it is encoded,
// and the value a template sees. Both borrow what the command holds.
struct JsonDocument {
  std::function<void(JsonWriter&)> write;
  std::function<tmpl::Value()> value;
};

JsonDocument jsonDocument(const Json& doc);
template <api::Record T>
JsonDocument jsonDocument(const T& record) {
  return {[&record](JsonWriter& w) { api::encodeTo(w, record); }, [&record] { return output::toValue(record); }};
}
template <api::Record T>
JsonDocument jsonDocument(const api::List<T>& records) {
  return {[&records](JsonWriter& w) { api::encodeTo(w, records); },
          [&records] {
            if (!records.present()) return output::toValue(records);
            return output::borrowedListValue<T>(std::span<const T>(records));
          }};
}

// A list kept as its answer's text: written one record at a time; a
// template reads the records, decoded when it runs.
template <api::Record T>
JsonDocument jsonDocument(const api::ListAnswer<T>& answer) {
  auto records = std::make_shared<api::List<T>>();
  return {[&answer](JsonWriter& w) { answer.encodeTo(w); },
          [&answer, records] {
            *records = answer.records();
            return jsonDocument(*records).value();
          }};
}

// With --jq, the program's results (through the terminal filter on a
// terminal, as jq gives them in a pipe); with --template, the template's
// text; otherwise the JSON document.
Status printJSON(IOStreams& io, const JsonOutput& how, const JsonDocument& doc);
// --jq's program over JSON text (every value in it), printed the same way.
Status printFiltered(IOStreams& io, const output::JqFilter& filter, std::string_view jsonText);
template <class T>
Status printJSON(IOStreams& io, const JsonOutput& how, const T& data) {
  return printJSON(io, how, jsonDocument(data));
}

}  // namespace qv::cmdutil
