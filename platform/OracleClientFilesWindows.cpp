#include "platform/OracleClientFiles.h"

namespace tvx::platform {

const std::vector<std::string>& OracleClientLibraryNames() {
  static const std::vector<std::string> names = {"oci.dll"};
  return names;
}

std::string OracleHomeLibraryFolder() {
  return "bin";
}

std::string OracleHomeLibraryFolderShown() {
  return "%ORACLE_HOME%\\bin";
}

}  // namespace tvx::platform
