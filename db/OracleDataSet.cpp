#include "db/OracleDataSet.h"

#include <cmath>
#include <regex>

#include "db/ChangeRecorder.h"
#include "db/DatabaseError.h"
#include "db/KeptRowCursor.h"
#include "db/OracleSession.h"
#include "db/UpperCaseKeyMatcher.h"
#include "db/ValueText.h"

namespace zarno::db {
namespace {

constexpr const char* kRecordDeleted = "Record has been deleted by another user";
constexpr const char* kRecordChanged = "Record has been changed by another user";
constexpr const char* kRecordLocked = "Record is locked by another user";
constexpr const char* kPostSavepoint = "ZARNO_POST";
constexpr int kOracleResourceBusy = 54;

bool IsUserDefinedOracleError(int code) {
  return code >= 20000 && code <= 20999;
}

// A user-defined error's own text, without the "ORA-06512: at ..." lines that follow it.
std::string WithoutErrorStack(const std::string& message) {
  std::string text = message.substr(0, message.find("ORA-06512"));
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.pop_back();
  }
  return text;
}

VariableType TypeOf(const Value& value) {
  if (std::holds_alternative<std::int64_t>(value)) return VariableType::Integer;
  if (std::holds_alternative<double>(value)) return VariableType::Float;
  return VariableType::String;
}

// The variable of the i-th changed column in an update ("C1", "C2", ...).
std::string UpdateVariable(std::size_t i) {
  return "C" + std::to_string(i + 1);
}

// The value of column `index` of the cursor's current row in `out`: handed over by a cursor
// that keeps its rows (`keptRows`, its AsKeptRowCursor()), else copied.
void TakeColumn(const DriverCursor& cursor, KeptRowCursor* keptRows, std::size_t index,
                Value& out) {
  if (keptRows != nullptr) {
    keptRows->MoveColumn(index, out);
  } else {
    out = cursor.Column(index);
  }
}

bool HasColumnNames(DriverCursor& cursor, const std::vector<std::string>& names) {
  if (const KeptRowCursor* keptRows = cursor.AsKeptRowCursor()) {
    return keptRows->HasColumnNames(names);
  }
  return cursor.ColumnNames() == names;
}

// Whether the fields, made from the names of `namesFrom`, still match the names of `cursor`: a
// cursor whose names never change is not asked again.
bool FieldsMatch(DriverCursor& cursor, const DriverCursor* namesFrom,
                 const std::vector<std::string>& names) {
  if (&cursor == namesFrom) {
    if (const KeptRowCursor* keptRows = cursor.AsKeptRowCursor();
        keptRows != nullptr && keptRows->ColumnNamesFixed())
      return true;
  }
  return HasColumnNames(cursor, names);
}

void RollBackQuietly(DriverConnection& connection, const char* savepoint) {
  try {
    connection.RollbackToSavepoint(savepoint);
  } catch (...) {  // the post's own error is the one to report
  }
}

}  // namespace

std::string OracleDataSet::TableOfSelect(const std::string& sql) {
  static const std::regex fromClause(R"(\bfrom\s+([A-Za-z0-9_$#."]+))", std::regex::icase);
  std::smatch match;
  if (!std::regex_search(sql, match, fromClause)) return {};
  return match[1].str();
}

std::string OracleDataSet::UpdateSql(const std::string& table,
                                     const std::vector<std::string>& columns) {
  std::string sql = "update " + table + " set ";
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) sql += ", ";
    sql += columns[i] + " = :" + UpdateVariable(i);
  }
  sql += std::string(" where ROWID = :") + kRowidBindName;
  return sql;
}

// OracleField ---------------------------------------------------------------------------------

bool OracleField::IsNull() const {
  return SameValue(Value(), std::monostate{});
}

std::string OracleField::AsString() const {
  return ValueText(Value());
}

std::int64_t OracleField::AsInteger() const {
  const db::Value& value = Value();
  if (const auto* integer = std::get_if<std::int64_t>(&value)) return *integer;
  if (const auto* number = std::get_if<double>(&value)) {
    return static_cast<std::int64_t>(std::llround(*number));
  }
  if (const auto* text = std::get_if<std::string>(&value)) return ParseInteger(*text).value_or(0);
  return 0;
}

void OracleField::SetAsString(std::string_view text) {
  owner_->RequireEditing();
  if (text.empty()) {
    current_ = std::monostate{};
  } else {
    AssignText(current_, text);
  }
  set_ = true;
}

void OracleField::SetAsInteger(std::int64_t number) {
  owner_->RequireEditing();
  current_ = number;
  set_ = true;
}

void OracleField::Clear() {
  owner_->RequireEditing();
  current_ = std::monostate{};
  set_ = true;
}

// OracleDataSet -------------------------------------------------------------------------------

struct OracleDataSet::PostBuffers {
  std::vector<std::size_t> changed;  // fields a post writes
  std::string updateKey;
  std::vector<BindVariable> updateBinds;
  std::vector<BindVariable> rowidBind;
  db::Value compared;  // a column read again by ROWID
};

OracleDataSet::OracleDataSet(OracleSession& session, std::string sql,
                             std::vector<std::string> columnsWithoutField)
    : OracleStatementBase(session, std::move(sql)),
      columnsWithoutField_(std::move(columnsWithoutField)),
      table_(TableOfSelect(SQL())),
      buffers_(std::make_unique<PostBuffers>()) {}

bool OracleDataSet::IsFieldColumn(const std::string& column) const {
  const UpperCaseKeyMatcher key(column);
  for (const std::string& without : columnsWithoutField_) {
    if (key.Matches(without)) return false;
  }
  return true;
}

OracleDataSet::~OracleDataSet() = default;

void OracleDataSet::Open() {
  auto lock = Session().SerialiseCall();
  OracleSession::BusyScope busy(Session());
  Close();
  DriverCursor& cursor = BoundCursor();
  cursor.Execute();
  if (fields_.empty() || !FieldsMatch(cursor, fieldsNamesFrom_, columnNames_)) {
    fieldsNamesFrom_ = &cursor;
    columnNames_ = cursor.ColumnNames();
    fields_.clear();
    fieldColumns_.clear();
    for (std::size_t column = 0; column < columnNames_.size(); ++column) {
      if (!IsFieldColumn(columnNames_[column])) continue;
      fields_.emplace_back(*this, columnNames_[column]);
      fieldColumns_.push_back(column);
    }
    firstOfName_.clear();
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      std::size_t first = 0;
      while (fields_[first].Name() != fields_[i].Name()) ++first;
      firstOfName_.push_back(first);
    }
    hasRowid_ = false;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      if (fields_[i].Name() == "ROWID") {
        hasRowid_ = true;
        rowidIndex_ = i;
      }
    }
  }
  state_ = DataSetState::Browse;
  eof_ = !cursor.Fetch();
  LoadCurrentRow();
}

void OracleDataSet::Close() {
  if (DriverCursor* cursor = ExecutedCursor(); cursor != nullptr && Active()) cursor->Close();
  state_ = DataSetState::Inactive;
  eof_ = true;
}

void OracleDataSet::Next() {
  auto lock = Session().SerialiseCall();
  if (!Active()) throw EDatabaseError("Cannot perform this operation on a closed dataset");
  if (state_ == DataSetState::Edit) Post();
  if (eof_) return;
  eof_ = !ExecutedCursor()->Fetch();
  LoadCurrentRow();
}

void OracleDataSet::LoadCurrentRow() {
  DriverCursor* cursor = ExecutedCursor();
  KeptRowCursor* keptRows = eof_ ? nullptr : cursor->AsKeptRowCursor();
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    OracleField& field = fields_[i];
    if (eof_) {
      field.read_ = std::monostate{};
    } else {
      TakeColumn(*cursor, keptRows, fieldColumns_[i], field.read_);
    }
    field.set_ = false;
  }
}

OracleField& OracleDataSet::FieldByName(std::string_view name) {
  const UpperCaseKeyMatcher key(name);
  // Callers mostly name fields in select-list order: start after the one found last. A name
  // the select list repeats always means its first column.
  const std::size_t count = fields_.size();
  for (std::size_t step = 0; step < count; ++step) {
    std::size_t i = (lastFound_ + 1 + step) % count;
    if (key.Matches(fields_[i].Name())) {
      i = firstOfName_[i];
      lastFound_ = i;
      return fields_[i];
    }
  }
  // A column the driver cannot represent is no field; reading or writing it is an error that
  // names it.
  if (const DriverCursor* cursor = ExecutedCursor()) {
    for (const OmittedColumn& column : cursor->OmittedColumns()) {
      if (key.Matches(column.name)) {
        throw EDatabaseError("Field '" + column.name + "' has the Oracle type " + column.type +
                             ", which cannot be read or written");
      }
    }
  }
  throw EDatabaseError("Field '" + std::string(name) + "' not found");
}

const OracleField& OracleDataSet::FieldByName(std::string_view name) const {
  return const_cast<OracleDataSet*>(this)->FieldByName(name);
}

void OracleDataSet::RequireEditing() const {
  if (state_ != DataSetState::Edit) throw EDatabaseError("Dataset not in edit or insert mode");
}

std::vector<std::string> OracleDataSet::DataColumns() const {
  std::vector<std::string> columns;
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    if (!hasRowid_ || i != rowidIndex_) columns.push_back(fields_[i].Name());
  }
  return columns;
}

void OracleDataSet::CompareWithDatabase(DriverCursor& cursor) {
  std::vector<BindVariable>& rowidBind = buffers_->rowidBind;
  rowidBind.resize(1);
  rowidBind[0].name = kRowidBindName;
  rowidBind[0].type = VariableType::String;
  rowidBind[0].value = fields_[rowidIndex_].read_;
  cursor.Bind(rowidBind);
  cursor.Execute();
  if (!cursor.Fetch()) {
    cursor.Close();
    throw EDatabaseError(kRecordDeleted);
  }
  KeptRowCursor* keptRows = cursor.AsKeptRowCursor();
  db::Value& compared = buffers_->compared;
  bool same = true;
  std::size_t column = 0;
  for (std::size_t i = 0; i < fields_.size() && same; ++i) {
    if (i == rowidIndex_) continue;
    TakeColumn(cursor, keptRows, column++, compared);
    same = SameValue(compared, fields_[i].read_);
  }
  cursor.Close();
  if (!same) throw EDatabaseError(kRecordChanged);
}

void OracleDataSet::Edit() {
  auto lock = Session().SerialiseCall();
  if (!Active()) throw EDatabaseError("Cannot perform this operation on a closed dataset");
  if (state_ == DataSetState::Edit) return;
  if (!hasRowid_ || table_.empty()) throw EDatabaseError("Cannot modify a read-only dataset");
  if (eof_) throw EDatabaseError("Cannot edit: the dataset has no current record");
  OracleSession::BusyScope busy(Session());
  DriverCursor& cursor = CachedCursor(reread_, [&] {
    std::string sql = "select ";
    const std::vector<std::string> columns = DataColumns();
    for (std::size_t i = 0; i < columns.size(); ++i) {
      if (i > 0) sql += ',';
      sql += columns[i];
    }
    sql += " from " + table_ + " where ROWID = :" + kRowidBindName;
    return Session().Connection().Prepare(sql);
  });
  CompareWithDatabase(cursor);
  state_ = DataSetState::Edit;
}

void OracleDataSet::WriteChangedColumns() {
  const std::vector<std::size_t>& changed = buffers_->changed;
  std::string& updateKey = buffers_->updateKey;
  updateKey.clear();
  for (std::size_t index : changed) {
    updateKey += fields_[index].Name();
    updateKey += ',';
  }
  DriverCursor& cursor = CachedCursor(updates_[updateKey], [&] {
    std::vector<std::string> columns;
    for (std::size_t index : changed) columns.push_back(fields_[index].Name());
    return Session().Connection().Prepare(UpdateSql(table_, columns));
  });
  std::vector<BindVariable>& updateBinds = buffers_->updateBinds;
  updateBinds.resize(changed.size() + 1);
  for (std::size_t i = 0; i < changed.size(); ++i) {
    const Value& value = fields_[changed[i]].Value();
    updateBinds[i].name = UpdateVariable(i);
    updateBinds[i].type = TypeOf(value);
    updateBinds[i].value = value;
  }
  BindVariable& rowid = updateBinds[changed.size()];
  rowid.name = kRowidBindName;
  rowid.type = VariableType::String;
  rowid.value = fields_[rowidIndex_].read_;
  cursor.Bind(updateBinds);
  cursor.Execute();
  if (cursor.RowsAffected() == 0) throw EDatabaseError(kRecordDeleted);
}

void OracleDataSet::Post() {
  auto lock = Session().SerialiseCall();
  if (state_ != DataSetState::Edit) return;
  std::vector<std::size_t>& changed = buffers_->changed;
  changed.clear();
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    const OracleField& field = fields_[i];
    if (i != rowidIndex_ && field.set_ && !SameValue(field.read_, field.current_)) {
      changed.push_back(i);
    }
  }
  if (changed.empty()) {
    state_ = DataSetState::Browse;
    return;
  }
  OracleSession::BusyScope busy(Session());
  DriverConnection& connection = Session().Connection();
  connection.Savepoint(kPostSavepoint);
  try {
    DriverCursor& rowLock =
        CachedCursor(rowLock_, [&] { return connection.PrepareRowLock(table_, DataColumns()); });
    try {
      CompareWithDatabase(rowLock);
    } catch (const EOracleError& error) {
      if (error.ErrorCode() == kOracleResourceBusy) throw EDatabaseError(kRecordLocked);
      throw;
    }
    WriteChangedColumns();
    connection.Commit();
  } catch (const EOracleError& error) {
    RollBackQuietly(connection, kPostSavepoint);
    Session().CheckTransactionAfter(error);
    if (IsUserDefinedOracleError(error.ErrorCode())) {
      throw EOracleError(error.ErrorCode(), WithoutErrorStack(error.what()));
    }
    throw;
  } catch (...) {
    RollBackQuietly(connection, kPostSavepoint);
    throw;
  }
  if (ChangeRecorder* recorder = Session().Recorder()) {
    recorder->RowChanged(PostedChange());
    // Written by the commit above, with what was pending (a preview's commit makes nothing
    // permanent).
    if (Session().GetCommitMode() == CommitMode::Normal) {
      recorder->TransactionEnded(TransactionOutcome::Committed, {});
    }
  }
  for (OracleField& field : fields_) {
    if (!field.set_) continue;
    field.read_.swap(field.current_);  // the old value's storage serves the next set
    field.set_ = false;
  }
  state_ = DataSetState::Browse;
}

RowChange OracleDataSet::PostedChange() const {
  RowChange change;
  change.table = table_;
  change.kind = RowChangeKind::Update;
  // The row was selected by these variables: its key columns, with the row's own values.
  for (const BindVariable& variable : Variables()) {
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      if (i != rowidIndex_ && fields_[i].Name() == variable.name) {
        change.keys.push_back({variable.name, fields_[i].read_});
        break;
      }
    }
  }
  for (std::size_t index : buffers_->changed) {
    change.columns.push_back(
        {fields_[index].Name(), fields_[index].read_, fields_[index].current_});
  }
  return change;
}

void OracleDataSet::Cancel() {
  if (state_ != DataSetState::Edit) return;
  for (OracleField& field : fields_) field.set_ = false;
  state_ = DataSetState::Browse;
}

void OracleDataSet::ReleaseCursors() {
  state_ = DataSetState::Inactive;
  eof_ = true;
  fieldsNamesFrom_ = nullptr;  // a cursor prepared later may take its place in memory
  reread_.reset();
  rowLock_.reset();
  updates_.clear();
  OracleStatementBase::ReleaseCursors();
}

}  // namespace zarno::db
