// The statements of the tenant database: one table of every component with its session, kind,
// SQL text and declared variables, and the two sessions that own them.
#pragma once

#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "db/Driver.h"
#include "db/OracleDataSet.h"
#include "db/OracleQuery.h"
#include "db/OracleSession.h"

namespace tvx::db {

// The internal technical account under which the login reads the user table and the selection
// dialog reads the tenant list; its password is the setting InternalLogonPassword.
inline constexpr char kInternalLogonUsername[] = "tvxinternal";

class DriverDirectory;

enum class TenantSessionName { TVXOracleSession, DBSelectOracleSession };
enum class TenantStatementKind { DataSet, EditableDataSet, Statement };

struct TenantVariable {
  std::string_view name;  // with its colon, as declared
  VariableType type;
};

struct TenantStatement {
  std::string_view component;  // "FirmaQuery"
  TenantSessionName session;
  TenantStatementKind kind;
  std::string_view sql;  // lines joined with "\n"
  std::span<const TenantVariable> variables;
};

// All ten components, in the order they are described.
std::span<const TenantStatement> TenantStatements();
// One component by name (exact); throws std::out_of_range for an unknown one.
const TenantStatement& FindTenantStatement(std::string_view component);

// A session of the tenant database with the statements that belong to it, created with their
// texts and declared variables. Nothing is logged on at creation.
class TenantSession {
 public:
  TenantSession(TenantSessionName name, DriverDirectory& drivers);
  ~TenantSession();
  TenantSession(const TenantSession&) = delete;
  TenantSession& operator=(const TenantSession&) = delete;

  TenantSessionName Name() const { return name_; }
  OracleSession& Session() { return session_; }
  // The dataset or statement of a component of this session; throws std::out_of_range for an
  // unknown component, one of the other session, or one of the other kind.
  OracleDataSet& DataSet(std::string_view component);
  OracleQuery& Query(std::string_view component);

 private:
  TenantSessionName name_;
  OracleSession session_;  // declared first: outlives the statements below
  std::map<std::string, std::unique_ptr<OracleDataSet>, std::less<>> dataSets_;
  std::map<std::string, std::unique_ptr<OracleQuery>, std::less<>> queries_;
};

}  // namespace tvx::db
