#include "db/drivers/oci/OracleClientFiles.h"

namespace zarno::db::oci {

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

}  // namespace zarno::db::oci
