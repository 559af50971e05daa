#pragma once
// Internal: the template text cut into tokens for the parser.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qv::tmpl::detail {

enum class Tok {
  Error, Bool, Char, CharConstant, Assign, Declare, Eof, Field, Identifier, LeftDelim, LeftParen,
  Number, Pipe, RawString, RightDelim, RightParen, Space, String, Text, Variable,
  // keywords
  Block, Break, Continue, Dot, Define, Else, End, If, Nil, Range, Template, With,
};

inline bool isKeyword(Tok t) { return t >= Tok::Block; }

struct Token {
  Tok type;
  size_t pos;
  int line;
  std::string_view val;  // points into the lexed text
  std::string msg;       // for Error
};

// The whole text into tokens, ending with Eof or at the first Error.
std::vector<Token> lex(std::string_view src);

// The blanks that separate words in an action and that trim markers remove.
inline bool isTemplateSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// `s` as a quoted literal, for messages that show a piece of the text.
std::string quoteText(std::string_view s);

}  // namespace qv::tmpl::detail
