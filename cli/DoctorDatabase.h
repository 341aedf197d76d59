// doctor --database: what would break at the tenant database before a key is spent. Logs on as
// the login does, parses the run's statements on the server without running them, compares the
// columns the run writes with the embedded schema, lists triggers and reads the tenant, the user
// mapping and the option rows. Writes nothing.
#pragma once

#include <optional>
#include <string>

namespace zarno::cli {

class DoctorReport;
class ToolEnvironment;

struct DatabaseCheckValues {
  std::string database;  // the alias, as the login takes it
  // Both or neither: without them, everything runs under tvxinternal alone.
  std::optional<std::string> mandant;
  std::optional<std::string> user;
  std::string password;  // of `user`
};

// Adds the database's checks to `report`.
void CheckDatabase(DoctorReport& report, ToolEnvironment& tool, const DatabaseCheckValues& values);

}  // namespace zarno::cli
