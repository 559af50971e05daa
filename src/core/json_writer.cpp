/*
 * Emits a JSON document piece by piece, either as indented text or as calls on a JsonEvents
 * consumer, depending on which constructor was used. In text mode beforeValue puts the comma, line
 * break and indentation in front of a value, guided by the stack of per-container counts and the
 * flag that a key was just written. Text gathers in one buffer, which spill hands to the sink once
 * it is big enough. Callers have to pair every begin with its end, give a key before each member's
 * value, and call finish last, or the tail of the text stays in the buffer.
 */
#include "core/json_writer.h"

#include <algorithm>
#include <charconv>

#include "core/json_text.h"

namespace qv {
namespace {
// Small pieces: the stream buffers them, so the writer itself holds little.
constexpr size_t kSpillAt = 512;

// As the library writes integers, without a text of its own for each.
void appendInteger(std::string& out, const Json& v) {
  // The longest 64-bit values, signed or unsigned, take 20 characters, so to_chars cannot run out
  // of room and its error code needs no look.
  char buf[24];
  auto r = v.is_number_unsigned() ? std::to_chars(buf, buf + sizeof buf, v.get<uint64_t>())
                                  : std::to_chars(buf, buf + sizeof buf, v.get<int64_t>());
  out.append(buf, r.ptr);
}
}  // namespace

JsonWriter::JsonWriter(TextSink out) : out_(out), text_(own_) { own_.reserve(4 * kSpillAt); }

// With no sink, spill never clears the text: it is appended to whatever the caller's string
// already holds, and that string has to outlive the writer.
JsonWriter::JsonWriter(std::string& text) : text_(text) {}

JsonWriter::JsonWriter(JsonEvents& events) : events_(&events), text_(own_) {}

void JsonWriter::newline(size_t depth) {
  // One append for the usual depths.
  static constexpr std::string_view kIndent =
      "\n                                                                ";
  // Depth 2 takes the line break and four spaces from the constant; deeper levels than it covers
  // are built in two appends.
  if (depth * 2 < kIndent.size()) {
    text_.append(kIndent.substr(0, 1 + depth * 2));
    return;
  }
  text_ += '\n';
  text_.append(depth * 2, ' ');
}

void JsonWriter::beforeValue() {
  spill();
  // The key already wrote the comma and indentation and counted the member, so its value adds
  // nothing.
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (counts_.empty()) return;
  // The count is read before it grows: the first element sees 0 and gets no comma, the second sees
  // 1.
  if (counts_.back()++ > 0) text_ += ',';
  newline(counts_.size());
}

void JsonWriter::spill() {
  if (out_ && text_.size() >= kSpillAt) {
    out_->write(text_);
    text_.clear();
  }
}

void JsonWriter::open(char bracket) {
  beforeValue();
  text_ += bracket;
  // Pushed only after beforeValue, which has to count this container as an element of its parent.
  counts_.push_back(0);
}

void JsonWriter::close(char bracket) {
  size_t n = counts_.back();
  // Popped before the line break, so the closing bracket is indented like the parent's elements;
  // an empty container stays "{}" or "[]".
  counts_.pop_back();
  if (n > 0) newline(counts_.size());
  text_ += bracket;
  spill();
}

void JsonWriter::beginObject() {
  if (events_) return events_->beginObject();
  open('{');
}
void JsonWriter::endObject() {
  if (events_) return events_->endObject();
  close('}');
}
void JsonWriter::beginArray() {
  if (events_) return events_->beginArray();
  open('[');
}
void JsonWriter::endArray() {
  if (events_) return events_->endArray();
  close(']');
}

void JsonWriter::key(std::string_view name) {
  if (events_) return events_->key(name);
  // Record members (short names with nothing to escape) go in with their
  // comma and indentation as one piece: most of a listing's text is names.
  constexpr size_t kPiece = 128;
  const size_t depth = counts_.size();
  // The 6 is for comma, line break, two quotes, colon and space: "id" at depth 2 needs at most 4 +
  // 2 + 6 = 12 bytes. This bound keeps the writes below inside the array.
  if (!afterKey_ && depth > 0 && 2 * depth + name.size() + 6 <= kPiece && copiesAsIs(name)) {
    spill();
    char piece[kPiece];
    char* d = piece;
    // Counts the member just as beforeValue would, so both ways through this method leave the same
    // state.
    if (counts_.back()++ > 0) *d++ = ',';
    *d++ = '\n';
    d = std::fill_n(d, 2 * depth, ' ');
    *d++ = '"';
    d = std::copy(name.begin(), name.end(), d);
    *d++ = '"';
    *d++ = ':';
    *d++ = ' ';
    text_.append(piece, static_cast<size_t>(d - piece));
    afterKey_ = true;
    return;
  }
  beforeValue();
  appendJsonString(text_, name);
  text_ += ": ";
  afterKey_ = true;
}

void JsonWriter::value(std::string_view s) {
  if (events_) return events_->string(s);
  beforeValue();
  appendJsonString(text_, s);
}

void JsonWriter::value(bool b) {
  if (events_) return events_->boolean(b);
  beforeValue();
  text_ += b ? "true" : "false";
}

void JsonWriter::value(int64_t n) {
  if (events_) return events_->integer(n);
  beforeValue();
  text_ += std::to_string(n);
}

void JsonWriter::value(const std::vector<std::string>& items) {
  beginArray();
  for (const auto& s : items) value(std::string_view(s));
  endArray();
}

void JsonWriter::null() {
  if (events_) return events_->null();
  beforeValue();
  text_ += "null";
}

void JsonWriter::jsonValue(const Json& v, bool sortKeys) {
  switch (v.type()) {
    case Json::value_t::boolean: return value(v.get<bool>());
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      if (events_) {
        // is_number_integer is true for unsigned values too, hence the second test; those go on to
        // number() as doubles.
        if (v.is_number_integer() && !v.is_number_unsigned()) return events_->integer(v.get<int64_t>());
        return events_->number(v.get<double>());
      }
      beforeValue();
      if (v.is_number_float()) return appendJsonNumber(text_, v);
      appendInteger(text_, v);
      return;
    case Json::value_t::string: return value(std::string_view(v.get_ref<const std::string&>()));
    case Json::value_t::array:
      beginArray();
      for (const auto& e : v) jsonValue(e, sortKeys);
      return endArray();
    case Json::value_t::object: {
      beginObject();
      // Pointers into `v` let the members be sorted without copying any value.
      std::vector<std::pair<const std::string*, const Json*>> members;
      members.reserve(v.size());
      for (auto it = v.begin(); it != v.end(); ++it) members.emplace_back(&it.key(), &it.value());
      if (sortKeys)
        std::sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return *a.first < *b.first; });
      for (const auto& [k, e] : members) {
        key(*k);
        jsonValue(*e, sortKeys);
      }
      return endObject();
    }
    // Binary and discarded values become null here, as they do in jsonIndented.
    default: return null();
  }
}

void JsonWriter::finish() {
  if (events_) return;
  text_ += '\n';
  if (out_) {
    out_->write(text_);
    text_.clear();
  }
}

}  // namespace qv
