#include "platform/linux/on_demand_library.hpp"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>

namespace zelvor::linux_loader {
namespace {

// GCC names its sanitizers with macros; clang answers through __has_feature.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZELVOR_SANITIZER_RUNTIME 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(ZELVOR_SANITIZER_RUNTIME)
constexpr int kBindFlags = RTLD_NOW | RTLD_LOCAL;
#else
constexpr int kBindFlags = RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND;
#endif

[[noreturn]] void cannotLoad(const char* soname) {
  // The dynamic loader's own words and exit status for a missing library.
  const char* why = dlerror();
  std::fprintf(stderr, "error while loading shared libraries: %s: %s\n", soname,
               why != nullptr ? why : "unknown error");
  _exit(127);
}

}  // namespace

OnDemandLibrary::OnDemandLibrary(const char* soname) : soname_(soname), handle_(dlopen(soname, kBindFlags)) {
  if (handle_ == nullptr) cannotLoad(soname_);
}

void* OnDemandLibrary::symbol(const char* name) const {
  void* address = dlsym(handle_, name);
  if (address == nullptr) cannotLoad(soname_);
  return address;
}

}  // namespace zelvor::linux_loader
