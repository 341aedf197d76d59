// Loading the Oracle client library and resolving its functions by name.
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "db/DatabaseError.h"
#include "db/drivers/oci/OciApi.h"
#include "db/drivers/oci/OciDriver.h"

namespace tvx::db {

namespace {

constexpr const char* kClientLibraryName = "libclntsh.so";

std::string LoaderError() {
  const char* text = dlerror();
  return text != nullptr ? text : "unknown loader error";
}

}  // namespace

std::vector<std::string> OciLibraryCandidates() {
  std::vector<std::string> candidates;
  if (const char* home = std::getenv("ORACLE_HOME"); home != nullptr && *home != '\0') {
    std::string path = home;
    if (path.back() != '/') path += '/';
    candidates.push_back(path + "lib/" + kClientLibraryName);
  }
  candidates.emplace_back(kClientLibraryName);
  return candidates;
}

namespace oci {

void OciClient::Closer::operator()(void* handle) const {
  if (handle != nullptr) dlclose(handle);
}

std::shared_ptr<const OciClient> OciClient::Load(const std::vector<std::string>& candidates) {
  std::shared_ptr<OciClient> client(new OciClient());
  std::string failures;
  for (const std::string& candidate : candidates) {
    // RTLD_NODELETE: the client starts threads and exit handlers of its own, so it must never be
    // unmapped, even when the last connection goes.
    void* handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (handle != nullptr) {
      client->library_.reset(handle);
      client->path_ = candidate;
      break;
    }
    if (!failures.empty()) failures += "; ";
    failures += LoaderError();
  }
  if (!client->library_) {
    throw EDatabaseError(std::string("Initialization error: the Oracle client library ") +
                         kClientLibraryName + " cannot be loaded (" + failures + ")");
  }
  client->functions_.ForEach([&](const char* name, auto& slot) {
    dlerror();
    void* symbol = dlsym(client->library_.get(), name);
    if (symbol == nullptr) {
      throw EDatabaseError(std::string("Initialization error: function ") + name +
                           " not found in the Oracle client library " + client->path_);
    }
    static_assert(sizeof(slot) == sizeof(symbol));
    std::memcpy(&slot, &symbol, sizeof(slot));
  });
  return client;
}

}  // namespace oci
}  // namespace tvx::db
