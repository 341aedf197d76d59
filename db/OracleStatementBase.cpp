#include "db/OracleStatementBase.h"

#include "config/tvxstr.h"
#include "db/DatabaseError.h"
#include "db/OracleSession.h"
#include "db/ValueText.h"

namespace tvx::db {
namespace {

std::string VariableKey(std::string_view name) {
  if (!name.empty() && name.front() == ':') name.remove_prefix(1);
  return UpperCase(name);
}

}  // namespace

OracleStatementBase::OracleStatementBase(OracleSession& session, std::string sql)
    : session_(session), sql_(std::move(sql)) {
  session_.Register(this);
}

OracleStatementBase::~OracleStatementBase() {
  session_.Unregister(this);
}

void OracleStatementBase::DeclareVariable(std::string_view name, VariableType type) {
  std::string key = VariableKey(name);
  for (BindVariable& variable : variables_) {
    if (variable.name == key) {
      variable.type = type;
      return;
    }
  }
  variables_.push_back(BindVariable{std::move(key), type, std::monostate{}});
}

void OracleStatementBase::ClearVariables() {
  for (BindVariable& variable : variables_) variable.value = std::monostate{};
}

BindVariable& OracleStatementBase::FindVariable(std::string_view name) {
  const std::string key = VariableKey(name);
  for (BindVariable& variable : variables_) {
    if (variable.name == key) return variable;
  }
  throw EDatabaseError("Variable :" + key + " not declared");
}

const BindVariable& OracleStatementBase::FindVariable(std::string_view name) const {
  return const_cast<OracleStatementBase*>(this)->FindVariable(name);
}

void OracleStatementBase::Assign(std::string_view name, Value value) {
  BindVariable& variable = FindVariable(name);
  variable.value = ConvertForBind(value, variable.type, variable.name);
}

void OracleStatementBase::SetVariable(std::string_view name, std::string_view text) {
  Assign(name, std::string(text));
}
void OracleStatementBase::SetVariable(std::string_view name, const char* text) {
  Assign(name, std::string(text));
}
void OracleStatementBase::SetVariable(std::string_view name, const std::string& text) {
  Assign(name, text);
}
void OracleStatementBase::SetVariable(std::string_view name, int number) {
  Assign(name, std::int64_t{number});
}
void OracleStatementBase::SetVariable(std::string_view name, std::int64_t number) {
  Assign(name, number);
}
void OracleStatementBase::SetVariable(std::string_view name, double number) {
  Assign(name, number);
}
void OracleStatementBase::SetVariableNull(std::string_view name) {
  Assign(name, std::monostate{});
}

const Value& OracleStatementBase::GetVariable(std::string_view name) const {
  return FindVariable(name).value;
}

void OracleStatementBase::ReleaseCursors() {
  cursor_.reset();
}

bool OracleStatementBase::CursorsBelongToCurrentLogon() {
  session_.Connection();  // "Not logged on"
  if (cursorGeneration_ == session_.LogonGeneration()) return true;
  ReleaseCursors();
  cursorGeneration_ = session_.LogonGeneration();
  return false;
}

DriverCursor& OracleStatementBase::BoundCursor() {
  DriverCursor& cursor =
      CachedCursor(cursor_, [this] { return session_.Connection().Prepare(sql_); });
  cursor.Bind(variables_);
  return cursor;
}

}  // namespace tvx::db
