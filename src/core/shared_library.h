#pragma once
// Libraries loaded when first needed, so a run that never uses one never maps
// it (each library loaded at start costs every command).
#include <cstring>
#include <string>

#include "core/result.h"

namespace qv::shared_library {

// dlopen(name) with RTLD_LAZY | RTLD_LOCAL; the failure is the loader's text.
// Lazy as for any program linked against the library: a dependency built to
// bind at load binds at load, the others bind a function when it is first
// called (libcurl's 32 libraries hold thousands that a request never calls).
Result<void*> open(const char* name);
void* symbol(void* library, const char* name);

// Sets `fn` to the library's function `name`; false when it has none.
template <class F>
bool resolve(void* library, const char* name, F& fn) {
  void* p = symbol(library, name);
  if (!p) return false;
  static_assert(sizeof(fn) == sizeof(p));
  std::memcpy(&fn, &p, sizeof(fn));
  return true;
}

// Opens `name` and hands it to `bind`, which resolves the functions the
// caller needs (false when one is missing): empty text when the library is
// ready, else why it is not.
template <class Bind>
std::string openWith(const char* name, Bind&& bind) {
  auto opened = open(name);
  if (!opened) return opened.error().message();
  if (!bind(*opened)) return std::string(name) + " lacks a required function";
  return {};
}

}  // namespace qv::shared_library
