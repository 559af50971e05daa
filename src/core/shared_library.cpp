/*
 * Wraps dlopen and dlsym, turning a failed load into an Error that carries the loader's message
 * when it gives one.
 */
#include "core/shared_library.h"

#include <dlfcn.h>

namespace qv::shared_library {

Result<void*> open(const char* name) {
  void* lib = dlopen(name, RTLD_LAZY | RTLD_LOCAL);
  if (lib) return lib;
  const char* e = dlerror();
  return Error::make(e ? e : std::string(name) + " not found");
}

void* symbol(void* library, const char* name) { return dlsym(library, name); }

}  // namespace qv::shared_library
