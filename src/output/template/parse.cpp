#include "output/template/parse.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "core/utf8.h"
#include "output/template/builtins.h"
#include "output/template/format.h"
#include "output/template/stack_budget.h"

namespace qv::tmpl::detail {
namespace {

// ---------------------------------------------------------------------------
// Tokens

enum class Tok {
  Error, Bool, Char, CharConstant, Assign, Declare, Eof, Field, Identifier, LeftDelim, LeftParen,
  Number, Pipe, RawString, RightDelim, RightParen, Space, String, Text, Variable,
  // keywords
  Block, Break, Continue, Dot, Define, Else, End, If, Nil, Range, Template, With,
};

bool isKeyword(Tok t) { return t >= Tok::Block; }

struct Token {
  Tok type;
  size_t pos;
  int line;
  std::string_view val;
  std::string msg;  // for Error
};

struct Keyword {
  const char* word;
  Tok tok;
};
constexpr Keyword kKeywords[] = {
    {"block", Tok::Block}, {"break", Tok::Break}, {"continue", Tok::Continue}, {"define", Tok::Define},
    {"else", Tok::Else},   {"end", Tok::End},     {"if", Tok::If},             {"nil", Tok::Nil},
    {"range", Tok::Range}, {"template", Tok::Template}, {"with", Tok::With},
};

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool isAlnum(char32_t r) { return r != utf8::kInvalid && isLetterOrDigit(r); }

std::string quoteText(std::string_view s) {
  std::string out;
  appendQuoted(out, s);
  return out;
}

// U+0041 'A'
std::string describeRune(char32_t r) {
  std::string out = fmt::format("U+{:04X}", static_cast<unsigned>(r));
  if (isPrintable(r)) {
    out += " '";
    utf8::append(out, r);
    out += '\'';
  }
  return out;
}

// ---------------------------------------------------------------------------
// Lexer: the whole text into tokens, ending with Eof or the first Error.

class Lexer {
 public:
  explicit Lexer(std::string_view src) : src_(src) {}

  std::vector<Token> run() {
    while (lexTextAndDelim()) {
    }
    return std::move(toks_);
  }

 private:
  std::string_view src_;
  size_t pos_ = 0;
  int line_ = 1;
  size_t counted_ = 0;
  int parenDepth_ = 0;
  std::vector<Token> toks_;

  int lineAt(size_t p) {
    for (; counted_ < p && counted_ < src_.size(); ++counted_) {
      if (src_[counted_] == '\n') ++line_;
    }
    return line_;
  }

  void emit(Tok t, size_t start, size_t end) {
    toks_.push_back(Token{t, start, lineAt(start), src_.substr(start, end - start), {}});
  }

  bool fail(size_t start, std::string msg) {
    toks_.push_back(Token{Tok::Error, start, lineAt(start), {}, std::move(msg)});
    return false;
  }

  bool hasLeftTrim(size_t p) const { return p + 1 < src_.size() && src_[p] == '-' && isSpace(src_[p + 1]); }

  // {delimiter here, with trim marker}
  std::pair<bool, bool> atRightDelim(size_t p) const {
    std::string_view rest = src_.substr(std::min(p, src_.size()));
    if (rest.size() >= 4 && isSpace(rest[0]) && rest[1] == '-' && rest.substr(2, 2) == "}}") return {true, true};
    if (rest.starts_with("}}")) return {true, false};
    return {false, false};
  }

  size_t skipSpace(size_t p) const {
    while (p < src_.size() && isSpace(src_[p])) ++p;
    return p;
  }

  bool atTerminator(size_t p) const {
    if (p >= src_.size()) return true;
    char c = src_[p];
    if (isSpace(c) || std::strchr(".,|:()", c) != nullptr) return true;
    return src_.substr(p).starts_with("}}");
  }

  char32_t runeAt(size_t p) const { return utf8::decode(src_.substr(p)).first; }

  size_t scanAlnum(size_t p) const {
    while (p < src_.size()) {
      auto [r, len] = utf8::decode(src_.substr(p));
      if (!isAlnum(r)) break;
      p += len;
    }
    return p;
  }

  bool lexTextAndDelim() {
    size_t x = src_.find("{{", pos_);
    if (x == std::string_view::npos) {
      if (pos_ < src_.size()) emit(Tok::Text, pos_, src_.size());
      emit(Tok::Eof, src_.size(), src_.size());
      return false;
    }
    size_t after = x + 2;
    bool trim = hasLeftTrim(after);
    size_t textEnd = x;
    if (trim) {
      while (textEnd > pos_ && isSpace(src_[textEnd - 1])) --textEnd;
    }
    if (textEnd > pos_) emit(Tok::Text, pos_, textEnd);
    size_t p = after + (trim ? 2 : 0);
    if (src_.substr(p).starts_with("/*")) {
      size_t c = src_.find("*/", p + 2);
      if (c == std::string_view::npos) return fail(x, "unclosed comment");
      p = c + 2;
      auto [delim, trimRight] = atRightDelim(p);
      if (!delim) return fail(x, "comment ends before closing delimiter");
      p += trimRight ? 4 : 2;
      if (trimRight) p = skipSpace(p);
      pos_ = p;
      return true;
    }
    emit(Tok::LeftDelim, x, after);
    pos_ = p;
    parenDepth_ = 0;
    return lexInsideAction();
  }

  bool lexInsideAction() {
    for (;;) {
      auto [delim, trim] = atRightDelim(pos_);
      if (delim) {
        if (parenDepth_ != 0) return fail(pos_, "unclosed left paren");
        if (trim) pos_ += 2;
        emit(Tok::RightDelim, pos_, pos_ + 2);
        pos_ += 2;
        if (trim) pos_ = skipSpace(pos_);
        return true;
      }
      if (pos_ >= src_.size()) return fail(pos_, "unclosed action");
      size_t start = pos_;
      char c = src_[pos_];
      if (isSpace(c)) {
        size_t end = skipSpace(pos_);
        // The last blank may belong to a " -}}" closing marker.
        if (src_.substr(end).starts_with("-}}")) --end;
        if (end > start) emit(Tok::Space, start, end);
        pos_ = end;
        continue;
      }
      bool ok = true;
      switch (c) {
        case '=': emit(Tok::Assign, start, ++pos_); break;
        case ':':
          if (pos_ + 1 >= src_.size() || src_[pos_ + 1] != '=') return fail(start, "expected :=");
          pos_ += 2;
          emit(Tok::Declare, start, pos_);
          break;
        case '|': emit(Tok::Pipe, start, ++pos_); break;
        case '"': ok = lexQuote(); break;
        case '`': ok = lexRawQuote(); break;
        case '$': ok = lexFieldOrVariable(true); break;
        case '\'': ok = lexChar(); break;
        case '(':
          ++parenDepth_;
          emit(Tok::LeftParen, start, ++pos_);
          break;
        case ')':
          if (--parenDepth_ < 0) return fail(start, "unexpected right paren");
          emit(Tok::RightParen, start, ++pos_);
          break;
        case '.':
          if (pos_ + 1 < src_.size() && (src_[pos_ + 1] < '0' || src_[pos_ + 1] > '9')) {
            ok = lexFieldOrVariable(false);
            break;
          }
          ok = lexNumber();
          break;
        default: {
          if (c == '+' || c == '-' || (c >= '0' && c <= '9')) {
            ok = lexNumber();
            break;
          }
          char32_t r = runeAt(pos_);
          if (isAlnum(r)) {
            ok = lexIdentifier();
          } else if (r < 0x80 && isPrintable(r)) {
            emit(Tok::Char, start, ++pos_);
          } else {
            return fail(start, "unrecognized character in action: " + describeRune(r == utf8::kInvalid ? 0xFFFD : r));
          }
        }
      }
      if (!ok) return false;
    }
  }

  bool lexQuote() {
    size_t start = pos_;
    size_t p = pos_ + 1;
    for (;;) {
      if (p >= src_.size() || src_[p] == '\n') return fail(start, "unterminated quoted string");
      if (src_[p] == '\\') {
        ++p;
        if (p >= src_.size() || src_[p] == '\n') return fail(start, "unterminated quoted string");
      } else if (src_[p] == '"') {
        break;
      }
      ++p;
    }
    pos_ = p + 1;
    emit(Tok::String, start, pos_);
    return true;
  }

  bool lexRawQuote() {
    size_t start = pos_;
    size_t end = src_.find('`', pos_ + 1);
    if (end == std::string_view::npos) return fail(start, "unterminated raw quoted string");
    pos_ = end + 1;
    emit(Tok::RawString, start, pos_);
    return true;
  }

  bool lexChar() {
    size_t start = pos_;
    size_t p = pos_ + 1;
    for (;;) {
      if (p >= src_.size() || src_[p] == '\n') return fail(start, "unterminated character constant");
      if (src_[p] == '\\') {
        ++p;
        if (p >= src_.size() || src_[p] == '\n') return fail(start, "unterminated character constant");
      } else if (src_[p] == '\'') {
        break;
      }
      ++p;
    }
    pos_ = p + 1;
    emit(Tok::CharConstant, start, pos_);
    return true;
  }

  bool lexFieldOrVariable(bool variable) {
    size_t start = pos_;
    ++pos_;
    if (atTerminator(pos_)) {
      emit(variable ? Tok::Variable : Tok::Dot, start, pos_);
      return true;
    }
    pos_ = scanAlnum(pos_);
    if (!atTerminator(pos_)) return fail(start, "bad character " + describeRune(runeAt(pos_)));
    emit(variable ? Tok::Variable : Tok::Field, start, pos_);
    return true;
  }

  bool lexIdentifier() {
    size_t start = pos_;
    pos_ = scanAlnum(pos_);
    if (!atTerminator(pos_)) return fail(start, "bad character " + describeRune(runeAt(pos_)));
    std::string_view word = src_.substr(start, pos_ - start);
    for (const auto& k : kKeywords) {
      if (word == k.word) {
        emit(k.tok, start, pos_);
        return true;
      }
    }
    emit(word == "true" || word == "false" ? Tok::Bool : Tok::Identifier, start, pos_);
    return true;
  }

  // Advances p over one number; false when letters or digits run on after it.
  bool scanNumber(size_t& p) const {
    auto accept = [&](const char* set) {
      if (p < src_.size() && src_[p] != '\0' && std::strchr(set, src_[p]) != nullptr) {
        ++p;
        return true;
      }
      return false;
    };
    auto acceptRun = [&](const char* set) {
      while (accept(set)) {
      }
    };
    accept("+-");
    const char* digits = "0123456789_";
    bool decimal = true, hex = false;
    if (accept("0")) {
      if (accept("xX")) { digits = "0123456789abcdefABCDEF_"; decimal = false; hex = true; }
      else if (accept("oO")) { digits = "01234567_"; decimal = false; }
      else if (accept("bB")) { digits = "01_"; decimal = false; }
    }
    acceptRun(digits);
    if (accept(".")) acceptRun(digits);
    if (decimal && accept("eE")) {
      accept("+-");
      acceptRun("0123456789_");
    }
    if (hex && accept("pP")) {
      accept("+-");
      acceptRun("0123456789_");
    }
    accept("i");
    if (p < src_.size() && isAlnum(runeAt(p))) {
      p += utf8::decode(src_.substr(p)).second;
      return false;
    }
    return true;
  }

  bool lexNumber() {
    size_t start = pos_;
    size_t p = pos_;
    bool ok = scanNumber(p);
    if (ok && p < src_.size() && (src_[p] == '+' || src_[p] == '-')) {
      // Looks like a complex constant; those are not supported.
      scanNumber(p);
      ok = false;
    }
    if (!ok) return fail(start, "bad number syntax: " + quoteText(src_.substr(start, p - start)));
    pos_ = p;
    emit(Tok::Number, start, pos_);
    return true;
  }
};

// ---------------------------------------------------------------------------
// Literals

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// One character of a quoted literal at s[i]: {value, written as UTF-8}.
std::optional<std::pair<char32_t, bool>> unquoteChar(std::string_view s, size_t& i, char quote) {
  if (i >= s.size()) return std::nullopt;
  auto c = static_cast<unsigned char>(s[i]);
  if (c == static_cast<unsigned char>(quote)) return std::nullopt;
  if (c >= 0x80) {
    auto [r, len] = utf8::decode(s.substr(i));
    i += len;
    if (r == utf8::kInvalid) return std::make_pair(static_cast<char32_t>(c), false);
    return std::make_pair(r, true);
  }
  if (c != '\\') {
    ++i;
    return std::make_pair(static_cast<char32_t>(c), false);
  }
  if (i + 1 >= s.size()) return std::nullopt;
  char e = s[i + 1];
  i += 2;
  switch (e) {
    case 'a': return std::make_pair(U'\a', false);
    case 'b': return std::make_pair(U'\b', false);
    case 'f': return std::make_pair(U'\f', false);
    case 'n': return std::make_pair(U'\n', false);
    case 'r': return std::make_pair(U'\r', false);
    case 't': return std::make_pair(U'\t', false);
    case 'v': return std::make_pair(U'\v', false);
    case '\\': return std::make_pair(U'\\', false);
    case '\'':
    case '"':
      if (e != quote) return std::nullopt;
      return std::make_pair(static_cast<char32_t>(e), false);
    case 'x':
    case 'u':
    case 'U': {
      size_t n = e == 'x' ? 2 : e == 'u' ? 4 : 8;
      if (i + n > s.size()) return std::nullopt;
      char32_t v = 0;
      for (size_t k = 0; k < n; ++k) {
        if (!isHexDigit(s[i + k])) return std::nullopt;
        v = v * 16 + static_cast<char32_t>(hexValue(s[i + k]));
      }
      i += n;
      if (e == 'x') return std::make_pair(v, false);
      if (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return std::nullopt;
      return std::make_pair(v, true);
    }
    default:
      if (e >= '0' && e <= '7') {
        if (i + 2 > s.size()) return std::nullopt;
        char32_t v = static_cast<char32_t>(e - '0');
        for (size_t k = 0; k < 2; ++k) {
          char d = s[i + k];
          if (d < '0' || d > '7') return std::nullopt;
          v = v * 8 + static_cast<char32_t>(d - '0');
        }
        i += 2;
        if (v > 255) return std::nullopt;
        return std::make_pair(v, false);
      }
      return std::nullopt;
  }
}

std::optional<std::string> unquoteString(std::string_view q) {
  if (q.size() < 2) return std::nullopt;
  std::string_view body = q.substr(1, q.size() - 2);
  std::string out;
  if (q[0] == '`') {
    for (char c : body) {
      if (c != '\r') out += c;
    }
    return out;
  }
  for (size_t i = 0; i < body.size();) {
    auto r = unquoteChar(body, i, '"');
    if (!r) return std::nullopt;
    if (r->second) utf8::append(out, r->first);
    else out += static_cast<char>(r->first);
  }
  return out;
}

bool underscoreOk(std::string_view s) {
  char saw = '^';
  size_t i = 0;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
  bool hex = false;
  auto lower = [](char c) { return static_cast<char>(c | 0x20); };
  if (s.size() >= 2 && s[0] == '0' && (lower(s[1]) == 'b' || lower(s[1]) == 'o' || lower(s[1]) == 'x')) {
    i = 2;
    saw = '0';
    hex = lower(s[1]) == 'x';
  }
  for (; i < s.size(); ++i) {
    if ((s[i] >= '0' && s[i] <= '9') || (hex && lower(s[i]) >= 'a' && lower(s[i]) <= 'f')) {
      saw = '0';
      continue;
    }
    if (s[i] == '_') {
      if (saw != '0') return false;
      saw = '_';
      continue;
    }
    if (saw == '_') return false;
    saw = '!';
  }
  return saw != '_';
}

// Integer literal with an optional sign and a 0x/0o/0b/0 base prefix.
// Gives {magnitude, negative}; nullopt when malformed or beyond 64 bits.
std::optional<std::pair<uint64_t, bool>> parseIntLiteral(std::string_view s) {
  bool neg = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  // Underscores may follow the base prefix, so they are checked with it.
  if (s.find('_') != std::string_view::npos && !underscoreOk(s)) return std::nullopt;
  int base = 10;
  if (s.size() >= 2 && s[0] == '0') {
    char p = static_cast<char>(s[1] | 0x20);
    if (p == 'x') { base = 16; s.remove_prefix(2); }
    else if (p == 'o') { base = 8; s.remove_prefix(2); }
    else if (p == 'b') { base = 2; s.remove_prefix(2); }
    else { base = 8; s.remove_prefix(1); }
  }
  uint64_t v = 0;
  bool any = false;
  for (char c : s) {
    if (c == '_') continue;
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (isHexDigit(c)) d = hexValue(c);
    else return std::nullopt;
    if (d >= base) return std::nullopt;
    if (v > (UINT64_MAX - static_cast<uint64_t>(d)) / static_cast<uint64_t>(base)) return std::nullopt;
    v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    any = true;
  }
  if (!any && base != 8) return std::nullopt;
  return std::make_pair(v, neg);
}

// strtod rather than std::from_chars: the latter pulls the math library into
// every start of the program. The program never leaves the "C" locale.
std::optional<double> toDouble(std::string_view v) {
  if (v.empty() || std::isspace(static_cast<unsigned char>(v[0]))) return std::nullopt;
  std::string text(v);
  char* end = nullptr;
  errno = 0;
  double d = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size()) return std::nullopt;
  // Out of range: too large, or too small to be anything but zero.
  if (errno == ERANGE && (std::isinf(d) || d == 0)) return std::nullopt;
  return d;
}

std::optional<double> parseFloatLiteral(std::string_view s) {
  if (s.find('_') != std::string_view::npos && !underscoreOk(s)) return std::nullopt;
  std::string t;
  for (char c : s) {
    if (c != '_') t += c;
  }
  bool neg = false;
  std::string_view v = t;
  if (!v.empty() && (v[0] == '+' || v[0] == '-')) {
    neg = v[0] == '-';
    v.remove_prefix(1);
  }
  if (v.empty() || v[0] == '+' || v[0] == '-') return std::nullopt;
  if (v.size() > 2 && v[0] == '0' && (v[1] | 0x20) == 'x') {
    std::string_view h = v.substr(2);
    if (h.find_first_of("pP") == std::string_view::npos || h[0] == '+' || h[0] == '-') return std::nullopt;
  }
  auto d = toDouble(v);
  if (!d) return std::nullopt;
  return neg ? -*d : *d;
}

bool isHexInt(std::string_view s) {
  return s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X') && s.find_first_of("pP") == std::string_view::npos;
}

// ---------------------------------------------------------------------------
// Parser

struct ParseFailure {
  std::string message;
};

struct Item {
  enum Kind { Node, End, Else } kind = Node;
  ast::NodePtr node;
  size_t pos = 0;
};

bool isEmptyTree(const ast::Node& n) {
  switch (n.type) {
    case ast::NodeType::List:
      for (const auto& c : static_cast<const ast::ListNode&>(n).nodes) {
        if (!isEmptyTree(*c)) return false;
      }
      return true;
    case ast::NodeType::Text: {
      const auto& t = static_cast<const ast::TextNode&>(n).text;
      return std::all_of(t.begin(), t.end(), [](char c) { return isSpace(c) || c == '\v' || c == '\f'; });
    }
    default: return false;
  }
}

class Parser {
 public:
  Parser(TemplateSet& set, std::vector<Token> toks) : set_(set), toks_(std::move(toks)) {}

  void parse() {
    vars_ = {"$"};
    auto root = std::make_unique<ast::ListNode>(peek().pos);
    while (peek().type != Tok::Eof) {
      if (peek().type == Tok::LeftDelim) {
        size_t save = i_;
        next();
        if (nextNonSpace().type == Tok::Define) {
          parseDefinition();
          continue;
        }
        i_ = save;
      }
      Item item = textOrAction();
      if (item.kind != Item::Node) errorf(fmt::format("unexpected {}", item.kind == Item::End ? "{{end}}" : "{{else}}"));
      root->nodes.push_back(std::move(item.node));
    }
    add(set_.name, std::move(root));
  }

 private:
  TemplateSet& set_;
  std::vector<Token> toks_;
  size_t i_ = 0;
  int lastLine_ = 1;
  int actionLine_ = 0;
  int rangeDepth_ = 0;
  StackBudget stack_;
  std::vector<std::string> vars_;

  // Nesting is not limited by count, only by the stack it needs.
  class Nest {
   public:
    explicit Nest(Parser& p) {
      if (p.stack_.exhausted()) p.errorf("max nesting depth exceeded");
    }
  };

  const Token& at(size_t k) const { return toks_[std::min(k, toks_.size() - 1)]; }
  const Token& next() {
    const Token& t = at(i_++);
    lastLine_ = t.line;
    return t;
  }
  void backup() { --i_; }
  const Token& peek() {
    const Token& t = at(i_);
    lastLine_ = t.line;
    return t;
  }
  const Token& nextNonSpace() {
    for (;;) {
      const Token& t = next();
      if (t.type != Tok::Space) return t;
    }
  }
  const Token& peekNonSpace() {
    const Token& t = nextNonSpace();
    backup();
    return t;
  }

  [[noreturn]] void errorf(const std::string& msg) {
    throw ParseFailure{fmt::format("template: {}:{}: {}", set_.name, lastLine_, msg)};
  }

  static std::string describeToken(const Token& t) {
    if (t.type == Tok::Eof) return "EOF";
    if (t.type == Tok::Error) return t.msg;
    if (isKeyword(t.type)) return fmt::format("<{}>", t.val);
    if (utf8::length(t.val) > 10) {
      std::string_view cut = t.val;
      size_t i = 0;
      for (int n = 0; n < 10; ++n) i += utf8::decode(cut.substr(i)).second;
      return quoteText(cut.substr(0, i)) + "...";
    }
    return quoteText(t.val);
  }

  [[noreturn]] void unexpected(const Token& t, std::string_view context) {
    if (t.type == Tok::Error) {
      std::string extra;
      if (actionLine_ != 0 && actionLine_ != t.line) {
        extra = fmt::format(" in action started at {}:{}", set_.name, actionLine_);
        if (t.msg.ends_with(" action")) extra = extra.substr(std::strlen(" in action"));
      }
      errorf(t.msg + extra);
    }
    errorf(fmt::format("unexpected {} in {}", describeToken(t), context));
  }

  const Token& expect(Tok type, std::string_view context) {
    const Token& t = nextNonSpace();
    if (t.type != type) unexpected(t, context);
    return t;
  }

  void add(const std::string& name, std::unique_ptr<ast::ListNode> list) {
    auto it = set_.trees.find(name);
    if (it == set_.trees.end() || isEmptyTree(*it->second)) {
      set_.trees[name] = std::move(list);
      return;
    }
    if (!isEmptyTree(*list)) errorf(fmt::format("multiple definition of template {}", quoteText(name)));
  }

  std::string templateName(const Token& t, std::string_view context) {
    if (t.type != Tok::String && t.type != Tok::RawString) unexpected(t, context);
    auto s = unquoteString(t.val);
    if (!s) errorf("invalid syntax");
    return *s;
  }

  // A nested template body: fresh variables, no enclosing range.
  std::pair<std::unique_ptr<ast::ListNode>, Item> nestedBody() {
    Nest nest(*this);
    auto savedVars = std::move(vars_);
    int savedRange = rangeDepth_;
    vars_ = {"$"};
    rangeDepth_ = 0;
    auto result = itemList();
    vars_ = std::move(savedVars);
    rangeDepth_ = savedRange;
    return result;
  }

  void parseDefinition() {
    const char* context = "define clause";
    std::string name = templateName(nextNonSpace(), context);
    expect(Tok::RightDelim, context);
    auto [list, end] = nestedBody();
    if (end.kind != Item::End) errorf("unexpected {{else}} in define clause");
    add(name, std::move(list));
  }

  std::pair<std::unique_ptr<ast::ListNode>, Item> itemList() {
    auto list = std::make_unique<ast::ListNode>(peekNonSpace().pos);
    while (peekNonSpace().type != Tok::Eof) {
      Item item = textOrAction();
      if (item.kind != Item::Node) return {std::move(list), std::move(item)};
      list->nodes.push_back(std::move(item.node));
    }
    errorf("unexpected EOF");
  }

  Item textOrAction() {
    const Token& t = nextNonSpace();
    switch (t.type) {
      case Tok::Text: return Item{Item::Node, std::make_unique<ast::TextNode>(t.pos, std::string(t.val)), t.pos};
      case Tok::LeftDelim: {
        int saved = actionLine_;
        actionLine_ = t.line;
        Item item = action();
        actionLine_ = saved;
        return item;
      }
      default: unexpected(t, "input");
    }
  }

  static Item node(ast::NodePtr n) {
    size_t pos = n->pos;
    return Item{Item::Node, std::move(n), pos};
  }

  Item action() {
    const Token& t = nextNonSpace();
    switch (t.type) {
      case Tok::Block: return node(blockControl());
      case Tok::Break:
      case Tok::Continue: {
        bool isBreak = t.type == Tok::Break;
        size_t pos = t.pos;
        const Token& close = nextNonSpace();
        if (close.type != Tok::RightDelim) unexpected(close, isBreak ? "{{break}}" : "{{continue}}");
        if (rangeDepth_ == 0) errorf(isBreak ? "{{break}} outside {{range}}" : "{{continue}} outside {{range}}");
        return node(std::make_unique<ast::Node>(isBreak ? ast::NodeType::Break : ast::NodeType::Continue, pos));
      }
      case Tok::Else: {
        const Token& p = peekNonSpace();
        if (p.type == Tok::If || p.type == Tok::With) return Item{Item::Else, nullptr, p.pos};
        const Token& close = expect(Tok::RightDelim, "else");
        return Item{Item::Else, nullptr, close.pos};
      }
      case Tok::End: {
        const Token& close = expect(Tok::RightDelim, "end");
        return Item{Item::End, nullptr, close.pos};
      }
      case Tok::If: return node(control(ast::NodeType::If, "if"));
      case Tok::Range: return node(control(ast::NodeType::Range, "range"));
      case Tok::With: return node(control(ast::NodeType::With, "with"));
      case Tok::Template: return node(templateControl());
      default: break;
    }
    backup();
    size_t pos = peek().pos;
    return node(std::make_unique<ast::ActionNode>(pos, pipeline("command", Tok::RightDelim)));
  }

  ast::NodePtr control(ast::NodeType type, std::string_view context) {
    Nest nest(*this);
    size_t savedVars = vars_.size();
    auto pipe = pipeline(context, Tok::RightDelim);
    auto n = std::make_unique<ast::BranchNode>(type, pipe->pos);
    n->pipe = std::move(pipe);
    if (type == ast::NodeType::Range) ++rangeDepth_;
    auto [list, stop] = itemList();
    if (type == ast::NodeType::Range) --rangeDepth_;
    n->list = std::move(list);
    if (stop.kind == Item::Else) {
      // "else if" and "else with" nest another if/with that shares this {{end}}.
      if (type == ast::NodeType::If && peek().type == Tok::If) {
        next();
        n->elseList = std::make_unique<ast::ListNode>(stop.pos);
        n->elseList->nodes.push_back(control(ast::NodeType::If, "if"));
      } else if (type == ast::NodeType::With && peek().type == Tok::With) {
        next();
        n->elseList = std::make_unique<ast::ListNode>(stop.pos);
        n->elseList->nodes.push_back(control(ast::NodeType::With, "with"));
      } else {
        auto [elseList, end] = itemList();
        if (end.kind != Item::End) errorf("expected end; found {{else}}");
        n->elseList = std::move(elseList);
      }
    }
    vars_.resize(savedVars);
    return n;
  }

  ast::NodePtr templateControl() {
    const char* context = "template clause";
    const Token& t = nextNonSpace();
    size_t pos = t.pos;
    auto n = std::make_unique<ast::TemplateNode>(pos, templateName(t, context));
    if (nextNonSpace().type != Tok::RightDelim) {
      backup();
      n->pipe = pipeline(context, Tok::RightDelim);
    }
    return n;
  }

  ast::NodePtr blockControl() {
    const char* context = "block clause";
    const Token& t = nextNonSpace();
    size_t pos = t.pos;
    auto n = std::make_unique<ast::TemplateNode>(pos, templateName(t, context));
    n->pipe = pipeline(context, Tok::RightDelim);
    auto [list, end] = nestedBody();
    if (end.kind != Item::End) errorf("unexpected {{else}} in block clause");
    add(n->name, std::move(list));
    return n;
  }

  bool hasVar(std::string_view name) const { return std::find(vars_.begin(), vars_.end(), name) != vars_.end(); }

  std::unique_ptr<ast::PipeNode> pipeline(std::string_view context, Tok end) {
    auto pipe = std::make_unique<ast::PipeNode>(peekNonSpace().pos);
    for (;;) {
      const Token& v = peekNonSpace();
      if (v.type != Tok::Variable) break;
      size_t beforeVar = i_;
      next();
      const Token& after = peekNonSpace();
      if (after.type == Tok::Assign || after.type == Tok::Declare) {
        pipe->isAssign = after.type == Tok::Assign;
        nextNonSpace();
        // Like a declaration, an assignment makes the name known to the rest of
        // the text; whether it exists is checked when the assignment runs.
        pipe->decl.push_back(std::make_unique<ast::VariableNode>(v.pos, std::string(v.val)));
        vars_.emplace_back(v.val);
        break;
      }
      if (after.type == Tok::Char && after.val == ",") {
        nextNonSpace();
        pipe->decl.push_back(std::make_unique<ast::VariableNode>(v.pos, std::string(v.val)));
        vars_.emplace_back(v.val);
        if (context == "range" && pipe->decl.size() < 2) {
          Tok p = peekNonSpace().type;
          if (p == Tok::Variable || p == Tok::RightDelim || p == Tok::RightParen) continue;
          errorf("range can only initialize variables");
        }
        errorf(fmt::format("too many declarations in {}", context));
      }
      i_ = beforeVar;
      break;
    }
    for (;;) {
      const Token& t = nextNonSpace();
      if (t.type == end) {
        checkPipeline(*pipe, context);
        return pipe;
      }
      switch (t.type) {
        case Tok::Bool:
        case Tok::CharConstant:
        case Tok::Dot:
        case Tok::Field:
        case Tok::Identifier:
        case Tok::Number:
        case Tok::Nil:
        case Tok::RawString:
        case Tok::String:
        case Tok::Variable:
        case Tok::LeftParen:
          backup();
          pipe->cmds.push_back(command());
          break;
        default: unexpected(t, context);
      }
    }
  }

  void checkPipeline(const ast::PipeNode& pipe, std::string_view context) {
    if (pipe.cmds.empty()) errorf(fmt::format("missing value for {}", context));
    for (size_t i = 1; i < pipe.cmds.size(); ++i) {
      switch (pipe.cmds[i]->args[0]->type) {
        case ast::NodeType::Bool:
        case ast::NodeType::Dot:
        case ast::NodeType::Nil:
        case ast::NodeType::Number:
        case ast::NodeType::String:
          errorf(fmt::format("non executable command in pipeline stage {}", i + 1));
        default: break;
      }
    }
  }

  std::unique_ptr<ast::CommandNode> command() {
    auto cmd = std::make_unique<ast::CommandNode>(peekNonSpace().pos);
    for (;;) {
      peekNonSpace();
      if (auto op = operand()) cmd->args.push_back(std::move(op));
      const Token& t = next();
      if (t.type == Tok::Space) continue;
      if (t.type == Tok::RightDelim || t.type == Tok::RightParen) {
        backup();
      } else if (t.type != Tok::Pipe) {
        unexpected(t, "operand");
      }
      break;
    }
    if (cmd->args.empty()) errorf("empty command");
    return cmd;
  }

  ast::NodePtr operand() {
    ast::NodePtr n = term();
    if (!n || peek().type != Tok::Field) return n;
    std::vector<std::string> fields;
    size_t chainPos = peek().pos;
    while (peek().type == Tok::Field) fields.emplace_back(next().val.substr(1));
    switch (n->type) {
      case ast::NodeType::Field: {
        auto& f = static_cast<ast::FieldNode&>(*n).fields;
        f.insert(f.end(), fields.begin(), fields.end());
        return n;
      }
      case ast::NodeType::Variable: {
        auto& f = static_cast<ast::VariableNode&>(*n).fields;
        f.insert(f.end(), fields.begin(), fields.end());
        return n;
      }
      case ast::NodeType::Bool:
      case ast::NodeType::String:
      case ast::NodeType::Number:
      case ast::NodeType::Nil:
      case ast::NodeType::Dot:
        errorf(fmt::format("unexpected . after term {}", quoteText(ast::describe(*n))));
      default: {
        auto chain = std::make_unique<ast::ChainNode>(chainPos, std::move(n));
        chain->fields = std::move(fields);
        return chain;
      }
    }
  }

  ast::NodePtr term() {
    const Token& t = nextNonSpace();
    switch (t.type) {
      case Tok::Identifier: {
        auto id = std::make_unique<ast::IdentifierNode>(t.pos, std::string(t.val));
        auto it = set_.funcs.find(t.val);
        if (it != set_.funcs.end()) id->func = &it->second;
        else id->builtin = builtins::find(t.val);
        if (!id->func && id->builtin < 0) errorf(fmt::format("function {} not defined", quoteText(t.val)));
        return id;
      }
      case Tok::Dot: return std::make_unique<ast::Node>(ast::NodeType::Dot, t.pos);
      case Tok::Nil: return std::make_unique<ast::Node>(ast::NodeType::Nil, t.pos);
      case Tok::Variable:
        if (!hasVar(t.val)) errorf(fmt::format("undefined variable {}", quoteText(t.val)));
        return std::make_unique<ast::VariableNode>(t.pos, std::string(t.val));
      case Tok::Field: return std::make_unique<ast::FieldNode>(t.pos, std::vector<std::string>{std::string(t.val.substr(1))});
      case Tok::Bool:
        return std::make_unique<ast::LiteralNode>(ast::NodeType::Bool, t.pos, std::string(t.val), Value(t.val == "true"));
      case Tok::CharConstant:
      case Tok::Number: return number(t);
      case Tok::LeftParen: {
        Nest nest(*this);
        return pipeline("parenthesized pipeline", Tok::RightParen);
      }
      case Tok::String:
      case Tok::RawString: {
        auto s = unquoteString(t.val);
        if (!s) errorf("invalid syntax");
        return std::make_unique<ast::LiteralNode>(ast::NodeType::String, t.pos, std::string(t.val), Value(std::move(*s)));
      }
      default:
        backup();
        return nullptr;
    }
  }

  ast::NodePtr number(const Token& t) {
    std::string text(t.val);
    auto lit = [&](Value v) {
      return std::make_unique<ast::LiteralNode>(ast::NodeType::Number, t.pos, text, std::move(v));
    };
    if (t.type == Tok::CharConstant) {
      size_t i = 1;
      auto r = unquoteChar(t.val, i, '\'');
      if (!r) errorf("invalid syntax");
      if (t.val.substr(i) != "'") errorf(fmt::format("malformed character constant: {}", text));
      return lit(Value(static_cast<int64_t>(r->first)));
    }
    if (!text.empty() && text.back() == 'i') errorf(fmt::format("complex numbers are not supported: {}", quoteText(text)));
    auto integer = parseIntLiteral(text);
    bool floatForm = !isHexInt(text) && text.find_first_of(".eEpP") != std::string::npos;
    if (integer && !floatForm) {
      auto [mag, neg] = *integer;
      if (neg ? mag <= static_cast<uint64_t>(INT64_MAX) + 1 : mag <= static_cast<uint64_t>(INT64_MAX)) {
        int64_t v = neg ? static_cast<int64_t>(0 - mag) : static_cast<int64_t>(mag);
        return lit(Value(v));
      }
      if (!neg) {
        auto n = lit(Value());
        static_cast<ast::LiteralNode&>(*n).error = text + " overflows int";
        return n;
      }
    }
    auto f = parseFloatLiteral(text);
    if (f) {
      if (!floatForm) errorf(fmt::format("integer overflow: {}", quoteText(text)));
      return lit(Value(*f));
    }
    errorf(fmt::format("illegal number syntax: {}", quoteText(text)));
  }
};

}  // namespace

std::string TemplateSet::location(size_t pos) const {
  pos = std::min(pos, source.size());
  std::string_view before = std::string_view(source).substr(0, pos);
  size_t line = 1 + static_cast<size_t>(std::count(before.begin(), before.end(), '\n'));
  size_t nl = before.rfind('\n');
  size_t col = nl == std::string_view::npos ? pos : pos - nl - 1;
  return fmt::format("{}:{}:{}", name, line, col);
}

Result<std::shared_ptr<TemplateSet>> parseSet(std::string name, std::string_view text, FuncMap funcs) {
  auto set = std::make_shared<TemplateSet>();
  set->name = std::move(name);
  set->source = std::string(text);
  set->funcs = std::move(funcs);
  try {
    Parser parser(*set, Lexer(set->source).run());
    parser.parse();
  } catch (const ParseFailure& f) {
    return Error::make(f.message);
  }
  return set;
}

}  // namespace qv::tmpl::detail
