#include "db/drivers/oci/OracleClientFiles.h"

namespace zarno::db::oci {

const std::vector<std::string>& OciLibraryNames() {
  static const std::vector<std::string> names = {"libclntsh.so",      "libclntsh.so.23.1",
                                                 "libclntsh.so.21.1", "libclntsh.so.19.1",
                                                 "libclntsh.so.18.1", "libclntsh.so.12.1"};
  return names;
}

std::string OracleHomeLibraryFolder() {
  return "lib";
}

std::string OracleHomeLibraryFolderShown() {
  return "$ORACLE_HOME/lib";
}

}  // namespace zarno::db::oci
