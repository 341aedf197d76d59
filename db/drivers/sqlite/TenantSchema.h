// The tenant schema SQL, generated at build time from db/schema/tenant-schema.sql.
#pragma once

#include <string_view>

namespace tvx::db::sqlite {

extern const std::string_view kTenantSchemaSql;

}  // namespace tvx::db::sqlite
