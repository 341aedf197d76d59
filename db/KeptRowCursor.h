// A shortcut a driver cursor may offer beside DriverCursor. A cursor that keeps the rows it
// fetched can hand a column's value over instead of copying it, and compare its column names
// without copying them or promise that they never change. The embedded driver's cursors offer it,
// since copying every text of every row read is a good part of what the access layer adds to a
// run's statements; over a cursor that offers none the dataset copies, with the same result.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "db/Driver.h"

namespace zarno::db {

class KeptRowCursor {
 public:
  // Hands the value of a column of the current row to `out`, which may give its storage in
  // return; that column is then read no more until the next Fetch.
  virtual void MoveColumn(std::size_t index, Value& out) = 0;
  // Whether the cursor's ColumnNames() equal `names`.
  virtual bool HasColumnNames(const std::vector<std::string>& names) const = 0;
  // True when ColumnNames() stay what they were at the first Execute for the cursor's life, so
  // a caller that read them once need not compare them again.
  virtual bool ColumnNamesFixed() const noexcept = 0;

 protected:
  ~KeptRowCursor() = default;
};

}  // namespace zarno::db
