// The dictionary of an SQLite tenant schema, read the way the checks before a run read Oracle's:
// the columns of a table as declared (VARCHAR2(n) as n characters, INTEGER as NUMBER) and its
// triggers. Internal to db/drivers/sqlite.
#pragma once

#include <sqlite3.h>

#include <string>
#include <vector>

#include "db/Driver.h"

namespace zarno::db::sqlite {

// The columns of `schema`.`table` in their order; none when there is no such table.
std::vector<ColumnFacts> SchemaColumns(sqlite3* db, const std::string& schema,
                                       const std::string& table);
std::vector<TriggerFacts> SchemaTriggers(sqlite3* db, const std::string& schema,
                                         const std::string& table);

}  // namespace zarno::db::sqlite
