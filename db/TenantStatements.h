// The statements of the tenant database: one table of every component with its session, kind,
// SQL text and declared variables, and the two sessions that own them.
#pragma once

#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/Driver.h"
#include "db/OracleDataSet.h"
#include "db/OracleQuery.h"
#include "db/OracleSession.h"

namespace zarno::db {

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

// The ten components by name, in the order of the table (TenantStatements).
inline constexpr std::string_view kTenantStatementNames[] = {
    "MandantQuery",
    "SelectUserQuery",
    "CheckUnternehmenQuery",
    "InsertUnternehmenQuery",
    "EMailUnternehmenQuery",
    "InsertEMailUnterehmenQuery",
    "FirmaQuery",
    "InsertFirmaQuery",
    "OptionenUpdateQuery",
    "InsertOptionQuery",
};

// Not constexpr on purpose: StatementName calls it for a name that is no component, which stops
// the compilation there with this function's name in the error.
inline void NoTenantStatementOfThisName() {}

// The name of one statement component. Made only from a name of kTenantStatementNames, checked
// while compiling, so a misspelt name does not compile.
class StatementName {
 public:
  consteval StatementName(const char* component) : component_(component) {
    bool listed = false;
    for (std::string_view name : kTenantStatementNames) listed = listed || name == component_;
    if (!listed) NoTenantStatementOfThisName();
  }
  constexpr std::string_view Component() const { return component_; }
  constexpr operator std::string_view() const { return component_; }
  friend constexpr bool operator==(const StatementName&, const StatementName&) = default;

 private:
  std::string_view component_;
};

inline constexpr StatementName kTenantQuery = "MandantQuery";
inline constexpr StatementName kSelectUserQuery = "SelectUserQuery";
inline constexpr StatementName kCheckUnternehmenQuery = "CheckUnternehmenQuery";
inline constexpr StatementName kInsertUnternehmenQuery = "InsertUnternehmenQuery";
inline constexpr StatementName kEMailUnternehmenQuery = "EMailUnternehmenQuery";
inline constexpr StatementName kInsertEMailUnterehmenQuery = "InsertEMailUnterehmenQuery";
inline constexpr StatementName kFirmaQuery = "FirmaQuery";
inline constexpr StatementName kInsertFirmaQuery = "InsertFirmaQuery";
inline constexpr StatementName kOptionenUpdateQuery = "OptionenUpdateQuery";
inline constexpr StatementName kInsertOptionQuery = "InsertOptionQuery";

struct TenantStatement {
  StatementName component;  // kFirmaQuery
  TenantSessionName session;
  TenantStatementKind kind;
  std::string_view sql;  // lines joined with "\n"
  std::span<const TenantVariable> variables;
  // Columns the select returns that are no fields of the dataset.
  std::span<const std::string_view> columnsWithoutField = {};
};

// All ten components, in the order they are described.
std::span<const TenantStatement> TenantStatements();
// One component by name (exact); throws std::out_of_range for an unknown one.
const TenantStatement& FindTenantStatement(std::string_view component);
// The key columns of a tenant table ("tvxcs.firmen" or "FIRMEN", without regard to case): the
// variables of the query that looks its rows up, upper case; empty for a table none looks up.
std::vector<std::string> TenantKeyColumns(std::string_view table);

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
  // The dataset or statement of a component of this session; throws std::out_of_range for one
  // of the other session or of the other kind.
  OracleDataSet& DataSet(StatementName component);
  OracleQuery& Query(StatementName component);

 private:
  TenantSessionName name_;
  OracleSession session_;  // declared first: outlives the statements below
  std::map<std::string, std::unique_ptr<OracleDataSet>, std::less<>> dataSets_;
  std::map<std::string, std::unique_ptr<OracleQuery>, std::less<>> queries_;
};

}  // namespace zarno::db
