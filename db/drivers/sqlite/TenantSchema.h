// The tenant schema SQL, generated at build time from db/schema/tenant-schema.sql.
#pragma once

#include <string_view>

namespace zarno::db::sqlite {

extern const std::string_view kTenantSchemaSql;

}  // namespace zarno::db::sqlite
