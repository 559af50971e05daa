#include "cmdutil/json_output.h"

#include "cli/command.h"
#include "cmdutil/output_flags.h"
#include "core/strings.h"
#include "output/format.h"
#include "output/jq_filter.h"
#include "output/output_template.h"
#include "term/iostreams.h"

namespace qv::cmdutil {

bool JsonOutput::hasTemplate() const { return !strings::isBlank(templateText); }

Status checkJSONOutputFlags(const JsonOutput& flags) {
  if (!flags.jq.empty() && !flags.templateText.empty())
    return Error::cli(ExitCode::Usage, "--jq cannot be combined with --template");
  if (flags.json && !flags.templateText.empty())
    return Error::cli(ExitCode::Usage, "--json cannot be combined with --template");
  return {};
}

namespace {

// Compiles and parses what the flags ask for, so a bad program or template
// never costs a request.
Status resolve(JsonOutput& o) {
  if (Status st = checkJSONOutputFlags(o); !st) return st;
  if (!o.jq.empty()) {
    // A missing library is no fault of the expression.
    if (Status st = output::JqFilter::load(); !st) return st;
    auto filter = output::JqFilter::compile(o.jq);
    if (!filter) return Error::cli(ExitCode::Usage, "invalid --jq expression: " + filter.error().message());
    o.filter = std::make_shared<const output::JqFilter>(std::move(*filter));
  }
  if (o.hasTemplate()) {
    const std::string* tf = o.timeFormat;
    auto parsed = output::parseOutputTemplate(
        o.templateName, o.templateText,
        [tf]() -> output::TimeFormat {
          if (tf)
            if (auto f = output::parseTimeFormat(*tf)) return *f;  // checked by the list before it prints
          return std::string(output::kTimeAbsolute);
        },
        &Timestamp::now);
    if (!parsed) return parsed.error();
    o.tmpl = std::make_shared<const tmpl::Template>(std::move(*parsed));
  }
  return {};
}

}  // namespace

void addJqFlag(cli::Command& cmd, JsonOutput* target) {
  cmd.flags().addString(&target->jq, "jq", 0, "", "Filter JSON output using a jq expression");
  cmd.addCheck([target] { return resolve(*target); });
}

void addJSONOutputFlags(cli::Command& cmd, JsonOutput* target, std::string_view jsonUsage) {
  cmd.flags().addBool(&target->json, "json", 0, false, std::string(jsonUsage));
  addJqFlag(cmd, target);
  addTemplateFlag(cmd, &target->templateText);
  if (target->templateName.empty()) target->templateName = cmd.name();
}

namespace {

// A string result may come from the service: on a terminal it passes the
// filter like any other text; a pipe gets jq's bytes.
std::function<Status(std::string_view)> resultWriter(IOStreams& io) {
  return [&out = io.out(), terminal = io.isStdoutTTY()](std::string_view line) {
    if (terminal) out.write(line);
    else out.writeRaw(line);
    return okStatus();
  };
}

}  // namespace

Status printFiltered(IOStreams& io, const output::JqFilter& filter, std::string_view jsonText) {
  return filter.run(jsonText, resultWriter(io));
}

JsonDocument jsonDocument(const Json& doc) {
  return {[&doc](JsonWriter& w) { w.jsonValue(doc); }, [&doc] { return tmpl::Value::fromJson(doc); }};
}

Status printJSON(IOStreams& io, const JsonOutput& how, const JsonDocument& doc) {
  OutStream& out = io.out();
  if (how.filter) return how.filter->run(doc.write, resultWriter(io));
  if (how.tmpl) {
    std::string text;
    Status st = how.tmpl->execute(text, doc.value());
    out.write(text);
    return st;
  }
  return writeJSONWith(out, doc.write);
}

}  // namespace qv::cmdutil
