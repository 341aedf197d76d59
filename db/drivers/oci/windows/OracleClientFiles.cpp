#include "db/drivers/oci/OracleClientFiles.h"

namespace tvx::platform {

const std::vector<std::string>& OracleClientLibraryNames() {
  static const std::vector<std::string> names = {"oci.dll"};
  return names;
}

std::string OracleHomeLibraryFolder() {
  return "bin";
}

}  // namespace tvx::platform
