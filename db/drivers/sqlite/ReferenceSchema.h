// The tenant tables as the embedded schema (db/schema/tenant-schema.sql) declares them: the
// reference the checks before a run compare another database's columns with.
#pragma once

#include <string>
#include <vector>

#include "db/Driver.h"

namespace zarno::db::sqlite {

// The columns of tenant table `table` ("FIRMEN", without regard to case) in their order; none
// for a table the schema does not have.
std::vector<ColumnFacts> ReferenceTenantColumns(const std::string& table);

}  // namespace zarno::db::sqlite
