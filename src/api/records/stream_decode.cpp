#include "api/records/stream_decode.h"

#include <limits>

#include "api/records/json_scan.h"

namespace qv::api {
namespace {

// Deeper nesting than any answer of the service has; refusing it keeps the
// recursive copies and writers of JSON values off the end of the stack.
constexpr int kMaxDepth = 1000;

// Counted over the whole text before any parsing, so the depth error comes
// first whatever else is wrong with the text; the same pass counts the
// entries of a top-level array (its commas, plus one).
struct AnswerShape {
  bool tooDeep = false;
  size_t topEntries = 0;
};

AnswerShape answerShape(std::string_view text) {
  AnswerShape shape;
  int depth = 0;
  bool inString = false;
  bool topArray = false;
  size_t commas = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (inString) {
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
      continue;
    }
    if (c == '"') inString = true;
    else if (c == '[' || c == '{') {
      if (depth == 0) topArray = c == '[';
      if (++depth > kMaxDepth) {
        shape.tooDeep = true;
        return shape;
      }
    } else if (c == ']' || c == '}') {
      --depth;
    } else if (c == ',' && depth == 1) {
      ++commas;
    }
  }
  if (topArray) shape.topEntries = commas + 1;
  return shape;
}

Error depthError() { return Error::make(fmt::format("JSON nested deeper than {} levels", kMaxDepth)); }

// Syntax errors and numbers out of range ("1e999"), without the library's
// "[json.exception.parse_error.101] " tag.
Error syntaxError(std::string_view msg) {
  if (auto pos = msg.find("] "); msg.starts_with("[json.exception") && pos != std::string_view::npos)
    msg.remove_prefix(pos + 2);
  return Error::make(std::string(msg));
}

using stream::Frame;
using stream::Kind;
using stream::Scalar;

// The events of either reader, handed to the innermost open frame. A
// container no frame reads is skipped whole.
class FrameRouter final : public stream::JsonEvents {
 public:
  explicit FrameRouter(Frame& document) : document_(document) {}

  // The quick reader's events.
  void null() override {
    Scalar v;
    scalar(v);
  }
  void boolean(bool b) override {
    Scalar v{Kind::Boolean};
    v.boolean = b;
    scalar(v);
  }
  void integer(int64_t n) override {
    Scalar v{Kind::Integer};
    v.integer = n;
    scalar(v);
  }
  void unsignedInt(uint64_t n) override {
    Scalar v{Kind::Unsigned};
    v.unsignedInt = n;
    scalar(v);
  }
  void real(double d) override {
    Scalar v{Kind::Float};
    v.real = d;
    scalar(v);
  }
  void string(std::string_view s) override {
    Scalar v{Kind::String};
    v.text = s;
    scalar(v);
  }
  void key(std::string_view name) override {
    if (skipping_ == 0) top().key(name);
  }
  void beginObject() override { open(true); }
  void beginArray() override { open(false); }
  void endObject() override { close(); }
  void endArray() override { close(); }

  void syntaxFailure(const Json::exception& e) { error_ = syntaxError(e.what()); }

  Status result() { return std::move(error_); }

 private:
  Frame& top() { return open_.empty() ? document_ : *open_.back(); }

  void scalar(Scalar& v) {
    if (skipping_ == 0) top().scalar(v);
  }
  void open(bool object) {
    if (skipping_ > 0) {
      ++skipping_;
      return;
    }
    std::unique_ptr<Frame> child = top().open(object);
    if (child) open_.push_back(std::move(child));
    else skipping_ = 1;
  }
  void close() {
    if (skipping_ > 0) {
      --skipping_;
      return;
    }
    Status st = open_.back()->end();
    open_.pop_back();
    top().closed(std::move(st));
  }

  Frame& document_;
  std::vector<std::unique_ptr<Frame>> open_;
  size_t skipping_ = 0;
  Status error_;
};

// The library parser's events, for texts the quick reader does not take.
struct LibraryEvents {
  FrameRouter& to;
  bool null() { return to.null(), true; }
  bool boolean(bool b) { return to.boolean(b), true; }
  bool number_integer(int64_t n) { return to.integer(n), true; }
  bool number_unsigned(uint64_t n) { return to.unsignedInt(n), true; }
  bool number_float(double d, const std::string&) { return to.real(d), true; }
  bool string(std::string& s) { return to.string(s), true; }
  bool binary(Json::binary_t&) { return true; }  // JSON text has none
  bool start_object(size_t) { return to.beginObject(), true; }
  bool start_array(size_t) { return to.beginArray(), true; }
  bool key(std::string& name) { return to.key(name), true; }
  bool end_object() { return to.endObject(), true; }
  bool end_array() { return to.endArray(), true; }
  bool parse_error(size_t, const std::string&, const Json::exception& e) {
    to.syntaxFailure(e);
    return false;
  }
};

// The value of one container of a free-form member, built as it arrives.
class TreeFrame : public Frame {
 public:
  TreeFrame(Json& node, const Frame& owner) : node_(node), owner_(owner) {}
  void key(std::string_view name) override { key_ = name; }
  void scalar(Scalar& v) override { slot() = stream::toJson(v); }
  std::unique_ptr<Frame> open(bool object) override {
    Json& child = slot();
    child = object ? Json::object() : Json::array();
    return std::make_unique<TreeFrame>(child, owner_);
  }
  void closed(Status) override {}
  std::string where() const override { return owner_.where(); }

 protected:
  // A repeated key replaces the earlier value in its place, as parsing does.
  Json& slot() {
    if (node_.is_array()) {
      node_.push_back(nullptr);
      return node_.back();
    }
    return node_[key_];
  }

  Json& node_;
  const Frame& owner_;
  std::string key_;
};

// A free-form member whose value is a container: the value is built, then
// read like a parsed one.
template <class T>
class FreeFormFrame final : public TreeFrame {
 public:
  FreeFormFrame(T& out, bool object, const Frame& owner)
      : TreeFrame(value_, owner), out_(out), value_(object ? Json::object() : Json::array()) {}
  Status end() override {
    if constexpr (std::is_same_v<T, Json>) {
      out_ = std::move(value_);
      return {};
    } else {
      return detail::readValue(value_, out_, owner_.where());
    }
  }

 private:
  T& out_;
  Json value_;
};

}  // namespace

Result<Json> parseJson(std::string_view text) {
  if (answerShape(text).tooDeep) return depthError();
  try {
    return Json::parse(text);
  } catch (const Json::exception& e) {
    return syntaxError(e.what());
  }
}

namespace {

// The entries of the top-level array, each skipped whole once counted.
class ListEntryCounter final : public stream::Frame {
 public:
  explicit ListEntryCounter(size_t& entries) : entries_(entries) {}
  void scalar(stream::Scalar&) override { ++entries_; }
  std::unique_ptr<Frame> open(bool) override {
    ++entries_;
    return nullptr;
  }
  void closed(Status) override {}
  std::string where() const override { return {}; }

 private:
  size_t& entries_;
};

class ListShapeDocument final : public stream::Frame {
 public:
  explicit ListShapeDocument(ListShape& shape) : shape_(shape) {}
  void scalar(stream::Scalar&) override {}
  std::unique_ptr<Frame> open(bool object) override {
    if (object) return nullptr;
    shape_.isList = true;
    return std::make_unique<ListEntryCounter>(shape_.entries);
  }
  void closed(Status) override {}
  std::string where() const override { return {}; }

 private:
  ListShape& shape_;
};

}  // namespace

Result<ListShape> readListShape(std::string_view text) {
  ListShape shape;
  ListShapeDocument document(shape);
  if (Status st = stream::parseInto(text, document); !st) return st.error();
  return shape;
}

namespace stream {

Status parseInto(std::string_view text, Frame& root) {
  if (root.readsWhileChecking()) {
    {
      FrameRouter router(root);
      if (sendCheckedJson(text, kMaxDepth, router)) return okStatus();
    }
    root.startOver();
  } else if (ScanShape quick; checkJson(text, kMaxDepth, quick)) {
    root.expectEntries(quick.topEntries, text.size());
    FrameRouter router(root);
    sendJson(text, router);
    return okStatus();
  }
  AnswerShape shape = answerShape(text);
  if (shape.tooDeep) return depthError();
  root.expectEntries(shape.topEntries, text.size());
  FrameRouter router(root);
  LibraryEvents events{router};
  Json::sax_parse(text, &events);
  return router.result();
}

const char* kindName(Kind k) {
  switch (k) {
    case Kind::Null: return "null";
    case Kind::Boolean: return "boolean";
    case Kind::Integer:
    case Kind::Unsigned:
    case Kind::Float: return "number";
    case Kind::String: return "string";
  }
  return "value";
}

Json toJson(Scalar& v) {
  switch (v.kind) {
    case Kind::Null: return Json(nullptr);
    case Kind::Boolean: return Json(v.boolean);
    case Kind::Integer: return Json(v.integer);
    case Kind::Unsigned: return Json(v.unsignedInt);
    case Kind::Float: return Json(v.real);
    case Kind::String: return Json(std::string(v.text));
  }
  return Json(nullptr);
}

namespace {
Error scalarKindError(const Frame& at, const char* want, Kind got) {
  return Error::make(fmt::format("cannot read {}: expected {}, got {}", at.where(), want, kindName(got)));
}
}  // namespace

Error containerKindError(const Frame& at, const char* want, bool object) {
  return Error::make(fmt::format("cannot read {}: expected {}, got {}", at.where(), want, object ? "object" : "array"));
}

Status readScalar(Scalar& v, std::string& out, const Frame& at) {
  if (v.kind == Kind::Null) return {};
  if (v.kind != Kind::String) return scalarKindError(at, "string", v.kind);
  // A copy is sized to the text; the parser's buffer, moved out, would be
  // grown again for every long string and hand over its spare room.
  out.assign(v.text);
  return {};
}

Status readScalar(Scalar& v, int64_t& out, const Frame& at) {
  switch (v.kind) {
    case Kind::Null: return {};
    case Kind::Integer: out = v.integer; return {};
    case Kind::Unsigned:
      if (v.unsignedInt <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
        out = static_cast<int64_t>(v.unsignedInt);
        return {};
      }
      [[fallthrough]];
    case Kind::Float:
      return Error::make(fmt::format("cannot read {}: {} is not a 64-bit integer", at.where(), toJson(v).dump()));
    default: return scalarKindError(at, "integer", v.kind);
  }
}

Status readScalar(Scalar& v, bool& out, const Frame& at) {
  if (v.kind == Kind::Null) return {};
  if (v.kind != Kind::Boolean) return scalarKindError(at, "boolean", v.kind);
  out = v.boolean;
  return {};
}

Status readScalar(Scalar& v, Json& out, const Frame&) {
  out = toJson(v);
  return {};
}

Status readScalar(Scalar& v, FlexibleTime& out, const Frame&) {
  Result<FlexibleTime> t =
      v.kind == Kind::String ? FlexibleTime::fromJsonText(v.text) : FlexibleTime::fromJson(toJson(v));
  if (!t.ok()) return t.error();
  out = *t;
  return {};
}

Status readScalar(Scalar& v, std::map<std::string, std::string>& out, const Frame& at) {
  return detail::readValue(toJson(v), out, at.where());
}

std::unique_ptr<Frame> openFor(std::string&, bool object, const Frame& at, Status& st) {
  st = containerKindError(at, "string", object);
  return nullptr;
}

std::unique_ptr<Frame> openFor(int64_t&, bool object, const Frame& at, Status& st) {
  st = containerKindError(at, "integer", object);
  return nullptr;
}

std::unique_ptr<Frame> openFor(bool&, bool object, const Frame& at, Status& st) {
  st = containerKindError(at, "boolean", object);
  return nullptr;
}

std::unique_ptr<Frame> openFor(Json& out, bool object, const Frame& at, Status&) {
  return std::make_unique<FreeFormFrame<Json>>(out, object, at);
}

std::unique_ptr<Frame> openFor(FlexibleTime& out, bool object, const Frame& at, Status&) {
  return std::make_unique<FreeFormFrame<FlexibleTime>>(out, object, at);
}

std::unique_ptr<Frame> openFor(std::map<std::string, std::string>& out, bool object, const Frame& at, Status&) {
  return std::make_unique<FreeFormFrame<std::map<std::string, std::string>>>(out, object, at);
}

}  // namespace stream
}  // namespace qv::api
