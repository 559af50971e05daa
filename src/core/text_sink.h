#pragma once
// Where a writer in core hands its text: any object with write(std::string_view)
// (the terminal's OutStream, a test's recorder), held by address. Core stays
// free of the terminal layer; the stream is adapted where it is passed in.
#include <string_view>
#include <type_traits>

namespace qv {

class TextSink {
 public:
  // Not for a TextSink itself: copying one copies the target, never wraps the copy.
  template <class Out>
    requires(!std::is_same_v<std::remove_cv_t<Out>, TextSink>) && requires(Out& o, std::string_view s) { o.write(s); }
  TextSink(Out& out)  // NOLINT: implicit, so a stream can be passed where a sink is wanted
      : target_(&out), write_([](void* t, std::string_view s) { static_cast<Out*>(t)->write(s); }) {}

  void write(std::string_view s) const { write_(target_, s); }

 private:
  void* target_;
  void (*write_)(void*, std::string_view);
};

}  // namespace qv
