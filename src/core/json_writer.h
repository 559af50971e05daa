#pragma once
// Writes JSON text as it goes, in the same shape as jsonIndented (two-space
// indentation, HTML-safe strings), for output too large to be worth building
// as a tree first.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/text_sink.h"

namespace qv {

// A document as a series of events, for a consumer that builds values of its
// own from what a JsonWriter is given (no text in between).
class JsonEvents {
 public:
  virtual ~JsonEvents() = default;
  virtual void beginObject() = 0;
  virtual void endObject() = 0;
  virtual void beginArray() = 0;
  virtual void endArray() = 0;
  virtual void key(std::string_view name) = 0;
  virtual void string(std::string_view s) = 0;
  virtual void boolean(bool b) = 0;
  virtual void integer(int64_t n) = 0;
  virtual void number(double d) = 0;
  virtual void null() = 0;
};

class JsonWriter {
 public:
  // Text goes to `out` in pieces; finish() writes the rest and the final newline.
  explicit JsonWriter(TextSink out);
  // Text collects in `text` (tests and callers that want a string).
  explicit JsonWriter(std::string& text);
  // Everything goes to `events` instead of becoming text; finish() does nothing.
  explicit JsonWriter(JsonEvents& events);
  JsonWriter(const JsonWriter&) = delete;
  JsonWriter& operator=(const JsonWriter&) = delete;

  void beginObject();
  void endObject();
  void beginArray();
  void endArray();
  // The member name of the value that follows.
  void key(std::string_view name);

  void value(std::string_view s);
  void value(const char* s) { value(std::string_view(s)); }
  void value(bool b);
  void value(int64_t n);
  void value(const std::vector<std::string>& items);
  void null();
  // A whole value as jsonIndented writes it; with `sortKeys`, every object's
  // members in ascending byte order of their keys (as sortedKeys gives them).
  void jsonValue(const nlohmann::ordered_json& v, bool sortKeys = false);

  // Ends the document with one newline and hands the text to the stream.
  void finish();

 private:
  void open(char bracket);
  void close(char bracket);
  void beforeValue();
  void newline(size_t depth);
  void spill();

  std::optional<TextSink> out_;
  JsonEvents* events_ = nullptr;
  std::string own_;
  std::string& text_;
  // Per open container: how many members or elements it has so far.
  std::vector<size_t> counts_;
  bool afterKey_ = false;
};

}  // namespace qv
