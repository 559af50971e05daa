#pragma once
// The print family of the template language: print, println and printf over
// template values, following the usual verb and flag conventions
// (%v %s %d %q %x %X %o %b %c %U %f %e %g %t %%, width, precision, - + # 0 space,
// * and [n] argument references). Mistakes are written inline as %!d(string=x),
// %!v(MISSING) and the like instead of failing.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "output/template/value.h"

namespace qv::tmpl {

// Each stops early once its result has grown beyond `limit` bytes (the caller
// treats that as a runaway template).
// Operands separated by a blank when neither side is a string.
std::string sprint(std::span<const Value> args, size_t limit = SIZE_MAX);
// Operands always separated by a blank, then a newline.
std::string sprintln(std::span<const Value> args, size_t limit = SIZE_MAX);
std::string sprintf(std::string_view format, std::span<const Value> args, size_t limit = SIZE_MAX);

// Go-style quoted string literal ("a\tb"); `asciiOnly` escapes everything beyond ASCII.
void appendQuoted(std::string& out, std::string_view s, bool asciiOnly = false);
// True for characters that print as themselves (letters, marks, numbers, punctuation,
// symbols and the ASCII blank).
bool isPrintable(char32_t r);
// Characters of names ($x, .Field, functions): '_', letters and decimal digits.
bool isLetterOrDigit(char32_t r);

}  // namespace qv::tmpl
