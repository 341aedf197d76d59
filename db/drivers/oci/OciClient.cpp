// Loading the Oracle client library and resolving its functions by name.
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "db/DatabaseError.h"
#include "db/drivers/oci/OciApi.h"
#include "db/drivers/oci/OciClientLocation.h"
#include "db/drivers/oci/OracleClientFiles.h"
#include "platform/DynamicLibrary.h"

namespace zarno::db::oci {

namespace {

// The functions that came with Oracle client 12.1, the oldest client the driver can use.
constexpr std::string_view kSince12_1[] = {"OCIBindByName2", "OCIDefineByPos2"};

// Instant Client needs libaio.so.1, which newer systems ship only as libaio.so.1t64.
constexpr std::string_view kLibaio = "libaio.so.1";
constexpr const char* kLibaioHint =
    ". The Oracle client needs libaio.so.1: install libaio; where the system ships only "
    "libaio.so.1t64 (package libaio1t64, as on Debian 13 and Ubuntu 24.04), create the link "
    "libaio.so.1 to it in the same folder";

// A process loads only a client of its own bitness; a client of the other one where it was looked
// for is the likely reason none loaded (a 64-bit Oracle client beside a 32-bit build).
std::string BitnessHint(const std::vector<std::string>& candidates) {
  const OciLibrarySearch search = SearchOciLibrary(candidates);
  if (search.location || search.otherBitness.empty()) return {};
  const OtherBitnessLibrary& other = search.otherBitness.front();
  const std::string own = std::to_string(other.ownBits) + "-bit";
  return ". " + other.path + " is a " + std::to_string(other.bits) +
         "-bit Oracle client library, and this " + own + " program loads only a " + own +
         " one: install the " + own + " Oracle client";
}

bool CameWith12_1(std::string_view function) {
  for (std::string_view name : kSince12_1) {
    if (name == function) return true;
  }
  return false;
}

}  // namespace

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
    // A library that is there but needs one that is missing gets only the missing one's name
    // from the loader ("libaio.so.1: cannot open ..."): say which library needed it.
    if (!error.starts_with(candidate + ":")) failures += candidate + ": ";
    failures += error;
  }
  if (!library) {
    std::string message = "Initialization error: the Oracle client library " +
                          OciLibraryNames().front() + " cannot be loaded (" + failures + ")";
    if (failures.find(kLibaio) != std::string::npos) message += kLibaioHint;
    message += BitnessHint(candidates);
    throw EDatabaseError(message);
  }
  std::shared_ptr<OciClient> client(new OciClient(std::move(*library)));
  client->functions_.ForEach([&](const char* name, auto& slot) {
    void* symbol = client->library_.FindSymbol(name);
    if (symbol == nullptr) {
      std::string message = std::string("Initialization error: function ") + name +
                            " not found in the Oracle client library " + client->Path();
      if (CameWith12_1(name)) message += ": the driver needs Oracle client 12.1 or later";
      throw EDatabaseError(message);
    }
    static_assert(sizeof(slot) == sizeof(symbol));
    std::memcpy(&slot, &symbol, sizeof(slot));
  });
  if (void* symbol = client->library_.FindSymbol("OCIBreak")) {
    static_assert(sizeof(client->functions_.OCIBreak) == sizeof(symbol));
    std::memcpy(&client->functions_.OCIBreak, &symbol, sizeof(symbol));
  }
  return client;
}

}  // namespace zarno::db::oci
