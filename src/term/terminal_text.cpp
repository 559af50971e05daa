#include "term/terminal_text.h"

#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cstdint>

namespace qv {
namespace {

constexpr size_t kKeyBytes = 8;
constexpr char kEscapeHex[] = "0123456789abcdef";

// The key's bytes all have the high bit set: a coloured text that escaped the
// filter would hold ESC followed by no sequence a terminal acts on.
std::array<char, 1 + kKeyBytes> makeOwnEscape() {
  std::array<char, 1 + kKeyBytes> e{};
  e[0] = '\x1b';
  if (getrandom(e.data() + 1, kKeyBytes, GRND_NONBLOCK) != static_cast<ssize_t>(kKeyBytes)) {
    // No entropy yet (early boot): still unknown to the service, which is all the key needs.
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    uint64_t x = static_cast<uint64_t>(t.tv_nsec) ^ (static_cast<uint64_t>(t.tv_sec) << 30) ^
                 (static_cast<uint64_t>(getpid()) << 48) ^ reinterpret_cast<uintptr_t>(&t);
    for (size_t i = 1; i <= kKeyBytes; ++i) {
      x ^= x >> 33;
      x *= 0xff51afd7ed558ccdULL;
      e[i] = static_cast<char>(x >> 56);
    }
  }
  for (size_t i = 1; i <= kKeyBytes; ++i) e[i] = static_cast<char>(e[i] | 0x80);
  return e;
}

// Bytes that pass as they are without a further look.
constexpr std::array<bool, 256> plainTable() {
  std::array<bool, 256> t{};
  for (int c = 0x20; c < 0x7f; ++c) t[c] = true;
  t['\t'] = t['\n'] = true;
  return t;
}
constexpr auto kPlain = plainTable();

unsigned char byteAt(std::string_view s, size_t i) { return static_cast<unsigned char>(s[i]); }

size_t plainRun(std::string_view s, size_t from) {
  while (from < s.size() && kPlain[byteAt(s, from)]) ++from;
  return from;
}

// Length of the UTF-8 sequence a byte starts, 0 when it starts none.
size_t sequenceLength(unsigned char lead) {
  if (lead >= 0xc2 && lead <= 0xdf) return 2;
  if (lead >= 0xe0 && lead <= 0xef) return 3;
  if (lead >= 0xf0 && lead <= 0xf4) return 4;
  return 0;
}

// How many bytes of `s` (at most one sequence of `len`) are a valid start of
// that sequence: overlong forms, surrogates and code points past U+10FFFF are not.
size_t validPrefix(std::string_view s, size_t len) {
  const unsigned char lead = byteAt(s, 0);
  size_t n = 1;
  for (; n < len && n < s.size(); ++n) {
    unsigned char c = byteAt(s, n);
    unsigned char lo = 0x80, hi = 0xbf;
    if (n == 1) {
      if (lead == 0xe0) lo = 0xa0;
      else if (lead == 0xed) hi = 0x9f;
      else if (lead == 0xf0) lo = 0x90;
      else if (lead == 0xf4) hi = 0x8f;
    }
    if (c < lo || c > hi) break;
  }
  return n;
}

void appendHexEscape(std::string& out, const char* prefix, unsigned char c) {
  out += prefix;
  out += kEscapeHex[c >> 4];
  out += kEscapeHex[c & 0xf];
}

}  // namespace

std::string_view ownEscape() {
  static const std::array<char, 1 + kKeyBytes> escape = makeOwnEscape();
  return {escape.data(), escape.size()};
}

void TerminalTextFilter::scan(std::string_view s, std::string& out, bool final) {
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    size_t run = plainRun(s, i);
    out.append(s.data() + i, run - i);
    i = run;
    if (i == n) break;
    const unsigned char c = byteAt(s, i);
    const size_t left = n - i;
    if (c == '\r') {
      if (left == 1 && !final) {
        held_.assign(s.substr(i));
        return;
      }
      if (left > 1 && s[i + 1] == '\n') {
        ++i;  // a CRLF line end ends the line like a LF
        continue;
      }
      if (keepCR_) {
        out += '\r';
        ++i;
        continue;
      }
      out += "^M";
      ++i;
      continue;
    }
    if (c == 0x1b) {
      const std::string_view own = ownEscape();
      const std::string_view next = s.substr(i, own.size());
      if (next == own) {
        out += '\x1b';
        i += own.size();
        continue;
      }
      if (!final && next.size() < own.size() && own.starts_with(next)) {
        held_.assign(next);
        return;
      }
    }
    if (c < 0x80) {
      out += '^';
      out += static_cast<char>(c ^ 0x40);  // ESC ^[, CR ^M, DEL ^?
      ++i;
      continue;
    }
    const size_t len = sequenceLength(c);
    const size_t valid = len ? validPrefix(s.substr(i), len) : 0;
    if (len && valid == len) {
      if (c == 0xc2 && byteAt(s, i + 1) < 0xa0) appendHexEscape(out, "\\u00", byteAt(s, i + 1));
      else out.append(s.substr(i, len));
      i += len;
      continue;
    }
    if (len && valid == left && !final) {
      held_.assign(s.substr(i));
      return;
    }
    // A byte that belongs to no character: an 8-bit terminal reads 0x80..0x9F as C1.
    if (c < 0xa0) appendHexEscape(out, "\\x", c);
    else out += static_cast<char>(c);
    ++i;
  }
}

void TerminalTextFilter::feed(std::string_view in, std::string& out) {
  if (held_.empty()) return scan(in, out, false);
  std::string s = std::move(held_);
  held_.clear();
  s.append(in);
  scan(s, out, false);
}

void TerminalTextFilter::settle(std::string& out) {
  if (held_.empty()) return;
  std::string s = std::move(held_);
  held_.clear();
  scan(s, out, true);
}

std::string terminalText(std::string_view s) {
  TerminalTextFilter f;
  std::string out;
  out.reserve(s.size());
  f.feed(s, out);
  f.settle(out);
  return out;
}

void TerminalOutStream::write(std::string_view s) {
  if (!filter_.holding() && plainRun(s, 0) == s.size()) return sink_->write(s);
  buf_.clear();
  filter_.feed(s, buf_);
  sink_->write(buf_);
  if (buf_.capacity() > 64 * 1024) std::string().swap(buf_);  // one huge text need not stay
}

void TerminalOutStream::writeRaw(std::string_view s) {
  settle();
  sink_->writeRaw(s);
}

void TerminalOutStream::flush() {
  settle();
  sink_->flush();
}

void TerminalOutStream::settle() {
  if (!filter_.holding()) return;
  buf_.clear();
  filter_.settle(buf_);
  sink_->write(buf_);
}

}  // namespace qv
