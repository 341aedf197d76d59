// The libcurl functions the channel calls, defined here and forwarded to libcurl, which is
// loaded at the first call instead of at the start of the program: libcurl and the libraries it
// brings (TLS, Kerberos, LDAP, SSH, IDN) are a third of the wizard's start-up, and its first
// pages make no service call. Built on Linux, where ZARNO_CURL_ON_DEMAND_LIBRARY names the
// library; the Windows programs link libcurl.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <cstdarg>
#include <optional>
#include <string>

#include "platform/DynamicLibrary.h"

namespace {

// One row per function: its name and where its address goes.
struct CurlFunctions {
  CURLcode (*global_init)(long);
  CURL* (*easy_init)();
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
  void (*easy_cleanup)(CURL*);
  CURLcode (*easy_perform)(CURL*);
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
  const char* (*easy_strerror)(CURLcode);
  void (*free)(void*);
  CURLM* (*multi_init)();
  CURLMcode (*multi_add_handle)(CURLM*, CURL*);
  CURLMcode (*multi_remove_handle)(CURLM*, CURL*);
  CURLMcode (*multi_perform)(CURLM*, int*);
  CURLMcode (*multi_poll)(CURLM*, curl_waitfd[], unsigned, int, int*);
  CURLMsg* (*multi_info_read)(CURLM*, int*);
  CURLMcode (*multi_cleanup)(CURLM*);
  const char* (*multi_strerror)(CURLMcode);
  curl_slist* (*slist_append)(curl_slist*, const char*);
  void (*slist_free_all)(curl_slist*);
  CURLU* (*url)();
  void (*url_cleanup)(CURLU*);
  CURLUcode (*url_get)(CURLU*, CURLUPart, char**, unsigned);
  CURLUcode (*url_set)(CURLU*, CURLUPart, const char*, unsigned);
};

template <typename Function>
void Bind(const zarno::platform::DynamicLibrary& library, const char* name, Function& slot) {
  std::string error;
  void* address = library.FindSymbol(name, &error);
  if (address == nullptr) throw zarno::platform::DynamicLibraryError(error);
  slot = reinterpret_cast<Function>(address);
}

// Loaded once and kept to the end of the process: libcurl keeps state and handlers of its own.
// A library that cannot be loaded fails the channel's first call (curl_global_init, before any
// handle exists) with the loader's text, and the next call tries again.
const CurlFunctions& Curl() {
  static const CurlFunctions functions = [] {
    std::string error;
    static std::optional<zarno::platform::DynamicLibrary> library;
    if (!library) {
      // Bound at first call: of the thousands of calls its tree of libraries (Kerberos, LDAP,
      // SSH, a second TLS library) makes among themselves, an HTTPS exchange makes few.
      using Library = zarno::platform::DynamicLibrary;
      library = Library::TryOpen(ZARNO_CURL_ON_DEMAND_LIBRARY, &error, Library::Unloading::Never,
                                 Library::Binding::AtFirstCall);
    }
    if (!library) throw zarno::platform::DynamicLibraryError(error);
    CurlFunctions f{};
    Bind(*library, "curl_global_init", f.global_init);
    Bind(*library, "curl_easy_init", f.easy_init);
    Bind(*library, "curl_easy_setopt", f.easy_setopt);
    Bind(*library, "curl_easy_cleanup", f.easy_cleanup);
    Bind(*library, "curl_easy_perform", f.easy_perform);
    Bind(*library, "curl_easy_getinfo", f.easy_getinfo);
    Bind(*library, "curl_easy_strerror", f.easy_strerror);
    Bind(*library, "curl_free", f.free);
    Bind(*library, "curl_multi_init", f.multi_init);
    Bind(*library, "curl_multi_add_handle", f.multi_add_handle);
    Bind(*library, "curl_multi_remove_handle", f.multi_remove_handle);
    Bind(*library, "curl_multi_perform", f.multi_perform);
    Bind(*library, "curl_multi_poll", f.multi_poll);
    Bind(*library, "curl_multi_info_read", f.multi_info_read);
    Bind(*library, "curl_multi_cleanup", f.multi_cleanup);
    Bind(*library, "curl_multi_strerror", f.multi_strerror);
    Bind(*library, "curl_slist_append", f.slist_append);
    Bind(*library, "curl_slist_free_all", f.slist_free_all);
    Bind(*library, "curl_url", f.url);
    Bind(*library, "curl_url_cleanup", f.url_cleanup);
    Bind(*library, "curl_url_get", f.url_get);
    Bind(*library, "curl_url_set", f.url_set);
    return f;
  }();
  return functions;
}

}  // namespace

extern "C" {

CURLcode curl_global_init(long flags) {
  return Curl().global_init(flags);
}
CURL* curl_easy_init() {
  return Curl().easy_init();
}
// The value's type follows from the option's number, as libcurl reads it.
CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...) {
  va_list arguments;
  va_start(arguments, option);
  CURLcode result;
  if (option < CURLOPTTYPE_OBJECTPOINT) {
    result = Curl().easy_setopt(handle, option, va_arg(arguments, long));
  } else if (option >= CURLOPTTYPE_OFF_T && option < CURLOPTTYPE_BLOB) {
    result = Curl().easy_setopt(handle, option, va_arg(arguments, curl_off_t));
  } else {  // an object, a function or a blob: an address
    result = Curl().easy_setopt(handle, option, va_arg(arguments, void*));
  }
  va_end(arguments);
  return result;
}
void curl_easy_cleanup(CURL* handle) {
  Curl().easy_cleanup(handle);
}
CURLcode curl_easy_perform(CURL* handle) {
  return Curl().easy_perform(handle);
}
// Every piece of information is written through an address.
CURLcode curl_easy_getinfo(CURL* handle, CURLINFO info, ...) {
  va_list arguments;
  va_start(arguments, info);
  const CURLcode result = Curl().easy_getinfo(handle, info, va_arg(arguments, void*));
  va_end(arguments);
  return result;
}
const char* curl_easy_strerror(CURLcode code) {
  return Curl().easy_strerror(code);
}
void curl_free(void* pointer) {
  Curl().free(pointer);
}
CURLM* curl_multi_init() {
  return Curl().multi_init();
}
CURLMcode curl_multi_add_handle(CURLM* multi, CURL* easy) {
  return Curl().multi_add_handle(multi, easy);
}
CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* easy) {
  return Curl().multi_remove_handle(multi, easy);
}
CURLMcode curl_multi_perform(CURLM* multi, int* running) {
  return Curl().multi_perform(multi, running);
}
CURLMcode curl_multi_poll(CURLM* multi, curl_waitfd extra[], unsigned count, int timeoutMs,
                          int* ready) {
  return Curl().multi_poll(multi, extra, count, timeoutMs, ready);
}
CURLMsg* curl_multi_info_read(CURLM* multi, int* left) {
  return Curl().multi_info_read(multi, left);
}
CURLMcode curl_multi_cleanup(CURLM* multi) {
  return Curl().multi_cleanup(multi);
}
const char* curl_multi_strerror(CURLMcode code) {
  return Curl().multi_strerror(code);
}
curl_slist* curl_slist_append(curl_slist* list, const char* text) {
  return Curl().slist_append(list, text);
}
void curl_slist_free_all(curl_slist* list) {
  Curl().slist_free_all(list);
}
CURLU* curl_url() {
  return Curl().url();
}
void curl_url_cleanup(CURLU* url) {
  Curl().url_cleanup(url);
}
CURLUcode curl_url_get(CURLU* url, CURLUPart part, char** text, unsigned flags) {
  return Curl().url_get(url, part, text, flags);
}
CURLUcode curl_url_set(CURLU* url, CURLUPart part, const char* text, unsigned flags) {
  return Curl().url_set(url, part, text, flags);
}

}  // extern "C"
