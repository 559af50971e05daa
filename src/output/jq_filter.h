#pragma once
// The jq language for --jq, run by libjq. The library is loaded on first use,
// so a command that filters nothing never maps it.
#include <functional>
#include <memory>
#include <string_view>

#include "core/result.h"

namespace qv {
class JsonWriter;
}

namespace qv::output {

class JqFilter {
 public:
  // Loads libjq once; the failure says why it could not be.
  static Status load();
  // A syntax or compile error is jq's own message ("syntax error, unexpected
  // ..."), without its "jq: error: " prefix.
  static Result<JqFilter> compile(std::string_view program);

  // Runs the program on every JSON value of `jsonText` and hands each result
  // to `emit` as `jq -r` writes it: a string as its bytes, any other value
  // indented by two spaces, each followed by a newline. Text that is not
  // JSON, and an error the program raises, end the run with jq's message
  // after the results already emitted; `halt` ends it quietly.
  Status run(std::string_view jsonText, const std::function<Status(std::string_view)>& emit) const;
  // The same on the one document `write` produces, built straight into jq's
  // values: no text is written and parsed again.
  Status run(const std::function<void(JsonWriter&)>& write, const std::function<Status(std::string_view)>& emit) const;

 private:
  struct Program;
  explicit JqFilter(std::shared_ptr<Program> p) : program_(std::move(p)) {}
  std::shared_ptr<Program> program_;
};

}  // namespace qv::output
