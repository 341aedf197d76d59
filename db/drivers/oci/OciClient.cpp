// Loading the Oracle client library and resolving its functions by name.
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "db/DatabaseError.h"
#include "db/drivers/oci/OciApi.h"
#include "db/drivers/oci/OciDriver.h"
#include "platform/DynamicLibrary.h"

namespace tvx::db {

namespace {

constexpr const char* kClientLibraryName = "libclntsh.so";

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

std::shared_ptr<const OciClient> OciClient::Load(const std::vector<std::string>& candidates) {
  std::optional<platform::DynamicLibrary> library;
  std::string failures;
  for (const std::string& candidate : candidates) {
    std::string error;
    // The client starts threads and exit handlers of its own, so it must never be unmapped, even
    // when the last connection goes.
    library = platform::DynamicLibrary::TryOpen(candidate, &error,
                                                platform::DynamicLibrary::Unloading::Never);
    if (library) break;
    if (!failures.empty()) failures += "; ";
    failures += error;
  }
  if (!library) {
    throw EDatabaseError(std::string("Initialization error: the Oracle client library ") +
                         kClientLibraryName + " cannot be loaded (" + failures + ")");
  }
  std::shared_ptr<OciClient> client(new OciClient(std::move(*library)));
  client->functions_.ForEach([&](const char* name, auto& slot) {
    void* symbol = client->library_.FindSymbol(name);
    if (symbol == nullptr) {
      throw EDatabaseError(std::string("Initialization error: function ") + name +
                           " not found in the Oracle client library " + client->Path());
    }
    static_assert(sizeof(slot) == sizeof(symbol));
    std::memcpy(&slot, &symbol, sizeof(slot));
  });
  return client;
}

}  // namespace oci
}  // namespace tvx::db
