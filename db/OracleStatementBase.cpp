#include "db/OracleStatementBase.h"

#include "base/UnicodeCase.h"
#include "db/DatabaseError.h"
#include "db/OracleSession.h"
#include "db/UpperCaseKeyMatcher.h"
#include "db/ValueText.h"

namespace zarno::db {
namespace {

std::string VariableKey(std::string_view name) {
  if (!name.empty() && name.front() == ':') name.remove_prefix(1);
  return base::UpperCase(name);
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
  spareTexts_.emplace_back();
}

void OracleStatementBase::ClearVariables() {
  for (std::size_t i = 0; i < variables_.size(); ++i) {
    Value& value = variables_[i].value;
    // A text's storage is kept for the variable's next text.
    if (auto* text = std::get_if<std::string>(&value)) spareTexts_[i].swap(*text);
    value = std::monostate{};
  }
}

BindVariable& OracleStatementBase::FindVariable(std::string_view name) {
  std::string_view key = name;
  if (!key.empty() && key.front() == ':') key.remove_prefix(1);
  const UpperCaseKeyMatcher matcher(key);
  // Callers mostly set the variables in their declared order: start after the one found last.
  const std::size_t count = variables_.size();
  for (std::size_t step = 0; step < count; ++step) {
    const std::size_t i = (lastFound_ + 1 + step) % count;
    if (matcher.Matches(variables_[i].name)) {
      lastFound_ = i;
      return variables_[i];
    }
  }
  throw EDatabaseError("Variable :" + VariableKey(name) + " not declared");
}

const BindVariable& OracleStatementBase::FindVariable(std::string_view name) const {
  return const_cast<OracleStatementBase*>(this)->FindVariable(name);
}

void OracleStatementBase::Assign(std::string_view name, Value value) {
  BindVariable& variable = FindVariable(name);
  variable.value = ConvertForBind(value, variable.type, variable.name);
}

void OracleStatementBase::SetVariable(std::string_view name, std::string_view text) {
  BindVariable& variable = FindVariable(name);
  if (variable.type != VariableType::String) {
    variable.value = ConvertForBind(std::string(text), variable.type, variable.name);
  } else if (text.empty()) {
    variable.value = std::monostate{};
  } else if (auto* existing = std::get_if<std::string>(&variable.value)) {
    existing->assign(text);
  } else {
    std::string& spare = spareTexts_[static_cast<std::size_t>(&variable - variables_.data())];
    spare.assign(text);
    variable.value.emplace<std::string>(std::move(spare));
  }
}
void OracleStatementBase::SetVariable(std::string_view name, const char* text) {
  SetVariable(name, std::string_view(text));
}
void OracleStatementBase::SetVariable(std::string_view name, const std::string& text) {
  SetVariable(name, std::string_view(text));
}
void OracleStatementBase::SetVariable(std::string_view name, int number) {
  SetVariable(name, std::int64_t{number});
}
void OracleStatementBase::SetVariable(std::string_view name, std::int64_t number) {
  BindVariable& variable = FindVariable(name);
  if (variable.type == VariableType::Integer) {
    variable.value = number;
  } else {
    variable.value = ConvertForBind(number, variable.type, variable.name);
  }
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

}  // namespace zarno::db
