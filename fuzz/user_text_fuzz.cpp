// User text decoding never fails, always yields valid UTF-8, and leaves valid
// UTF-8 without a byte-order mark untouched.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/utf8.h"
#include "text/user_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  std::string out = qv::text::decodeUserText(in);
  if (!qv::utf8::valid(out)) std::abort();
  bool marked = in.starts_with("\xEF\xBB\xBF") || in.starts_with("\xFF\xFE") || in.starts_with("\xFE\xFF");
  if (!marked && qv::utf8::valid(in) && out != in) std::abort();
  for (bool be : {false, true})
    if (!qv::utf8::valid(qv::text::decodeUTF16(in, be))) std::abort();
  return 0;
}
