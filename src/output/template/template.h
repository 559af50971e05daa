#pragma once
// A text template engine: literal text and {{ }} actions with fields, variables,
// pipelines, if/with/range, define/template/block and the usual built-in
// functions. Parse once, execute many times; a parsed Template is immutable.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "core/result.h"
#include "output/template/value.h"

namespace qv::tmpl {

// A function templates can call. Arguments arrive evaluated (a missing map
// entry arrives as null). A returned error stops execution as
// "error calling NAME: ...".
struct Func {
  std::function<Result<Value>(std::span<const Value> args)> call;
  int minArgs = 0;
  int maxArgs = -1;  // -1: any number
};
using FuncMap = std::map<std::string, Func, std::less<>>;

// Output destination for streaming execution.
using Sink = std::function<void(std::string_view)>;

// Guards against runaway templates; the defaults leave every sensible template alone.
struct ExecOptions {
  int maxDepth = 100'000;                    // nested template calls (other nesting: the stack decides)
  uint64_t maxSteps = 200'000'000;           // evaluated actions, commands and iterations
  uint64_t maxBytes = uint64_t{1} << 30;     // bytes written plus bytes built by functions
};

namespace detail {
struct TemplateSet;
}

class Template {
 public:
  // Parses `text` as the template `name`; {{define}} and {{block}} add more
  // named templates to the same set. Every function the text calls must be in
  // `funcs` or be a built-in. Errors read "template: NAME:LINE: what".
  static Result<Template> parse(std::string name, std::string_view text, FuncMap funcs = {});

  // Runs the template with `data` as dot. Output written before an error stays written.
  Status execute(std::string& out, const Value& data, const ExecOptions& opts = {}) const;
  Status execute(const Sink& sink, const Value& data, const ExecOptions& opts = {}) const;
  // Runs another template of the set.
  Status executeTemplate(std::string& out, std::string_view name, const Value& data,
                         const ExecOptions& opts = {}) const;

  const std::string& name() const;
  bool hasTemplate(std::string_view name) const;

 private:
  explicit Template(std::shared_ptr<const detail::TemplateSet> set) : set_(std::move(set)) {}
  std::shared_ptr<const detail::TemplateSet> set_;
};

}  // namespace qv::tmpl
