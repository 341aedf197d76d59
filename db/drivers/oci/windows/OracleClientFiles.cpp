#include "db/drivers/oci/OracleClientFiles.h"

namespace tvx::db::oci {

const std::vector<std::string>& OciLibraryNames() {
  static const std::vector<std::string> names = {"oci.dll"};
  return names;
}

std::string OracleHomeLibraryFolder() {
  return "bin";
}

std::string OracleHomeLibraryFolderShown() {
  return "%ORACLE_HOME%\\bin";
}

}  // namespace tvx::db::oci
