/*
 * Cuts template source into tokens: plain text outside {{ }}, and inside an action names,
 * literals, numbers, punctuation and blanks. Lexer::run calls lexTextAndDelim until it returns
 * false; that function passes an action on to lexInsideAction, which hands the longer tokens to
 * the lex* helpers. They share pos_, the next unread byte, and move it past what they emit. The
 * list ends with one Eof token, or with one Error token at the first mistake, after which nothing
 * more is read.
 */
#include "output/template/lexer.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/utf8.h"
#include "output/template/format.h"

namespace qv::tmpl::detail {
namespace {

struct Keyword {
  const char* word;
  Tok tok;
};
constexpr Keyword kKeywords[] = {
    {"block", Tok::Block}, {"break", Tok::Break}, {"continue", Tok::Continue}, {"define", Tok::Define},
    {"else", Tok::Else},   {"end", Tok::End},     {"if", Tok::If},             {"nil", Tok::Nil},
    {"range", Tok::Range}, {"template", Tok::Template}, {"with", Tok::With},
};

bool isNameChar(char32_t r) { return r != utf8::kInvalid && isLetterOrDigit(r); }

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

  // Counts on from where the last call stopped, so the source is scanned for newlines once. That
  // works because tokens are added in source order; a position behind counted_ could get a line
  // number that is too high.
  int lineAt(size_t p) {
    for (; counted_ < p && counted_ < src_.size(); ++counted_) {
      if (src_[counted_] == '\n') ++line_;
    }
    return line_;
  }

  void emit(Tok t, size_t start, size_t end) {
    toks_.push_back(Token{t, start, lineAt(start), src_.substr(start, end - start), {}});
  }

  // Returns false so that callers can end the run with `return fail(...)`.
  bool fail(size_t start, std::string msg) {
    toks_.push_back(Token{Tok::Error, start, lineAt(start), {}, std::move(msg)});
    return false;
  }

  // The blank after the '-' is required, which keeps {{-3}} an action with the number -3.
  bool hasLeftTrim(size_t p) const { return p + 1 < src_.size() && src_[p] == '-' && isTemplateSpace(src_[p + 1]); }

  // {delimiter here, with trim marker}
  std::pair<bool, bool> atRightDelim(size_t p) const {
    std::string_view rest = src_.substr(std::min(p, src_.size()));
    // The trimming form " -}}" is four bytes long, blank included, so callers step over 4 bytes
    // instead of 2.
    if (rest.size() >= 4 && isTemplateSpace(rest[0]) && rest[1] == '-' && rest.substr(2, 2) == "}}") return {true, true};
    if (rest.starts_with("}}")) return {true, false};
    return {false, false};
  }

  size_t skipSpace(size_t p) const {
    while (p < src_.size() && isTemplateSpace(src_[p])) ++p;
    return p;
  }

  bool atTerminator(size_t p) const {
    if (p >= src_.size()) return true;
    char c = src_[p];
    if (isTemplateSpace(c) || std::strchr(".,|:()", c) != nullptr) return true;
    // Lets {{.Name}} close without a blank, while a single '}' does not end a name.
    return src_.substr(p).starts_with("}}");
  }

  char32_t runeAt(size_t p) const { return utf8::decode(src_.substr(p)).first; }

  size_t scanAlnum(size_t p) const {
    while (p < src_.size()) {
      auto [r, len] = utf8::decode(src_.substr(p));
      if (!isNameChar(r)) break;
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
    // Blanks before "{{-" are dropped from the text; text made of blanks alone then gives no
    // token.
    bool trim = hasLeftTrim(after);
    size_t textEnd = x;
    if (trim) {
      while (textEnd > pos_ && isTemplateSpace(src_[textEnd - 1])) --textEnd;
    }
    if (textEnd > pos_) emit(Tok::Text, pos_, textEnd);
    size_t p = after + (trim ? 2 : 0);
    // A comment has to come right after the delimiter or trim marker and fill the whole action. It
    // leaves no tokens, and the text after it starts a new Text token.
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
      // The closing delimiter is tested before blanks, because " -}}" begins with one and would
      // otherwise be taken as a Space token.
      auto [delim, trim] = atRightDelim(pos_);
      if (delim) {
        if (parenDepth_ != 0) return fail(pos_, "unclosed left paren");
        // Skips the blank and '-' so that the token covers just the "}}".
        if (trim) pos_ += 2;
        emit(Tok::RightDelim, pos_, pos_ + 2);
        pos_ += 2;
        if (trim) pos_ = skipSpace(pos_);
        return true;
      }
      if (pos_ >= src_.size()) return fail(pos_, "unclosed action");
      size_t start = pos_;
      char c = src_[pos_];
      if (isTemplateSpace(c)) {
        // With three blanks before "-}}", two become the Space token and the third stays for the
        // next round. A single blank has already matched atRightDelim, so pos_ moves on.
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
        case '"': ok = lexQuoted('"', Tok::String, "unterminated quoted string"); break;
        case '`': ok = lexRawQuote(); break;
        case '$': ok = lexFieldOrVariable(true); break;
        case '\'': ok = lexQuoted('\'', Tok::CharConstant, "unterminated character constant"); break;
        case '(':
          ++parenDepth_;
          emit(Tok::LeftParen, start, ++pos_);
          break;
        case ')':
          if (--parenDepth_ < 0) return fail(start, "unexpected right paren");
          emit(Tok::RightParen, start, ++pos_);
          break;
        case '.':
          // A digit after the point makes a number such as .5; any other character that follows
          // makes a field or a lone dot.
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
          if (isNameChar(r)) {
            ok = lexIdentifier();
          } else if (r < 0x80 && isPrintable(r)) {
            // Limited to ASCII, since the token is exactly one byte long.
            emit(Tok::Char, start, ++pos_);
          } else {
            return fail(start, "unrecognized character in action: " + describeRune(r == utf8::kInvalid ? 0xFFFD : r));
          }
        }
      }
      if (!ok) return false;
    }
  }

  // A "..." string or a '...' character constant: escapes, no line break.
  bool lexQuoted(char quote, Tok tok, const char* unterminated) {
    size_t start = pos_;
    size_t p = pos_ + 1;
    for (;;) {
      if (p >= src_.size() || src_[p] == '\n') return fail(start, unterminated);
      if (src_[p] == '\\') {
        ++p;
        if (p >= src_.size() || src_[p] == '\n') return fail(start, unterminated);
      } else if (src_[p] == quote) {
        break;
      }
      ++p;
    }
    pos_ = p + 1;
    emit(tok, start, pos_);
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

  bool lexFieldOrVariable(bool variable) {
    size_t start = pos_;
    ++pos_;
    // Nothing but the '.' or '$' itself: a lone dot, or the variable "$". A '.' also ends a name,
    // so .a.b gives the two Field tokens .a and .b.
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
    // Whole words are compared, so "ended" stays an identifier.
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
      // strchr also finds the terminating NUL of `set`, so a NUL byte in the source has to be
      // ruled out first.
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
      // In hex, e is a digit, so the decimal exponent is switched off and p introduces the
      // exponent instead.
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
    if (p < src_.size() && isNameChar(runeAt(p))) {
      // Takes in the offending character so that the error message shows it, as in "3x".
      p += utf8::decode(src_.substr(p)).second;
      return false;
    }
    return true;
  }

  bool lexNumber() {
    size_t start = pos_;
    size_t p = pos_;
    bool ok = scanNumber(p);
    // The second scan only moves `p`, so that the message quotes the whole of 1+2i.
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

}  // namespace

std::vector<Token> lex(std::string_view src) { return Lexer(src).run(); }

std::string quoteText(std::string_view s) {
  std::string out;
  appendQuoted(out, s);
  return out;
}

}  // namespace qv::tmpl::detail
