#pragma once
// A quick reader for the JSON texts the service sends. It takes only texts
// the library's parser takes too, and hands over the same events; whatever it
// does not take (any syntax error, a byte-order mark, a number past the range
// of a double, nesting past the limit) is left to the library's parser, whose
// results and messages stand. Strings without escapes are handed over as views
// of the text itself, with no copy.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qv::api::stream {

class JsonEvents {
 public:
  virtual ~JsonEvents() = default;
  virtual void null() = 0;
  virtual void boolean(bool b) = 0;
  virtual void integer(int64_t n) = 0;        // negative integers, as the parser reads them
  virtual void unsignedInt(uint64_t n) = 0;   // integers without a sign
  virtual void real(double d) = 0;            // fractions, exponents, integers past 64 bits
  virtual void string(std::string_view s) = 0;
  virtual void key(std::string_view name) = 0;
  virtual void beginObject() = 0;
  virtual void endObject() = 0;
  virtual void beginArray() = 0;
  virtual void endArray() = 0;
};

struct ScanShape {
  // For a top-level array: its commas plus one (an upper bound of its entries).
  size_t topEntries = 0;
};

// Whether the quick reader takes the whole of `text`, nested at most
// `maxDepth` deep; nothing is handed over yet.
bool checkJson(std::string_view text, int maxDepth, ScanShape& shape);
// The events of a text checkJson took.
void sendJson(std::string_view text, JsonEvents& events);
// Checks `text` and hands over its events in the same pass: false at the
// first thing not taken, once the events before it have gone out.
bool sendCheckedJson(std::string_view text, int maxDepth, JsonEvents& events);

}  // namespace qv::api::stream
