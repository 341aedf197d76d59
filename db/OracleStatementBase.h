// What datasets and statements share: a fixed SQL text, declared bind variables and the
// driver cursor, prepared once per logon of the session and reused.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/Driver.h"

namespace zarno::db {

class OracleSession;

class OracleStatementBase {
 public:
  // The session must outlive the statement.
  OracleStatementBase(OracleSession& session, std::string sql);
  virtual ~OracleStatementBase();
  OracleStatementBase(const OracleStatementBase&) = delete;
  OracleStatementBase& operator=(const OracleStatementBase&) = delete;

  const std::string& SQL() const { return sql_; }
  OracleSession& Session() const { return session_; }

  // Declares a bind variable (name with or without the colon), initially NULL.
  void DeclareVariable(std::string_view name, VariableType type);
  // Sets every variable to NULL.
  void ClearVariables();
  // Finds the variable without regard to case, with or without the colon; an undeclared name
  // throws EDatabaseError "Variable :NAME not declared". The value is converted to the declared
  // type; an empty text is NULL.
  void SetVariable(std::string_view name, std::string_view text);
  void SetVariable(std::string_view name, const char* text);
  void SetVariable(std::string_view name, const std::string& text);
  void SetVariable(std::string_view name, int number);
  void SetVariable(std::string_view name, std::int64_t number);
  void SetVariable(std::string_view name, double number);
  void SetVariableNull(std::string_view name);
  const Value& GetVariable(std::string_view name) const;
  const std::vector<BindVariable>& Variables() const { return variables_; }

  // Called by the session before its connection ends: drops every driver cursor.
  virtual void ReleaseCursors();

 protected:
  // The cursor of the SQL text on the current logon, prepared on first use after each logon,
  // with the variables bound. Throws "Not logged on".
  DriverCursor& BoundCursor();
  // A cursor of this statement's own on the current logon, prepared by `prepare` once per logon.
  template <typename Prepare>
  DriverCursor& CachedCursor(std::unique_ptr<DriverCursor>& slot, Prepare prepare);
  bool CursorsBelongToCurrentLogon();
  // The cursor of the SQL text as last executed, or none.
  DriverCursor* ExecutedCursor() const { return cursor_.get(); }

 private:
  BindVariable& FindVariable(std::string_view name);
  const BindVariable& FindVariable(std::string_view name) const;
  void Assign(std::string_view name, Value value);

  OracleSession& session_;
  std::string sql_;
  std::vector<BindVariable> variables_;
  std::vector<std::string> spareTexts_;  // by variable: storage for its next text
  mutable std::size_t lastFound_ = 0;    // index of the variable FindVariable found last
  std::unique_ptr<DriverCursor> cursor_;
  std::uint64_t cursorGeneration_ = 0;
};

template <typename Prepare>
DriverCursor& OracleStatementBase::CachedCursor(std::unique_ptr<DriverCursor>& slot,
                                                Prepare prepare) {
  CursorsBelongToCurrentLogon();
  if (!slot) slot = prepare();
  return *slot;
}

}  // namespace zarno::db
