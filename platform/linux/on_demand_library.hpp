#pragma once

// A system library loaded the first time the process calls into it, rather
// than by the dynamic loader at start. For libraries the first page does not
// need (or needs only a little of): libcurl's dependency tree (two TLS
// stacks, LDAP, SASL, SSH) costs about 15 ms before main when linked, most of
// it symbol lookups across WebKit's hundred-odd libraries.
//
// Loaded with RTLD_DEEPBIND, so the library and its own dependencies resolve
// their symbols among themselves first (a few milliseconds, then); sanitizer
// builds load it plainly, as their runtimes refuse deep binding.
//
// Any thread; the first call loads, later ones find it loaded. A library or
// symbol that cannot be found ends the process, as the dynamic loader would
// have ended it at start: the package depends on both.
namespace zelvor::linux_loader {

class OnDemandLibrary {
 public:
  explicit OnDemandLibrary(const char* soname);
  // The address of `name` in the library; ends the process if it has none.
  void* symbol(const char* name) const;
  // The same, as a pointer of the function's own type.
  template <class Function>
  Function function(const char* name) const {
    return reinterpret_cast<Function>(symbol(name));
  }

 private:
  const char* soname_;
  void* handle_;
};

}  // namespace zelvor::linux_loader

// In a table with an OnDemandLibrary member named `library`: a member named
// after the library's function `name`, typed as its header declares it.
#define ZELVOR_ON_DEMAND_FUNCTION(name) decltype(&::name) name = library.function<decltype(&::name)>(#name);
