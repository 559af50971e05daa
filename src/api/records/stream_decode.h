#pragma once
// Reading answer text straight into records: the parser's events go through
// the records' field lists, and no document is built on the way. The result
// and the errors are those of reading a parsed document (codec.h): syntax
// errors and the depth limit first, then the first failing field in
// declaration order, the first failing element in order. Free-form members
// (Json, times, string maps) are built as small values and read as before.
//
// Only the records' .cpp files include this; codec.h declares the instances.
#include <fmt/format.h>

#include <bitset>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "api/records/codec.h"

namespace qv::api::stream {

enum class Kind { Null, Boolean, Integer, Unsigned, Float, String };

// One scalar event; `text` is valid only during the call that hands it over.
struct Scalar {
  Kind kind = Kind::Null;
  bool boolean = false;
  int64_t integer = 0;
  uint64_t unsignedInt = 0;
  double real = 0;
  std::string_view text{};
};

// One open container (or the document itself) and what reads its values.
class Frame {
 public:
  virtual ~Frame() = default;
  // Before the parse, for the document only: how many entries a top-level
  // array holds, counted on the text's own bytes.
  virtual void expectEntries(size_t /*entries*/, size_t /*textBytes*/) {}
  virtual void key(std::string_view /*name*/) {}
  virtual void scalar(Scalar& v) = 0;
  // A container as the next value: the frame that reads it, or null to skip
  // it (an unknown member, or one already noted as of the wrong kind).
  virtual std::unique_ptr<Frame> open(bool object) = 0;
  // The frame open() made has ended with `st`.
  virtual void closed(Status st) = 0;
  // This frame's container has ended.
  virtual Status end() { return {}; }
  // The place of the value read now, for messages ("Issue[][3].user").
  virtual std::string where() const = 0;

  // For the document only: whether it may be handed the events of the pass
  // that checks the text, which means dropping all it read on startOver()
  // when the text turns out to need the library's parser. One that hands
  // entries over as they are read is given only checked texts.
  virtual bool readsWhileChecking() const { return false; }
  virtual void startOver() {}
};

// Parses `text` and hands its events to `root`. A syntax error or nesting past
// the depth limit is the result; otherwise okStatus (the frames hold theirs).
Status parseInto(std::string_view text, Frame& root);

const char* kindName(Kind k);
Json toJson(Scalar& v);

Status readScalar(Scalar& v, std::string& out, const Frame& at);
Status readScalar(Scalar& v, int64_t& out, const Frame& at);
Status readScalar(Scalar& v, bool& out, const Frame& at);
Status readScalar(Scalar& v, Json& out, const Frame& at);
Status readScalar(Scalar& v, FlexibleTime& out, const Frame& at);
Status readScalar(Scalar& v, std::map<std::string, std::string>& out, const Frame& at);

// A container where a scalar kind belongs: the error, and the container skipped.
Error containerKindError(const Frame& at, const char* want, bool object);
std::unique_ptr<Frame> openFor(std::string& out, bool object, const Frame& at, Status& st);
std::unique_ptr<Frame> openFor(int64_t& out, bool object, const Frame& at, Status& st);
std::unique_ptr<Frame> openFor(bool& out, bool object, const Frame& at, Status& st);
std::unique_ptr<Frame> openFor(Json& out, bool object, const Frame& at, Status& st);
std::unique_ptr<Frame> openFor(FlexibleTime& out, bool object, const Frame& at, Status& st);
std::unique_ptr<Frame> openFor(std::map<std::string, std::string>& out, bool object, const Frame& at, Status& st);

template <Record T>
Status readScalar(Scalar& v, T& out, const Frame& at);
template <Record T>
std::unique_ptr<Frame> openFor(T& out, bool object, const Frame& at, Status& st);
template <class T>
Status readScalar(Scalar& v, List<T>& out, const Frame& at);
template <class T>
std::unique_ptr<Frame> openFor(List<T>& out, bool object, const Frame& at, Status& st);

template <class T>
Status readScalar(Scalar& v, std::optional<T>& out, const Frame& at) {
  if (v.kind == Kind::Null) {
    out.reset();
    return {};
  }
  T value{};
  if (Status s = readScalar(v, value, at); !s.ok()) return s;
  out = std::move(value);
  return {};
}

template <class T>
std::unique_ptr<Frame> openFor(std::optional<T>& out, bool object, const Frame& at, Status& st) {
  out.emplace();
  return openFor(*out, object, at, st);
}

// The elements of one array, in order; the first failing one is the error and
// the ones after it are only parsed.
template <class T>
class ListFrame final : public Frame {
 public:
  ListFrame(List<T>& out, const Frame& parent) : out_(out), parent_(parent) { out_ = List<T>(); }

  void scalar(Scalar& v) override {
    if (!st_.ok()) return;
    out_.emplace_back();
    st_ = readScalar(v, out_.back(), *this);
  }
  std::unique_ptr<Frame> open(bool object) override {
    if (!st_.ok()) return nullptr;
    out_.emplace_back();
    return openFor(out_.back(), object, *this, st_);
  }
  void closed(Status st) override { st_ = std::move(st); }
  Status end() override {
    out_.markPresent();
    return std::move(st_);
  }
  // The element read now is the last one in the list.
  std::string where() const override { return detail::elementPath(parent_.where(), out_.size() - 1); }

 private:
  List<T>& out_;
  const Frame& parent_;
  Status st_;
};

template <class T>
Status readScalar(Scalar& v, List<T>& out, const Frame& at) {
  if (v.kind == Kind::Null) {
    out = List<T>();
    return {};
  }
  return Error::make(fmt::format("cannot read {}: expected array, got {}", at.where(), kindName(v.kind)));
}

template <class T>
std::unique_ptr<Frame> openFor(List<T>& out, bool object, const Frame& at, Status& st) {
  if (object) {
    st = containerKindError(at, "array", true);
    return nullptr;
  }
  return std::make_unique<ListFrame<T>>(out, at);
}

// The members of one record. Unknown members are skipped; a repeated member
// counts only the last time, as in a parsed document.
template <Record T>
class RecordFrame final : public Frame {
 public:
  RecordFrame(T& out, const Frame& parent) : out_(out), parent_(parent) {}

  void key(std::string_view name) override {
    const Keys& k = keys();
    const int n = static_cast<int>(k.names.size());
    // Answers list members in the record's own order: the one after the last
    // is tried first.
    current_ = -1;
    if (next_ < n && k.names[next_] == name) {
      current_ = k.first[next_];
    } else {
      for (int i = 0; i < n && current_ < 0; ++i)
        if (k.names[i] == name) current_ = i;
    }
    if (current_ < 0) return;
    next_ = current_ + 1;
    key_ = k.names[current_].data();
    if (current_ >= kTracked) return;
    if (seen_.test(current_)) forgetEarlier();
    seen_.set(current_);
  }
  void scalar(Scalar& v) override {
    if (current_ < 0) return;
    withCurrent([&](auto& member) { note(readScalar(v, member, *this)); });
  }
  std::unique_ptr<Frame> open(bool object) override {
    std::unique_ptr<Frame> child;
    if (current_ < 0) return child;
    withCurrent([&](auto& member) {
      Status st;
      child = openFor(member, object, *this, st);
      note(std::move(st));
    });
    return child;
  }
  void closed(Status st) override { note(std::move(st)); }
  Status end() override {
    for (auto& e : errors_)
      if (e) return std::move(*e);
    return {};
  }
  std::string where() const override { return detail::memberPath(parent_.where(), key_); }

 private:
  // Fields past this many are not checked for repeats; no record comes near it.
  static constexpr int kTracked = 128;

  // The members' keys in declaration order, and for each the first member
  // with the same key (the one a key names).
  struct Keys {
    std::vector<std::string_view> names;
    std::vector<int> first;
  };
  static const Keys& keys() {
    static const Keys k = [] {
      Keys out;
      T probe{};
      T::describe(probe, [&](const FieldInfo& f, auto&) {
        const std::string_view name(f.key);
        int first = static_cast<int>(out.names.size());
        for (int i = 0; i < first; ++i)
          if (out.names[i] == name) {
            first = i;
            break;
          }
        out.names.push_back(name);
        out.first.push_back(first);
      });
      return out;
    }();
    return k;
  }

  template <class F>
  void withCurrent(F&& f) {
    int i = 0;
    T::describe(out_, [&](const FieldInfo&, auto& member) {
      if (i++ == current_) f(member);
    });
  }

  void note(Status st) {
    if (st.ok() || current_ >= kTracked) return;
    if (errors_.empty()) errors_.resize(kTracked);
    errors_[current_] = st.error();
  }

  // The member as a fresh record has it, and its earlier error gone.
  void forgetEarlier() {
    if (!errors_.empty()) errors_[current_].reset();
    T fresh{};
    int i = 0;
    T::describe(fresh, [&](const FieldInfo&, auto& initial) {
      if (i++ != current_) return;
      withCurrent([&](auto& member) {
        if constexpr (std::is_same_v<std::decay_t<decltype(member)>, std::decay_t<decltype(initial)>>)
          member = std::move(initial);
      });
    });
  }

  T& out_;
  const Frame& parent_;
  int current_ = -1;
  int next_ = 0;
  const char* key_ = "";
  std::bitset<kTracked> seen_;
  std::vector<std::optional<Error>> errors_;
};

template <Record T>
Status readScalar(Scalar& v, T&, const Frame& at) {
  if (v.kind == Kind::Null) return {};
  return Error::make(fmt::format("cannot read {}: expected object, got {}", at.where(), kindName(v.kind)));
}

template <Record T>
std::unique_ptr<Frame> openFor(T& out, bool object, const Frame& at, Status& st) {
  if (!object) {
    st = containerKindError(at, "object", false);
    return nullptr;
  }
  return std::make_unique<RecordFrame<T>>(out, at);
}

template <class T>
struct IsList : std::false_type {};
template <class T>
struct IsList<List<T>> : std::true_type {};

// The whole document, read into `out`.
template <class Target>
class DocumentFrame final : public Frame {
 public:
  DocumentFrame(Target& out, std::string name) : out_(out), name_(std::move(name)) {}
  void expectEntries(size_t entries, size_t textBytes) override {
    // A list sized once holds its records without the copies of growing;
    // never more than a few times the text, whatever a hostile text counts.
    if constexpr (IsList<Target>::value)
      if (entries * sizeof(typename Target::value_type) <= 4 * textBytes) reserve_ = entries;
  }
  void scalar(Scalar& v) override { st_ = readScalar(v, out_, *this); }
  std::unique_ptr<Frame> open(bool object) override {
    std::unique_ptr<Frame> list = openFor(out_, object, *this, st_);
    if constexpr (IsList<Target>::value)
      if (list) out_.reserve(reserve_);
    return list;
  }
  void closed(Status st) override { st_ = std::move(st); }
  Status end() override { return std::move(st_); }
  std::string where() const override { return name_; }
  bool readsWhileChecking() const override { return true; }
  void startOver() override {
    out_ = Target{};
    st_ = {};
  }

 private:
  Target& out_;
  std::string name_;
  Status st_;
  size_t reserve_ = 0;
};

// The entries of a top-level array read one at a time into the same record,
// each handed over once read; the first failing one is the error, and no
// entry after it is handed over.
template <Record T>
class EachEntryFrame final : public Frame {
 public:
  EachEntryFrame(const std::function<void(const T&)>& each, const Frame& parent) : each_(each), parent_(parent) {}

  void scalar(Scalar& v) override {
    if (!st_.ok()) return;
    start();
    st_ = readScalar(v, slot_, *this);
    handOver();
  }
  std::unique_ptr<Frame> open(bool object) override {
    if (!st_.ok()) return nullptr;
    start();
    return openFor(slot_, object, *this, st_);
  }
  void closed(Status st) override {
    st_ = std::move(st);
    handOver();
  }
  Status end() override { return std::move(st_); }
  std::string where() const override { return detail::elementPath(parent_.where(), read_ - 1); }

 private:
  void start() {
    slot_ = T{};
    ++read_;
  }
  void handOver() {
    if (st_.ok()) each_(slot_);
  }

  const std::function<void(const T&)>& each_;
  const Frame& parent_;
  T slot_{};
  size_t read_ = 0;
  Status st_;
};

// The document of forEachListEntry: a list of T, or null for none.
template <Record T>
class EachEntryDocument final : public Frame {
 public:
  EachEntryDocument(const std::function<void(const T&)>& each, bool& present)
      : each_(each), present_(present), name_(std::string(T::kTypeName) + "[]") {}
  void scalar(Scalar& v) override {
    List<T> none;
    st_ = readScalar(v, none, *this);
  }
  std::unique_ptr<Frame> open(bool object) override {
    if (object) {
      st_ = containerKindError(*this, "array", true);
      return nullptr;
    }
    present_ = true;
    return std::make_unique<EachEntryFrame<T>>(each_, *this);
  }
  void closed(Status st) override { st_ = std::move(st); }
  Status end() override { return std::move(st_); }
  std::string where() const override { return name_; }

 private:
  const std::function<void(const T&)>& each_;
  bool& present_;
  std::string name_;
  Status st_;
};

template <class Target>
Status decodeInto(std::string_view text, Target& out, std::string name) {
  DocumentFrame<Target> doc(out, std::move(name));
  if (Status st = parseInto(text, doc); !st.ok()) return st;
  return doc.end();
}

}  // namespace qv::api::stream

namespace qv::api {

template <Record T>
Result<T> decodeText(std::string_view text) {
  T out{};
  if (Status st = stream::decodeInto(text, out, T::kTypeName); !st.ok()) return st.error();
  return out;
}

template <Record T>
Status forEachListEntry(std::string_view text, const std::function<void(const T&)>& each, bool& present) {
  present = false;
  stream::EachEntryDocument<T> doc(each, present);
  if (Status st = stream::parseInto(text, doc); !st.ok()) return st;
  return doc.end();
}

template <Record T>
Result<List<T>> decodeListText(std::string_view text) {
  List<T> out;
  if (Status st = stream::decodeInto(text, out, std::string(T::kTypeName) + "[]"); !st.ok()) return st.error();
  return out;
}

}  // namespace qv::api
