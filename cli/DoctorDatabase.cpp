/*
 * Checks a tenant database in stages, from the first logon to the option rows, and turns each
 * finding into a line of the report. CheckDatabase builds one DatabaseChecks and calls Run, which
 * ends early only when a logon fails, as the later stages need a connection. Two sessions carry
 * the work: internal_ under tvxinternal, and run_, which exists only when a user is given and then
 * stands for the run's account. Server leaves the character set that the column check computes
 * with, and the statement and column checks share the table descriptions cached in actual_.
 */
#include "cli/DoctorDatabase.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string_view>
#include <vector>

#include "base/Trim.h"
#include "base/UnicodeCase.h"
#include "base/tvxstr.h"
#include "cli/DoctorReport.h"
#include "cli/ToolEnvironment.h"
#include "db/DatabaseError.h"
#include "db/Driver.h"
#include "db/OracleDataSet.h"
#include "db/OracleSession.h"
#include "db/TenantStatements.h"
#include "db/drivers/sqlite/ReferenceSchema.h"
#include "onboarding/DatabaseLogin.h"
#include "onboarding/OnboardingRun.h"

namespace zarno::cli {
namespace {

using db::ColumnFacts;

// Oracle answers ORA-00942 both for a table that does not exist and for one the account may not
// see, so Parse treats 942 like the missing privilege 1031 and advises on both causes. 904 means
// the table was found but a column was not.
constexpr int kTableMissing = 942;
constexpr int kColumnMissing = 904;
constexpr int kNoPrivilege = 1031;

// Names are folded to upper case, as Oracle's dictionary holds unquoted names, so they compare
// directly with dictionary rows and insert column lists. Text() folds back for the report: owner
// TVXCS and table MANDANTEN give "tvxcs.mandanten".
struct TableName {
  std::string owner;  // upper case; empty when the statement names none
  std::string table;  // upper case
  std::string Text() const { return base::LowerCase(owner.empty() ? table : owner + "." + table); }
};

// The table a statement reads or writes: the one after its FROM or INTO.
TableName TableOfStatement(std::string_view sql) {
  // Compiled once, on the first call. The second group is optional, so the meaning of the first
  // depends on it: in "into tvxcs.benutzer" group 1 is the owner, in "into benutzer" it is the
  // table. The first FROM or INTO in the text decides.
  static const std::regex name(R"(\b(?:from|into)\s+([A-Za-z0-9_$#]+)(?:\.([A-Za-z0-9_$#]+))?)",
                               std::regex::icase);
  // The search runs over a string_view, whose iterators std::smatch does not accept. The match
  // points into `sql`; str() copies the names out before they are returned.
  std::match_results<std::string_view::const_iterator> match;
  if (!std::regex_search(sql.begin(), sql.end(), match, name)) return {};
  if (match[2].matched) return {base::UpperCase(match[1].str()), base::UpperCase(match[2].str())};
  return {{}, base::UpperCase(match[1].str())};
}

// The column list of an insert ("insert into t (A,b) values ..." -> A, B).
std::vector<std::string> InsertColumns(std::string_view sql) {
  std::vector<std::string> columns;
  const std::size_t open = sql.find('(');
  const std::size_t close = sql.find(')', open);
  // Without "(" the second search starts at npos and finds nothing either, so both cases end here
  // with an empty list.
  if (open == std::string_view::npos || close == std::string_view::npos) return columns;
  std::string_view list = sql.substr(open + 1, close - open - 1);
  // For "A,b" the first pass finds the comma at 1, keeps A and drops two characters. The second
  // finds no comma, takes the whole rest "b" as B and leaves the loop. Blank entries are skipped.
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    const std::string column = base::UpperCase(base::Trim(std::string(list.substr(0, comma))));
    if (!column.empty()) columns.push_back(column);
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return columns;
}

bool IsUnicodeCharacterSet(const std::string& charset) {
  return charset == "AL32UTF8" || charset == "UTF8" || charset == "UTF-8";
}

// What becomes of the texts the run writes in a character set that is not Unicode.
std::string ConversionNote(const std::string& charset) {
  // Windows-1252 and ISO 8859-15 have a code for the euro sign, ISO 8859-1 has umlauts but no euro
  // sign, and US7ASCII has neither; the answers follow these steps.
  if (charset == "WE8MSWIN1252" || charset == "WE8ISO8859P15")
    return "umlauts and \"€\" survive, a character outside " + charset + " does not";
  if (charset == "WE8ISO8859P1") return "umlauts survive, a \"€\" does not";
  if (charset == "US7ASCII") return "neither umlauts nor a \"€\" survive";
  return "a character " + charset + " lacks is stored as a replacement character";
}

// How many bytes one character may take in `charset`.
int MaxBytesPerCharacter(const std::string& charset) {
  // Oracle's UTF8 stores at most three bytes for one code unit, while AL32UTF8 is full UTF-8 with
  // up to four. Any other name gives 1, also the empty one left when Server fails, and then the
  // byte arithmetic in CompareColumn leaves the length as it is.
  if (charset == "AL32UTF8") return 4;
  if (charset == "UTF8") return 3;
  return 1;
}

bool IsTextType(const std::string& type) {
  return type == "VARCHAR2" || type == "NVARCHAR2" || type == "VARCHAR" || type == "CHAR" ||
         type == "NCHAR";
}

// Length and unit are added for text types only, as in "VARCHAR2(40 CHAR)"; a NUMBER is shown
// without its precision.
std::string TypeText(const ColumnFacts& column) {
  if (!IsTextType(column.type)) return column.type;
  return column.type + "(" + std::to_string(column.length) +
         (column.characterSemantics ? " CHAR)" : " BYTE)");
}

// The pointer refers into `columns` and lasts only as long as that vector stays unchanged. Names
// are compared exactly, so `name` has to be in the dictionary's case; null means not found.
const ColumnFacts* FindColumn(const std::vector<ColumnFacts>& columns, const std::string& name) {
  for (const ColumnFacts& column : columns) {
    if (column.name == name) return &column;
  }
  return nullptr;
}

// What fills `column` of `table`: the entry's field, or the run's own value.
std::string FilledBy(const std::string& table, const std::string& column) {
  for (const onboarding::EntryColumn& entry : onboarding::EntryColumns()) {
    if (entry.table == table && entry.column == column)
      return "the response field " + std::string(entry.responseField);
  }
  return "a value of the run's own";
}

// The statements the run writes with, and the tables they write.
std::vector<const db::TenantStatement*> InsertStatements() {
  // The pointers are used after this function returns, so TenantStatements() has to hand out a
  // list that outlives the call. Each entry of kind Statement is taken for an insert: a new entry
  // of that kind would have its first parentheses read as a column list.
  std::vector<const db::TenantStatement*> inserts;
  for (const db::TenantStatement& statement : db::TenantStatements()) {
    if (statement.kind == db::TenantStatementKind::Statement) inserts.push_back(&statement);
  }
  return inserts;
}

// Made for one Run. It keeps references to the report, the tool and the values, so these must
// outlive it, and it owns both database sessions.
class DatabaseChecks {
 public:
  DatabaseChecks(DoctorReport& report, ToolEnvironment& tool, const DatabaseCheckValues& values)
      : report_(report), tool_(tool), values_(values), internal_(tool.Drivers()) {}

  void Run() {
    // The order matters. Server sets charset_ before Columns uses it, and the run's logon comes
    // before Statements because ActualColumns caches what the account in use at the first read
    // could see. Reading a table before run_ is set would keep tvxinternal's view of it for the
    // later checks.
    const config::Settings settings = tool_.CurrentSettings();
    internalPassword_ = settings.InternalLogonPassword;
    if (!LogOnInternal()) return;
    Server();
    Tenant();
    // After a failed logon run_ is set but not connected, and RunAccount would still choose it, so
    // the checks end here.
    if (values_.user && !LoginAsTheRun()) return;
    Statements();
    Columns();
    Triggers();
    Options();
  }

 private:
  bool LogOnInternal() {
    // Nothing these checks do is kept, should anything write.
    internal_.SetCommitMode(db::CommitMode::Preview);
    internal_.LogonUsername = db::kInternalLogonUsername;
    internal_.LogonPassword = internalPassword_;
    internal_.LogonDatabase = values_.database;
    try {
      internal_.LogOn();
    } catch (const db::EDatabaseError& error) {
      // An empty password points to the missing setting, so the advice names that alone; otherwise
      // the alias may be as wrong as the password.
      report_.Failure("logon as tvxinternal", error.what(),
                      internalPassword_.empty()
                          ? "set InternalLogonPassword= in the settings file"
                          : "check the alias and InternalLogonPassword= in the settings file");
      return false;
    }
    report_.Ok("logon as tvxinternal", "logged on to " + values_.database);
    return true;
  }

  // A failure here does not end the checks. It leaves charset_ empty, and the column check then
  // compares lengths without allowing for multi-byte characters.
  void Server() {
    db::ServerFacts facts;
    try {
      facts = internal_.Connection().Server();
    } catch (const db::EDatabaseError& error) {
      report_.Failure("server", error.what());
      return;
    }
    report_.Ok("server", "version " + facts.version);
    charset_ = facts.characterSet;
    if (IsUnicodeCharacterSet(facts.characterSet)) {
      report_.Ok("character set", facts.characterSet);
    } else {
      // One response field can fill several columns. The set only tells repeats apart; the order
      // of the names in the warning is that of EntryColumns().
      std::set<std::string_view> fields;
      std::string named;
      for (const onboarding::EntryColumn& entry : onboarding::EntryColumns()) {
        if (!fields.insert(entry.responseField).second) continue;
        if (!named.empty()) named += ", ";
        named += entry.responseField;
      }
      report_.Warning("character set",
                      facts.characterSet +
                          " is neither AL32UTF8 nor UTF8: the texts of the response fields " +
                          named + " are converted to it; " + ConversionNote(facts.characterSet),
                      "a database in AL32UTF8; until then, check such texts after the run");
    }
    if (!facts.nationalCharacterSet.empty())
      report_.Ok("national character set", facts.nationalCharacterSet);
  }

  // The tenant list as the login reads it, under tvxinternal.
  void Tenant() {
    try {
      db::OracleDataSet tenants(internal_,
                                std::string(db::FindTenantStatement(db::kTenantQuery).sql));
      tenants.Open();
      int count = 0;
      std::string name;
      bool found = false;
      // The 0 is a placeholder for a call without --mandant; the loop tests values_.mandant before
      // it compares, so a tenant 0 is not taken for a match.
      const std::int32_t mandant = values_.mandant ? base::value(*values_.mandant) : 0;
      // Reading goes on to the end even after a match, so `count` covers the whole list, and if a
      // number occurred twice the last name would be shown.
      for (; !tenants.Eof(); tenants.Next()) {
        ++count;
        if (values_.mandant && tenants.FieldByName("MANDANT").AsInteger() == mandant) {
          found = true;
          name = tenants.FieldByName("BEZEICHNUNG").AsString();
        }
      }
      tenants.Close();
      if (!values_.mandant) {
        report_.Ok("tenants", std::to_string(count) + " in tvxcs.mandanten");
      } else if (found) {
        // Tenant numbers are shown with at least four digits: 12 becomes "0012".
        report_.Ok("tenant", base::LeftPadCh(std::to_string(mandant), '0', 4) + " \"" + name +
                                 "\" in tvxcs.mandanten");
      } else {
        report_.Failure("tenant",
                        base::LeftPadCh(std::to_string(mandant), '0', 4) +
                            " is not in tvxcs.mandanten: the run would refuse it",
                        "check --mandant");
      }
    } catch (const db::EDatabaseError& error) {
      report_.Failure("tenants", std::string("MandantQuery: ") + error.what());
    }
  }

  // The login's two logons and its user lookup, leaving the run's session connected.
  bool LoginAsTheRun() {
    // Kept as a member so that the session outlives this method: the later checks parse and read
    // through it. Preview mode is set before the login makes its first contact with the database.
    run_ = std::make_unique<db::TenantSession>(db::TenantSessionName::TVXOracleSession,
                                               tool_.Drivers());
    run_->Session().SetCommitMode(db::CommitMode::Preview);
    onboarding::DatabasePageValues page;
    page.Datenbank = values_.database;
    // Relies on the rule that tenant and user come together: Run tests only the user before it
    // calls this method.
    page.Mandant = *values_.mandant;
    page.BenutzerID = *values_.user;
    page.Passwort = values_.password;
    onboarding::LoginFacts facts;
    const bool loggedOn = onboarding::DoDBLogin(*run_, page, internalPassword_, facts);
    const std::string typed = base::UpperCase(base::Trim(*values_.user));
    // An account is known once the login has settled whom to log on as, even if that logon then
    // failed. So the mapping is reported before the outcome, and below an empty account means the
    // trouble came earlier, at the alias or tvxinternal, not at the user's password.
    if (!facts.account.empty()) {
      if (facts.mapped) {
        report_.Ok("user mapping", "user ID " + typed + " is mapped to the account " +
                                       facts.account + " by tvxcs.benutzer");
      } else if (typed == onboarding::kSchemaAccount) {
        report_.Ok("user mapping", "user ID " + typed + " is the schema's account: not looked up");
      } else {
        report_.Ok("user mapping", "user ID " + typed +
                                       " is not mapped by tvxcs.benutzer: the run logs on as " +
                                       typed + " with the password given");
      }
    }
    if (!loggedOn) {
      report_.Failure("logon as the run", facts.databaseError,
                      facts.account.empty() ? "check the alias and InternalLogonPassword="
                                            : "check the user ID and the password");
      return false;
    }
    // Set only on success; until then RunAccountName would give an empty name for a run_ that
    // exists.
    account_ = facts.account;
    report_.Ok("logon as the run", "logged on as " + account_);
    return true;
  }

  // RunAccount and RunAccountName choose by the same test of run_, so the account named in the
  // report is the one whose connection was used. Keep the two in step.
  db::DriverConnection& RunAccount() {
    return run_ ? run_->Session().Connection() : internal_.Connection();
  }
  std::string RunAccountName() const { return run_ ? account_ : db::kInternalLogonUsername; }

  // Parses one statement; `login` statements run under tvxinternal in any case.
  void Parse(const std::string& check, const std::string& table, bool login,
             const std::function<void(db::DriverConnection&)>& parse) {
    // The connection and the name shown for it are chosen together. What to parse comes in as a
    // callback, so whole statements, row locks and updates share one way of sorting errors.
    db::DriverConnection& connection = login ? internal_.Connection() : RunAccount();
    const std::string account = login ? db::kInternalLogonUsername : RunAccountName();
    try {
      parse(connection);
      report_.Ok(check, "parsed under " + account);
    } catch (const db::EOracleError& error) {
      const bool privilege =
          error.ErrorCode() == kTableMissing || error.ErrorCode() == kNoPrivilege;
      // What tvxinternal may not see says nothing about the run's account, so without run_ this is
      // no failure, only a point left open. A login statement does run under tvxinternal, so for
      // it the same error falls through to the failure below.
      if (privilege && !login && !run_) {
        report_.Ok(check, std::string(error.what()) +
                              " under tvxinternal; the privileges of the run's account not "
                              "checked (give --mandant and --user)");
      } else if (privilege) {
        report_.Failure(check, std::string(error.what()) + " under " + account,
                        "create " + table + " or grant " + account + " the privilege on it");
      } else if (error.ErrorCode() == kColumnMissing) {
        report_.Failure(check, error.what(),
                        "add the column to " + table + " as the embedded schema has it");
      } else {
        report_.Failure(check, error.what());
      }
    } catch (const db::EDatabaseError& error) {
      report_.Failure(check, error.what());
    }
  }

  void Statements() {
    if (!run_) {
      report_.Ok("privileges of the run's account",
                 "not checked: the statements are parsed under tvxinternal (give --mandant and "
                 "--user to parse them under the run's account)");
    }
    for (const db::TenantStatement& statement : db::TenantStatements()) {
      const std::string sql(statement.sql);
      const TableName table = TableOfStatement(sql);
      // A statement belongs to the login by its session or, for kSelectUserQuery, by its
      // component. Such a statement is parsed with tvxinternal's privileges even when run_ exists.
      const bool login = statement.session == db::TenantSessionName::DBSelectOracleSession ||
                         statement.component == db::kSelectUserQuery;
      const std::string name(statement.component.Component());
      Parse("statement " + name, table.Text(), login,
            [&](db::DriverConnection& connection) { connection.Parse(sql); });
      // Only an editable dataset writes changes back, so the other kinds are finished once their
      // own text has been parsed.
      if (statement.kind != db::TenantStatementKind::EditableDataSet) continue;
      // What a Post sends: the lock of the row by ROWID, then the update of the columns the run
      // writes but the keys.
      const std::string qualified = db::OracleDataSet::TableOfSelect(sql);
      // Lock and update cover different columns. With fields A, B and C, key A and an insert that
      // writes A and B, the lock names A, B and C while the update sets only B.
      const std::vector<std::string> locked = LockedColumns(table, statement);
      Parse("row lock of " + name, table.Text(), false,
            [&](db::DriverConnection& connection) { connection.ParseRowLock(qualified, locked); });
      // The update text is built inside the callback, so a database error raised while building it
      // is reported by Parse too. `login` is false for both write-back steps, so they are tried
      // under the run's account where there is one.
      Parse("update of " + name, table.Text(), false, [&](db::DriverConnection& connection) {
        connection.Parse(db::OracleDataSet::UpdateSql(qualified, UpdatedColumns(table)));
      });
    }
  }

  // The table's columns as the run's account sees them (read once), else none.
  const std::vector<ColumnFacts>& ActualColumns(const TableName& table) {
    // The key is the table name without its owner, so the names have to be unique across the
    // owners the statements use.
    auto found = actual_.find(table.table);
    if (found != actual_.end()) return found->second;
    std::vector<ColumnFacts> columns;
    try {
      // A name without an owner is looked up in TVXCS, here and in Triggers.
      columns = RunAccount().Columns(table.owner.empty() ? "TVXCS" : table.owner, table.table);
    } catch (const db::EDatabaseError&) {  // reported by the column check
    }
    // An empty result is cached too, so a table that could not be read is not asked for again.
    // Entries of a std::map stay in place when others are added, so callers may hold the returned
    // reference while further tables are read.
    return actual_[table.table] = std::move(columns);
  }

  // The columns the write-back reads again and locks: the dataset's fields but the ROWID.
  std::vector<std::string> LockedColumns(const TableName& table,
                                         const db::TenantStatement& statement) {
    // A copy, since the embedded schema's columns may take its place. That fallback gives the row
    // lock a column list even when the account sees no such table, and the server's answer to the
    // parse then tells why.
    std::vector<ColumnFacts> columns = ActualColumns(table);
    if (columns.empty()) columns = db::sqlite::ReferenceTenantColumns(table.table);
    std::vector<std::string> names;
    for (const ColumnFacts& column : columns) {
      const bool noField =
          std::find(statement.columnsWithoutField.begin(), statement.columnsWithoutField.end(),
                    column.name) != statement.columnsWithoutField.end();
      if (!noField) names.push_back(column.name);
    }
    return names;
  }

  std::vector<std::string> UpdatedColumns(const TableName& table) {
    // The columns to update come from the inserts on the same table, so the two cannot drift
    // apart. Keys are left out because they identify the row; a table that no insert writes gives
    // an empty list.
    const std::vector<std::string> keys = db::TenantKeyColumns(table.table);
    std::vector<std::string> columns;
    for (const db::TenantStatement* insert : InsertStatements()) {
      if (TableOfStatement(insert->sql).table != table.table) continue;
      for (const std::string& column : InsertColumns(insert->sql)) {
        if (std::find(keys.begin(), keys.end(), column) == keys.end()) columns.push_back(column);
      }
    }
    return columns;
  }

  void Columns() {
    for (const db::TenantStatement* insert : InsertStatements()) {
      const TableName table = TableOfStatement(insert->sql);
      const std::string check = "columns of " + table.Text();
      const std::vector<ColumnFacts>& actual = ActualColumns(table);
      // Seeing no columns counts as a failure only under the run's own account. Under tvxinternal
      // it may just be a missing grant, so the check is reported as not made.
      if (actual.empty() && !run_) {
        report_.Ok(check,
                   "not checked: tvxinternal sees no such table (give --mandant and "
                   "--user to read it as the run's account)");
        continue;
      }
      // The data dictionary hides tables an account has no rights on, so a missing table and a
      // missing grant look alike here and the advice names both.
      if (actual.empty()) {
        report_.Failure(
            check, "the data dictionary shows " + RunAccountName() + " no such table",
            "create " + table.Text() + " or grant " + RunAccountName() + " the privileges on it");
        continue;
      }
      const std::vector<ColumnFacts> reference = db::sqlite::ReferenceTenantColumns(table.table);
      const std::vector<std::string> written = InsertColumns(insert->sql);
      bool allMatch = true;
      for (const std::string& name : written) {
        const ColumnFacts* wanted = FindColumn(reference, name);
        // A column the embedded schema does not have leaves nothing to compare with. Whether the
        // server has it shows when Statements parses the insert.
        if (wanted == nullptr) continue;
        // CompareColumn stands before the && on purpose: the other way round, the first mismatch
        // would stop the comparison and the later columns would go unreported.
        allMatch = CompareColumn(table, *wanted, FindColumn(actual, name)) && allMatch;
      }
      if (allMatch) {
        report_.Ok(check, "the " + std::to_string(written.size()) +
                              " columns the run writes are as the embedded schema has them");
      }
    }
  }

  // One column the run writes against the embedded schema's; false when it differs.
  bool CompareColumn(const TableName& table, const ColumnFacts& wanted, const ColumnFacts* found) {
    // Only a missing column is a failure, as the insert cannot work without it. A different type
    // or a short length is a warning, since it depends on the values whether they fit.
    const std::string check = table.Text() + "." + wanted.name;
    const std::string filler = FilledBy(table.table, wanted.name);
    if (found == nullptr) {
      report_.Failure(check, "missing; " + filler + " is written to it",
                      "add it as " + TypeText(wanted));
      return false;
    }
    const bool wantText = IsTextType(wanted.type);
    // Text needs a variable-length type; CHAR does not count, as Oracle pads it with blanks.
    // Numbers accept NUMBER, FLOAT and INTEGER. Other types need only begin with the wanted name,
    // so TIMESTAMP(6) passes for TIMESTAMP.
    const bool sameKind =
        wantText ? (found->type == "VARCHAR2" || found->type == "NVARCHAR2")
        : wanted.type == "NUMBER"
            ? (found->type == "NUMBER" || found->type == "FLOAT" || found->type == "INTEGER")
            : found->type.rfind(wanted.type, 0) == 0;
    if (!sameKind) {
      report_.Warning(check,
                      TypeText(*found) + ", the embedded schema has " + TypeText(wanted) + "; " +
                          filler + " is written to it",
                      "change it to " + TypeText(wanted));
      return false;
    }
    if (!wantText) return true;
    // What the column holds for certain, in characters, whatever the text.
    const std::int64_t characters =
        found->characterSemantics || found->type == "NVARCHAR2"
            ? found->length
            : found->length / std::max(1, MaxBytesPerCharacter(charset_));
    // Compares the bare numbers whatever the unit: 30 is too narrow for 40 in bytes and in
    // characters alike. Tested first, so the byte warning below is left for columns whose number
    // looks sufficient.
    if (found->length < wanted.length) {
      report_.Warning(check,
                      TypeText(*found) + " is narrower than the embedded schema's " +
                          TypeText(wanted) + ": a longer text of " + filler +
                          " fails its insert or update (ORA-12899)",
                      "widen it to " + TypeText(wanted));
      return false;
    }
    // In AL32UTF8 a column of 40 BYTE wanted as 40 passes the test above, yet holds only 40 / 4 =
    // 10 characters for certain and is reported here. With 160 BYTE it is 160 / 4 = 40 and passes.
    if (characters < wanted.length) {
      report_.Warning(check,
                      TypeText(*found) + " counts bytes, and in " + charset_ +
                          " a letter may take up to " +
                          std::to_string(MaxBytesPerCharacter(charset_)) + ": a text of " + filler +
                          " with umlauts fails before " + std::to_string(wanted.length) +
                          " characters (ORA-12899)",
                      "change it to " + TypeText(wanted));
      return false;
    }
    return true;
  }

  void Triggers() {
    for (const db::TenantStatement* insert : InsertStatements()) {
      const TableName table = TableOfStatement(insert->sql);
      const std::string check = "triggers on " + table.Text();
      std::vector<db::TriggerFacts> triggers;
      try {
        // Read separately for each insert's table, so an error costs only that table's line and
        // the loop goes on with the next.
        triggers = RunAccount().Triggers(table.owner.empty() ? "TVXCS" : table.owner, table.table);
      } catch (const db::EDatabaseError& error) {
        report_.Failure(check, error.what());
        continue;
      }
      if (triggers.empty()) report_.Ok(check, "none");
      for (const db::TriggerFacts& trigger : triggers) {
        // A disabled trigger is listed as well; its status stands in the text for the reader to
        // judge.
        report_.Warning(check,
                        trigger.name + " (" + trigger.firesOn + ", " + trigger.status +
                            "): a trigger can refuse the run's rows or write elsewhere",
                        "check what it does before the run");
      }
    }
  }

  // The option rows the run writes, as they stand; with --mandant and --user only.
  void Options() {
    if (!run_) {
      report_.Ok("option rows", "not read (give --mandant and --user)");
      return;
    }
    const std::int32_t mandant = base::value(*values_.mandant);
    // The option rows are looked up under the user ID as typed, trimmed and in upper case, not
    // under the account it may be mapped to in account_.
    const std::string typed = base::UpperCase(base::Trim(*values_.user));
    // The batch user is wrapped in std::string so that both list elements have one type, which the
    // braced list in a range-for needs.
    for (const std::string& username : {typed, std::string(onboarding::kBatchUser)}) {
      for (const char* option : onboarding::kOptionIds) {
        const std::string check = "option " + username + "/" + option;
        try {
          // Every pass goes through the same named dataset of run_, so the variables are cleared
          // and bound anew before Open, and the row is closed before the next option is read.
          db::OracleDataSet& row = run_->DataSet(db::kOptionenUpdateQuery);
          row.ClearVariables();
          row.SetVariable("Mandant", mandant);
          row.SetVariable("Username", username);
          row.SetVariable("OptionID", std::string(option));
          row.Open();
          // Neither answer is a problem: without a row the run inserts one, otherwise it
          // overwrites the value shown. Only a database error makes this check fail.
          if (row.Eof()) {
            report_.Ok(check, "no row: the run inserts it");
          } else {
            report_.Ok(check, "WERT = \"" + row.FieldByName("WERT").AsString() +
                                  "\": the run sets it to \"True\"");
          }
          row.Close();
        } catch (const db::EDatabaseError& error) {
          report_.Failure(check, error.what());
        }
      }
    }
  }

  DoctorReport& report_;
  ToolEnvironment& tool_;
  const DatabaseCheckValues& values_;
  std::string internalPassword_;
  db::OracleSession internal_;
  // Null means tvxinternal stands in for the run's account; the checks test this pointer, not the
  // values given.
  std::unique_ptr<db::TenantSession> run_;  // with --mandant and --user
  std::string account_;
  // Empty until Server has succeeded.
  std::string charset_;
  std::map<std::string, std::vector<ColumnFacts>> actual_;  // by table
};

}  // namespace

// The temporary object owns both sessions, so they are released when this statement ends,
// whichever stage Run stopped at. Exceptions other than the database errors the checks catch pass
// on to the caller.
void CheckDatabase(DoctorReport& report, ToolEnvironment& tool, const DatabaseCheckValues& values) {
  DatabaseChecks(report, tool, values).Run();
}

}  // namespace zarno::cli
