#include "platform/OracleClientFiles.h"
#include "platform/Registry.h"

namespace tvx::platform {

const std::vector<std::string>& OracleClientLibraryNames() {
  static const std::vector<std::string> names = {"oci.dll"};
  return names;
}

std::string OracleHomeLibraryFolder() {
  return "bin";
}

std::vector<std::string> RegisteredOracleHomes() {
  constexpr const char* kOracleKey = "SOFTWARE\\ORACLE";
  const std::unique_ptr<Registry> registry = SystemRegistry();
  std::vector<std::string> homes;
  for (const std::string& subkey : registry->SubkeyNames(RegistryRoot::LocalMachine, kOracleKey)) {
    if (!subkey.starts_with("KEY_")) continue;
    const auto home = registry->ReadString(RegistryRoot::LocalMachine,
                                           std::string(kOracleKey) + "\\" + subkey, "ORACLE_HOME");
    if (home && !home->empty()) homes.push_back(*home);
  }
  if (const auto home = registry->ReadString(RegistryRoot::LocalMachine, kOracleKey, "ORACLE_HOME");
      home && !home->empty())
    homes.push_back(*home);
  return homes;
}

}  // namespace tvx::platform
