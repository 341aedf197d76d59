#include "db/DatabaseError.h"

namespace zarno::db {

namespace {

// The errors that come from the values a statement carries, or from a rule of the database
// about them: a duplicate key (ORA-00001), a missing value (01400), a text too wide (12899), a
// number too large (01438), a parent key not found (02291), a check constraint (02290), a
// number or a date that cannot be converted (01722, 01830 to 01861) and a trigger that refuses
// the row with an application error (20000 to 20999). A lock, a busy file, a full disk, an I/O
// error, a corrupt file or a lost connection says nothing about the values and is not among
// them.
struct ErrorRange {
  int first;
  int last;
};
constexpr ErrorRange kEntryDataErrors[] = {
    {1, 1},       {1400, 1400}, {1438, 1438},   {1722, 1722},
    {1830, 1861}, {2290, 2291}, {12899, 12899}, {20000, 20999},
};

}  // namespace

bool IsEntryDataError(const EOracleError& error) noexcept {
  for (const ErrorRange& range : kEntryDataErrors) {
    if (error.ErrorCode() >= range.first && error.ErrorCode() <= range.last) return true;
  }
  return false;
}

}  // namespace zarno::db
