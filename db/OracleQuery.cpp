#include "db/OracleQuery.h"

#include <regex>

#include "base/Trim.h"
#include "base/UnicodeCase.h"
#include "db/ChangeRecorder.h"
#include "db/DatabaseError.h"
#include "db/OracleSession.h"

namespace zarno::db {
namespace {

std::vector<std::string> SplitList(const std::string& list) {
  std::vector<std::string> items;
  std::size_t start = 0;
  while (start <= list.size()) {
    const std::size_t comma = std::min(list.find(',', start), list.size());
    items.push_back(base::Trim(list.substr(start, comma - start)));
    start = comma + 1;
  }
  return items;
}

}  // namespace

void OracleQuery::Execute() {
  auto lock = Session().SerialiseCall();
  OracleSession::BusyScope busy(Session());
  rowsProcessed_ = 0;
  DriverCursor& cursor = BoundCursor();
  try {
    cursor.Execute();
  } catch (const EOracleError& error) {
    Session().CheckTransactionAfter(error);
    throw;
  }
  rowsProcessed_ = cursor.RowsAffected();
  if (ChangeRecorder* recorder = Session().Recorder(); recorder && rowsProcessed_ > 0) {
    if (auto change = InsertedRow()) recorder->RowChanged(*change);
  }
}

std::optional<RowChange> OracleQuery::InsertedRow() const {
  static const std::regex insertInto(
      R"(^\s*insert\s+into\s+([A-Za-z0-9_$#."]+)\s*\(([^)]*)\)\s*values\s*\(([^)]*)\)\s*$)",
      std::regex::icase);
  std::smatch match;
  if (!std::regex_match(SQL(), match, insertInto)) return std::nullopt;
  const std::vector<std::string> columns = SplitList(match[2].str());
  const std::vector<std::string> values = SplitList(match[3].str());
  if (columns.size() != values.size()) return std::nullopt;
  RowChange change;
  change.table = match[1].str();
  change.kind = RowChangeKind::Insert;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    // A value that is no variable is written as the statement gives it.
    const Value value = values[i].starts_with(':') ? GetVariable(values[i]) : Value(values[i]);
    change.columns.push_back({base::UpperCase(columns[i]), std::monostate{}, value});
  }
  return change;
}

}  // namespace zarno::db
