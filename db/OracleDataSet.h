// A query that returns rows; when its select list carries the table's ROWID, the current row
// can be edited and written back (Edit, Post) with the re-read-and-compare rules of the
// tenant database.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/OracleStatementBase.h"

namespace zarno::db {

class OracleDataSet;
struct RowChange;

// One column of the current row: the value read and, while editing, the value set.
class OracleField {
 public:
  OracleField(OracleDataSet& owner, std::string name) : owner_(&owner), name_(std::move(name)) {}
  const std::string& Name() const { return name_; }
  bool IsNull() const;
  // NULL reads as "", numbers as decimal text.
  std::string AsString() const;
  // Text is converted; NULL and text that is not a whole number read as 0.
  std::int64_t AsInteger() const;
  const db::Value& Value() const { return set_ ? current_ : read_; }
  // Only while editing; an empty text is NULL.
  void SetAsString(std::string_view text);
  void SetAsInteger(std::int64_t number);
  void Clear();

 private:
  friend class OracleDataSet;

  OracleDataSet* owner_;
  std::string name_;
  db::Value read_;     // as read from the database
  db::Value current_;  // as set by the caller, while set_
  bool set_ = false;
};

enum class DataSetState { Inactive, Browse, Edit };

class OracleDataSet : public OracleStatementBase {
 public:
  // The columns of `columnsWithoutField` (named without regard to case) are read with the
  // select but are no fields: they are neither read, written nor compared by the write-back.
  OracleDataSet(OracleSession& session, std::string sql,
                std::vector<std::string> columnsWithoutField = {});
  ~OracleDataSet() override;

  // Runs the query and moves to its first row. Throws "Not logged on", EOracleError.
  void Open();
  void Close();
  bool Active() const { return state_ != DataSetState::Inactive; }
  DataSetState State() const { return state_; }
  // True when there is no current row (right after Open: nothing matched).
  bool Eof() const { return eof_; }
  void Next();

  // Fields by column name, without regard to case; throws EDatabaseError "Field 'X' not found".
  OracleField& FieldByName(std::string_view name);
  const OracleField& FieldByName(std::string_view name) const;
  const std::vector<OracleField>& Fields() const { return fields_; }

  // Reads the current row again by ROWID and compares it with the values read: "Record has
  // been deleted by another user", "Record has been changed by another user". Locks nothing.
  void Edit();
  // Writes the changed fields back by ROWID and commits the session's transaction (in a preview
  // the commit does nothing) and tells the session's change recorder; a post that changes
  // nothing sends nothing. On failure the session is rolled back to before the post
  // (earlier uncommitted work stays) and "Record is locked by another user", the two messages
  // of Edit or the database's text is raised; the dataset stays in edit mode.
  void Post();
  // Leaves edit mode, dropping the values set.
  void Cancel();

  void ReleaseCursors() override;

  // The statement a Post sends to change `columns` of the row of `table` whose ROWID is bound
  // to :ROWID_ (the new values bound to :C1, :C2, ...).
  static std::string UpdateSql(const std::string& table, const std::vector<std::string>& columns);
  // The table of a select's FROM clause ("tvxcs.firmen"); empty when there is none.
  static std::string TableOfSelect(const std::string& sql);

 private:
  friend class OracleField;
  void RequireEditing() const;
  void LoadCurrentRow();
  bool IsFieldColumn(const std::string& column) const;
  // The fields' columns but the ROWID: what the write-back reads again and compares.
  std::vector<std::string> DataColumns() const;
  // Reads the row by ROWID through `cursor` and compares it with the values read.
  void CompareWithDatabase(DriverCursor& cursor);
  void WriteChangedColumns();
  // What the post that just succeeded changed, for the session's change recorder.
  RowChange PostedChange() const;

  DataSetState state_ = DataSetState::Inactive;
  bool eof_ = true;
  std::vector<OracleField> fields_;
  std::vector<std::string> columnsWithoutField_;
  std::vector<std::string> columnNames_;           // of the cursor, fields or not
  const DriverCursor* fieldsNamesFrom_ = nullptr;  // the cursor columnNames_ were read from
  std::vector<std::size_t> fieldColumns_;          // for each field, its column in the cursor
  std::size_t rowidIndex_ = 0;
  std::vector<std::size_t> firstOfName_;  // for each field, the first one of its name
  mutable std::size_t lastFound_ = 0;     // index of the field FieldByName found last
  bool hasRowid_ = false;
  std::string table_;
  std::unique_ptr<DriverCursor> reread_;
  std::unique_ptr<DriverCursor> rowLock_;
  std::map<std::string, std::unique_ptr<DriverCursor>> updates_;  // by changed-column list
  // What Edit and Post work in, kept between calls so that they reuse its storage.
  struct PostBuffers;
  std::unique_ptr<PostBuffers> buffers_;
};

}  // namespace zarno::db
