/*
 * Binds libjq at run time and runs one compiled jq program over JSON values, handing each result
 * on as a line of text. Compiling yields a Program, which owns the jq state and the sink for
 * compile messages. Both ways of running it end in Program::runValue: one parses text value by
 * value, the other has ValueBuilder turn a writer's events into a single value. Copies of a filter
 * share one jq state, so their runs must not overlap. Most libjq calls consume the jv they are
 * given, and the copies and frees here follow from that.
 */
#include "output/jq_filter.h"

// The header declares C functions without saying so. Its one inline helper
// calls jv_get_kind, which nothing links (the library is loaded at run time);
// weak, the unused reference needs no definition.
extern "C" {
#include <jq.h>
#pragma weak jv_get_kind
}

#include <climits>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/json_writer.h"
#include "core/shared_library.h"
#include "core/strings.h"

namespace qv::output {
// Named, not anonymous: JqFilter::Program holds them.
namespace jqlib {

// The libjq entry points, resolved at run time; jq.h is used for its types only.
struct JqApi {
  // kind, copy and stringValue leave their jv argument alone; the other calls that take a jv
  // consume it, so a value needed afterwards must be copied first.
  jq_state* (*init)();
  void (*setErrorCb)(jq_state*, jq_msg_cb, void*);
  int (*compile)(jq_state*, const char*);
  void (*start)(jq_state*, jv, int);
  jv (*next)(jq_state*);
  void (*teardown)(jq_state**);
  int (*halted)(jq_state*);
  jv (*errorMessage)(jq_state*);
  jv_kind (*kind)(jv);
  jv (*copy)(jv);
  void (*free)(jv);
  jv (*invalidMessage)(jv);
  const char* (*stringValue)(jv);
  int (*stringBytes)(jv);
  jv (*dumpString)(jv, int);
  jv (*null)();
  jv (*boolean)(int);
  jv (*number)(double);
  jv (*stringSized)(const char*, int);
  jv (*array)();
  jv (*arrayAppend)(jv, jv);
  jv (*object)();
  jv (*objectSet)(jv, jv, jv);
  jv_parser* (*parserNew)(int);
  void (*parserSetBuf)(jv_parser*, const char*, int, int);
  jv (*parserNext)(jv_parser*);
  void (*parserFree)(jv_parser*);
};

// Must stay at one address while the jq state lives, since libjq keeps a raw pointer to it for the
// callback.
struct ErrorSink {
  const JqApi* api = nullptr;
  std::vector<std::string> messages;
};

}  // namespace jqlib

namespace {

using jqlib::ErrorSink;
using jqlib::JqApi;

Result<const JqApi*> loadJq() {
  static std::once_flag once;
  static JqApi api{};
  static std::string failure;
  std::call_once(once, [] {
    // A failed load is remembered as well: call_once does not run this again, so later calls
    // return the same error without another attempt.
    failure = shared_library::openWith("libjq.so.1", [](void* lib) {
      using shared_library::resolve;
      return resolve(lib, "jq_init", api.init) && resolve(lib, "jq_set_error_cb", api.setErrorCb) &&
             resolve(lib, "jq_compile", api.compile) && resolve(lib, "jq_start", api.start) &&
             resolve(lib, "jq_next", api.next) && resolve(lib, "jq_teardown", api.teardown) &&
             resolve(lib, "jq_halted", api.halted) && resolve(lib, "jq_get_error_message", api.errorMessage) &&
             resolve(lib, "jv_get_kind", api.kind) && resolve(lib, "jv_copy", api.copy) &&
             resolve(lib, "jv_free", api.free) && resolve(lib, "jv_invalid_get_msg", api.invalidMessage) &&
             resolve(lib, "jv_string_value", api.stringValue) &&
             resolve(lib, "jv_string_length_bytes", api.stringBytes) &&
             resolve(lib, "jv_dump_string", api.dumpString) && resolve(lib, "jv_null", api.null) &&
             resolve(lib, "jv_bool", api.boolean) && resolve(lib, "jv_number", api.number) &&
             resolve(lib, "jv_string_sized", api.stringSized) && resolve(lib, "jv_array", api.array) &&
             resolve(lib, "jv_array_append", api.arrayAppend) && resolve(lib, "jv_object", api.object) &&
             resolve(lib, "jv_object_set", api.objectSet) && resolve(lib, "jv_parser_new", api.parserNew) &&
             resolve(lib, "jv_parser_set_buf", api.parserSetBuf) &&
             resolve(lib, "jv_parser_next", api.parserNext) && resolve(lib, "jv_parser_free", api.parserFree);
    });
  });
  if (!failure.empty()) return Error::make("failed to load libjq: " + failure);
  return &api;
}

// How jq prints a value that is not a string: two-space indentation.
constexpr int kDumpFlags = JV_PRINT_INDENT_FLAGS(2);

// A string's bytes; consumes `s`.
std::string takeString(const JqApi& api, jv s) {
  // stringBytes consumes its argument, hence the copy. Taking the length from it rather than from
  // a terminator keeps NUL bytes inside the string.
  std::string out(api.stringValue(s), static_cast<size_t>(api.stringBytes(api.copy(s))));
  api.free(s);
  return out;
}

// A message value as text: a string as it is, anything else dumped. Consumes `msg`.
std::string messageText(const JqApi& api, jv msg) {
  if (api.kind(msg) == JV_KIND_STRING) return takeString(api, msg);
  // dumpString consumes msg and returns a new string, so nothing is left to free; an error value
  // {"a":1} reads as {"a":1} (not a string).
  return takeString(api, api.dumpString(msg, 0)) + " (not a string)";
}

// The message an invalid value carries, if any; consumes `v`.
std::optional<std::string> invalidText(const JqApi& api, jv v) {
  jv msg = api.invalidMessage(v);
  // A null message is how libjq marks a plain end of values or results, so callers read nullopt as
  // the end and text as an error.
  if (api.kind(msg) == JV_KIND_NULL) {
    api.free(msg);
    return std::nullopt;
  }
  return messageText(api, msg);
}

void collectError(void* data, jv msg) {
  auto& sink = *static_cast<ErrorSink*>(data);
  std::string text = messageText(*sink.api, msg);
  // The summary line adds nothing to the messages before it.
  if (text.starts_with("jq: ") && text.find("compile error") != std::string::npos &&
      text.find('\n') == std::string::npos)
    return;
  // Eleven is the length of the prefix: "jq: error: foo/0 is not defined" is stored as "foo/0 is
  // not defined".
  if (text.starts_with("jq: error: ")) text.erase(0, 11);
  sink.messages.push_back(std::string(strings::trimRight(text, " \t\r\n")));
}

// jq's values built from a writer's events, as jq's parser would build them
// from the text the writer would write.
class ValueBuilder final : public JsonEvents {
 public:
  explicit ValueBuilder(const JqApi& api) : api_(api) {}
  // Containers are still open here when writing stopped early. A key that never met its value
  // belongs to no container yet and is freed separately.
  ~ValueBuilder() override {
    for (Open& o : open_) {
      api_.free(o.container);
      if (o.hasKey) api_.free(o.key);
    }
    if (done_) api_.free(root_);
  }
  ValueBuilder(const ValueBuilder&) = delete;
  ValueBuilder& operator=(const ValueBuilder&) = delete;

  void beginObject() override { open_.push_back({api_.object(), {}, false}); }
  void beginArray() override { open_.push_back({api_.array(), {}, false}); }
  void endObject() override { close(); }
  void endArray() override { close(); }
  void key(std::string_view name) override {
    open_.back().key = text(name);
    open_.back().hasKey = true;
  }
  void string(std::string_view s) override { add(text(s)); }
  void boolean(bool b) override { add(api_.boolean(b ? 1 : 0)); }
  void integer(int64_t n) override { add(api_.number(static_cast<double>(n))); }
  void number(double d) override { add(api_.number(d)); }
  void null() override { add(api_.null()); }

  // The finished document, handed over; null when nothing was written.
  jv take() {
    if (!done_) return api_.null();
    // Clearing done_ passes ownership to the caller; otherwise the destructor would free the value
    // again.
    done_ = false;
    return root_;
  }

 private:
  struct Open {
    jv container;
    jv key;
    bool hasKey;
  };

  jv text(std::string_view s) { return api_.stringSized(s.data(), static_cast<int>(s.size())); }

  // A container joins its parent only once complete. For {"a":[1]} the object waits with key a,
  // the array takes 1, closing the array stores it under a, and closing the object makes it the
  // root.
  void close() {
    Open o = open_.back();
    open_.pop_back();
    add(o.container);
  }

  void add(jv v) {
    if (open_.empty()) {
      if (done_) api_.free(root_);
      root_ = v;
      done_ = true;
      return;
    }
    Open& o = open_.back();
    // A waiting key means the open container is an object, so the writer must send a key before
    // each object value. objectSet consumes container, key and value and may return another
    // container, which is why the result is stored back.
    if (o.hasKey) {
      o.container = api_.objectSet(o.container, o.key, v);
      o.hasKey = false;
    } else {
      o.container = api_.arrayAppend(o.container, v);
    }
  }

  const JqApi& api_;
  std::vector<Open> open_;
  jv root_{};
  bool done_ = false;
};

}  // namespace

struct JqFilter::Program {
  const JqApi* api = nullptr;
  jq_state* jq = nullptr;
  ErrorSink errors;  // what libjq reports through its callback

  // Runs the program on one value, which it consumes.
  Status runValue(jv input, const std::function<Status(std::string_view)>& emit) const;
  ~Program() {
    if (jq) api->teardown(&jq);
  }
};

Status JqFilter::load() {
  auto api = loadJq();
  if (!api) return api.error();
  return {};
}

Result<JqFilter> JqFilter::compile(std::string_view program) {
  auto api = loadJq();
  if (!api) return api.error();
  // compile takes a C string, which would end at the NUL, and the rest of the program would be
  // dropped silently.
  if (program.find('\0') != std::string_view::npos) return Error::make("the program holds a NUL byte");
  auto p = std::make_shared<Program>();
  p->api = *api;
  p->jq = (*api)->init();
  if (!p->jq) return Error::make("out of memory");
  p->errors.api = *api;
  (*api)->setErrorCb(p->jq, collectError, &p->errors);
  const std::string text(program);
  const bool ok = (*api)->compile(p->jq, text.c_str()) != 0;
  if (!ok || !p->errors.messages.empty()) {
    std::string message = strings::join(p->errors.messages, "\n");
    return Error::make(message.empty() ? "the program does not compile" : message);
  }
  return JqFilter(std::move(p));
}

Status JqFilter::run(std::string_view jsonText, const std::function<Status(std::string_view)>& emit) const {
  const JqApi& api = *program_->api;
  if (jsonText.size() > static_cast<size_t>(INT_MAX)) return Error::make("input too large for jq");
  jv_parser* parser = api.parserNew(0);
  if (!parser) return Error::make("out of memory");
  struct ParserGuard {
    const JqApi& api;
    jv_parser* p;
    ~ParserGuard() { api.parserFree(p); }
  } guard{api, parser};
  // The parser reads jsonText in place, so the text must outlive the loop; the final 0 says that
  // no further piece follows.
  api.parserSetBuf(parser, jsonText.data(), static_cast<int>(jsonText.size()), 0);

  for (;;) {
    jv input = api.parserNext(parser);
    // Text such as "1 2" runs the program twice, and empty text ends at once with nothing emitted.
    if (api.kind(input) == JV_KIND_INVALID) {
      if (auto msg = invalidText(api, input)) return Error::make("parse error: " + *msg);
      return {};  // every value has been read
    }
    if (Status st = program_->runValue(input, emit); !st) return st;
  }
}

Status JqFilter::run(const std::function<void(JsonWriter&)>& write,
                     const std::function<Status(std::string_view)>& emit) const {
  ValueBuilder builder(*program_->api);
  {
    JsonWriter w(builder);
    write(w);
  }
  return program_->runValue(builder.take(), emit);
}

Status JqFilter::Program::runValue(jv input, const std::function<Status(std::string_view)>& emit) const {
  const JqApi& a = *api;
  // start consumes input and resets the state, so a run that emit cut short leaves nothing behind
  // for the next.
  a.start(jq, input, 0);
  std::string line;
  for (;;) {
    jv result = a.next(jq);
    if (a.kind(result) == JV_KIND_INVALID) {
      // An invalid result can mean a halt, an error or the end. halted is asked first because the
      // message of halt_error is kept in the state and not in the result.
      if (a.halted(jq)) {
        // halt stops quietly; halt_error fails with its message.
        a.free(result);
        jv msg = a.errorMessage(jq);
        if (a.kind(msg) == JV_KIND_INVALID || a.kind(msg) == JV_KIND_NULL) {
          a.free(msg);
          return {};
        }
        return Error::make(std::string(strings::trimRight(messageText(a, msg), "\n")));
      }
      if (auto msg = invalidText(a, result)) return Error::make(*msg);
      return {};
    }
    if (a.kind(result) == JV_KIND_STRING) line = takeString(a, result);
    else line = takeString(a, a.dumpString(result, kDumpFlags));
    line += '\n';
    if (Status st = emit(line); !st) return st;
  }
}

}  // namespace qv::output
