#pragma once
// Flags of one command: typed, bound to a variable of the command's options,
// with the texts help, completion and the schema show.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.h"

namespace qv::cli {

enum class FlagType { String, Bool, Int, StringSlice, StringArray };

// One value given on the command line, with the long name of its flag.
struct GivenValue {
  std::string_view flag;
  std::string value;
};

inline constexpr std::string_view kEnumAnnotation = "qv.enum";
inline constexpr std::string_view kRequiredAnnotation = "qv.required";

class Flag {
 public:
  Flag(std::string name, char shorthand, FlagType type, std::string usage)
      : name_(std::move(name)), shorthand_(shorthand), type_(type), usage_(std::move(usage)) {}

  const std::string& name() const { return name_; }
  char shorthand() const { return shorthand_; }
  FlagType type() const { return type_; }
  const std::string& usage() const { return usage_; }
  // "string", "bool", "int", "stringSlice", "stringArray".
  std::string_view typeName() const;
  // The value word help shows after the flag: empty for a yes/no flag,
  // "strings" for a comma-separated list, else typeName().
  std::string_view valueWord() const;
  // The default in its text form ("false", "0", "[]", "[a,b]" or the text itself).
  const std::string& defaultText() const { return defaultText_; }
  bool changed() const { return changed_; }
  bool hidden() const { return hidden_; }
  void setHidden(bool h) { hidden_ = h; }
  bool required() const { return annotation(kRequiredAnnotation) != nullptr; }

  void setAnnotation(std::string_view key, std::vector<std::string> values);
  const std::vector<std::string>* annotation(std::string_view key) const;
  // The allowed values, or nullptr.
  const std::vector<std::string>* enumValues() const { return annotation(kEnumAnnotation); }

  bool takesValue() const { return type_ != FlagType::Bool; }
  // Parses and stores one value given on the command line.
  Status set(std::string_view value);
  // "-L, --limit" or "--web": how messages name the flag.
  std::string displayName() const;
  // Each value given is also appended to `given`: flags that share one list
  // keep the order in which they were given across flags.
  Flag& alsoInOrder(std::vector<GivenValue>* given) {
    given_ = given;
    return *this;
  }

 private:
  friend class FlagSet;
  std::string name_;
  char shorthand_;
  FlagType type_;
  std::string usage_;
  std::string defaultText_;
  bool changed_ = false;
  bool hidden_ = false;
  std::vector<std::pair<std::string, std::vector<std::string>>> annotations_;
  std::string* str_ = nullptr;
  bool* bool_ = nullptr;
  int* int_ = nullptr;
  std::vector<std::string>* list_ = nullptr;
  std::vector<GivenValue>* given_ = nullptr;
};

class FlagSet {
 public:
  Flag& addString(std::string* target, std::string name, char shorthand, std::string def, std::string usage);
  Flag& addBool(bool* target, std::string name, char shorthand, bool def, std::string usage);
  Flag& addInt(int* target, std::string name, char shorthand, int def, std::string usage);
  Flag& addStringSlice(std::vector<std::string>* target, std::string name, char shorthand,
                       std::vector<std::string> def, std::string usage);
  Flag& addStringArray(std::vector<std::string>* target, std::string name, char shorthand,
                       std::vector<std::string> def, std::string usage);

  Flag* lookup(std::string_view name) const;
  Flag* lookupShorthand(char c) const;
  // Flags sorted by long name.
  std::vector<Flag*> sorted() const;
  bool empty() const { return flags_.empty(); }

 private:
  Flag& add(std::unique_ptr<Flag> f);
  std::vector<std::unique_ptr<Flag>> flags_;
};

// The one decimal parser of flag values and positional numbers: an optional
// sign, then digits only, within [min, max].
enum class IntParse { Ok, Invalid, OutOfRange };
IntParse parseInteger(std::string_view text, int64_t min, int64_t max, int64_t& out);

// Splits a comma-separated value; double quotes group a field containing commas.
Result<std::vector<std::string>> splitCommaValues(std::string_view value);

}  // namespace qv::cli
