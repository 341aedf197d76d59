#include "db/DatabaseError.h"

#include <algorithm>
#include <array>

namespace tvx::db {

namespace {

// The errors that come from the values a statement carries: a duplicate key (ORA-00001), a
// missing value (01400), a text too wide (12899), a number too large (01438) and a parent key
// not found (02291). A lock, a busy file, a full disk, an I/O error, a corrupt file or a lost
// connection says nothing about the values and is not among them.
constexpr std::array kEntryDataErrors = {1, 1400, 12899, 1438, 2291};

}  // namespace

bool IsEntryDataError(const EOracleError& error) noexcept {
  return std::ranges::find(kEntryDataErrors, error.ErrorCode()) != kEntryDataErrors.end();
}

}  // namespace tvx::db
