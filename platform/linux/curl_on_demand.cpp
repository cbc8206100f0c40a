// The libcurl functions this program calls, each handing the call to
// libcurl.so.4 once it is loaded: the URL parser needs it early, but not
// before main (see on_demand_library.hpp). The signatures are curl.h's own,
// so a mismatch does not compile.
#define CURL_DISABLE_TYPECHECK  // the checking macros would rename these definitions
#include <curl/curl.h>

#include <cstdarg>

#include "platform/linux/on_demand_library.hpp"

namespace {

#define ZELVOR_CURL_FUNCTIONS(X)                                                                                    \
  X(curl_global_init)                                                                                               \
  X(curl_easy_init) X(curl_easy_setopt) X(curl_easy_perform) X(curl_easy_cleanup) X(curl_easy_getinfo)              \
  X(curl_easy_strerror) X(curl_free) X(curl_slist_append) X(curl_slist_free_all) X(curl_url) X(curl_url_cleanup)    \
  X(curl_url_get) X(curl_url_set) X(curl_url_strerror) X(curl_version_info)

struct Curl {
  zelvor::linux_loader::OnDemandLibrary library{"libcurl.so.4"};
  ZELVOR_CURL_FUNCTIONS(ZELVOR_ON_DEMAND_FUNCTION)
};

const Curl& loadedCurl() {
  static const Curl loaded;
  return loaded;
}

using AnyFunction = void (*)();

}  // namespace

extern "C" {

CURLcode curl_global_init(long flags) { return loadedCurl().curl_global_init(flags); }
CURL* curl_easy_init() { return loadedCurl().curl_easy_init(); }
CURLcode curl_easy_perform(CURL* handle) { return loadedCurl().curl_easy_perform(handle); }
void curl_easy_cleanup(CURL* handle) { loadedCurl().curl_easy_cleanup(handle); }
const char* curl_easy_strerror(CURLcode code) { return loadedCurl().curl_easy_strerror(code); }
void curl_free(void* p) { loadedCurl().curl_free(p); }
curl_slist* curl_slist_append(curl_slist* list, const char* data) { return loadedCurl().curl_slist_append(list, data); }
void curl_slist_free_all(curl_slist* list) { loadedCurl().curl_slist_free_all(list); }
CURLU* curl_url() { return loadedCurl().curl_url(); }
void curl_url_cleanup(CURLU* handle) { loadedCurl().curl_url_cleanup(handle); }
CURLUcode curl_url_get(CURLU* handle, CURLUPart what, char** part, unsigned int flags) {
  return loadedCurl().curl_url_get(handle, what, part, flags);
}
CURLUcode curl_url_set(CURLU* handle, CURLUPart what, const char* part, unsigned int flags) {
  return loadedCurl().curl_url_set(handle, what, part, flags);
}
const char* curl_url_strerror(CURLUcode code) { return loadedCurl().curl_url_strerror(code); }
curl_version_info_data* curl_version_info(CURLversion age) { return loadedCurl().curl_version_info(age); }

// An option's number says its argument's type, as libcurl itself reads it.
CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...) {
  va_list args;
  va_start(args, option);
  CURLcode rc;
  if (option < CURLOPTTYPE_OBJECTPOINT)
    rc = loadedCurl().curl_easy_setopt(handle, option, va_arg(args, long));
  else if (option < CURLOPTTYPE_FUNCTIONPOINT)
    rc = loadedCurl().curl_easy_setopt(handle, option, va_arg(args, void*));
  else if (option < CURLOPTTYPE_OFF_T)
    rc = loadedCurl().curl_easy_setopt(handle, option, va_arg(args, AnyFunction));
  else if (option < CURLOPTTYPE_BLOB)
    rc = loadedCurl().curl_easy_setopt(handle, option, va_arg(args, curl_off_t));
  else
    rc = loadedCurl().curl_easy_setopt(handle, option, va_arg(args, curl_blob*));
  va_end(args);
  return rc;
}

// Every kind of information is answered through a pointer.
CURLcode curl_easy_getinfo(CURL* handle, CURLINFO info, ...) {
  va_list args;
  va_start(args, info);
  void* answer = va_arg(args, void*);
  va_end(args);
  return loadedCurl().curl_easy_getinfo(handle, info, answer);
}

}  // extern "C"
