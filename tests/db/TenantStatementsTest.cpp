#include <regex>
#include <set>
#include <string>

#include "base/UnicodeCase.h"
#include "db/TenantStatements.h"
#include "tests/db/EmbeddedTestDatabase.h"

namespace zarno::db::testing {
namespace {

class TenantStatementsTest : public EmbeddedDatabaseTest {
 protected:
  static OracleSession& LogOn(TenantSession& owner) {
    OracleSession& session = owner.Session();
    session.LogonUsername = "SCOTT";
    session.LogonPassword = "tiger";
    session.LogonDatabase = "XE";
    session.LogOn();
    return session;
  }

  // Binds every declared variable of `statement` with a value of its type.
  static void BindSampleValues(OracleStatementBase& statement, const TenantStatement& described) {
    statement.ClearVariables();
    for (const TenantVariable& variable : described.variables) {
      switch (variable.type) {
        case VariableType::Integer:
          statement.SetVariable(variable.name, 7);
          break;
        case VariableType::Float:
          statement.SetVariable(variable.name, 7.0);
          break;
        case VariableType::String:
          statement.SetVariable(variable.name, "T");
          break;
      }
    }
  }
};

TEST_F(TenantStatementsTest, every_variable_in_a_text_is_declared_and_every_declared_one_used) {
  const std::regex variable(R"(:([A-Za-z_][A-Za-z0-9_]*))");
  std::set<std::string> components;
  for (const TenantStatement& statement : TenantStatements()) {
    SCOPED_TRACE(std::string(statement.component));
    components.insert(std::string(statement.component));
    const std::string sql(statement.sql);
    std::set<std::string> used;
    for (auto it = std::sregex_iterator(sql.begin(), sql.end(), variable);
         it != std::sregex_iterator(); ++it) {
      used.insert(":" + base::UpperCase((*it)[1].str()));
    }
    std::set<std::string> declared;
    for (const TenantVariable& v : statement.variables) declared.insert(std::string(v.name));
    EXPECT_EQ(used, declared);
  }
  EXPECT_EQ(components.size(), 10u);
}

TEST_F(TenantStatementsTest, every_statement_runs_on_the_embedded_schema) {
  auto internal = Connect("tvxinternal", "internal-secret");
  Run(*internal, "insert into tvxcs.mandanten (MANDANT, BEZEICHNUNG) values (7, 'Sieben')");
  Run(*internal, "insert into tvxcs.benutzer (MANDANT, BENUTZERID) values (7, 'T')");
  internal->LogOff();

  TenantSession wizard(TenantSessionName::TVXOracleSession, *directory_);
  TenantSession select(TenantSessionName::DBSelectOracleSession, *directory_);
  LogOn(wizard);
  LogOn(select);
  EXPECT_TRUE(select.Session().ThreadSafe());
  EXPECT_FALSE(wizard.Session().ThreadSafe());

  // Inserts first, so every select then finds the row its lookup columns name.
  for (TenantStatementKind kind : {TenantStatementKind::Statement, TenantStatementKind::DataSet,
                                   TenantStatementKind::EditableDataSet}) {
    for (const TenantStatement& statement : TenantStatements()) {
      if (statement.kind != kind) continue;
      SCOPED_TRACE(std::string(statement.component));
      TenantSession& owner =
          statement.session == TenantSessionName::TVXOracleSession ? wizard : select;
      if (kind == TenantStatementKind::Statement) {
        OracleQuery& query = owner.Query(statement.component);
        BindSampleValues(query, statement);
        query.Execute();
        EXPECT_EQ(query.RowsProcessed(), 1);
        continue;
      }
      OracleDataSet& dataSet = owner.DataSet(statement.component);
      BindSampleValues(dataSet, statement);
      dataSet.Open();
      ASSERT_FALSE(dataSet.Eof());
      if (statement.component != "SelectUserQuery") {
        EXPECT_EQ(dataSet.FieldByName("MANDANT").AsInteger(), 7);
      }
      if (kind == TenantStatementKind::EditableDataSet) {
        dataSet.Edit();
        dataSet.Post();  // nothing changed
      }
      dataSet.Next();
      EXPECT_TRUE(dataSet.Eof()) << "one row per lookup";
      dataSet.Close();
    }
  }
  EXPECT_THROW(wizard.DataSet("MandantQuery"), std::out_of_range) << "the dialog's statement";
  EXPECT_THROW(wizard.DataSet("InsertFirmaQuery"), std::out_of_range) << "not a dataset";
}

TEST_F(TenantStatementsTest, the_float_tenant_of_emailunternehmen_finds_the_integer_rows) {
  TenantSession wizard(TenantSessionName::TVXOracleSession, *directory_);
  LogOn(wizard);
  OracleQuery& insert = wizard.Query("InsertEMailUnterehmenQuery");
  for (int mandant : {7, 17}) {
    insert.ClearVariables();
    insert.SetVariable("Mandant", mandant);
    insert.SetVariable("KennungUnternehmen", "C1");
    insert.Execute();
  }
  OracleDataSet& query = wizard.DataSet("EMailUnternehmenQuery");
  for (const char* tenant : {"7", "7.0", "0007"}) {
    SCOPED_TRACE(tenant);
    query.ClearVariables();
    query.SetVariable("Mandant", std::string(tenant));
    query.SetVariable("KennungUnternehmen", "C1");
    EXPECT_EQ(query.GetVariable("MANDANT"), Value(7.0));
    query.Open();
    ASSERT_FALSE(query.Eof());
    EXPECT_EQ(query.FieldByName("MANDANT").AsString(), "7");
    query.Next();
    EXPECT_TRUE(query.Eof());
  }
}

TEST_F(TenantStatementsTest, firmen_rows_found_by_their_lookup_keep_what_the_caller_does_not_set) {
  AddCommittedFirma();
  TenantSession wizard(TenantSessionName::TVXOracleSession, *directory_);
  OracleSession& session = LogOn(wizard);
  OracleDataSet& firma = wizard.DataSet("FirmaQuery");
  firma.ClearVariables();
  firma.SetVariable("Mandant", 7);
  firma.SetVariable("KennungUnternehmen", "C1");
  firma.SetVariable("Partnernummer", "V1");
  firma.Open();
  ASSERT_FALSE(firma.Eof());
  EXPECT_EQ(firma.Fields().size(), 5u + 42u + 1u)
      << "shared, firmen but ONBOARDINGKEY and ONBOARDINGPIN, and ROWID columns";
  firma.Edit();
  firma.FieldByName("DATEIFORMAT").SetAsString("BS-KS XML");
  firma.FieldByName("LOCKRELEASE").SetAsInteger(0);
  firma.Post();
  firma.Close();
  EXPECT_EQ(Scalar(session,
                   "select ONBOARDINGKEY || KURZNAME || TELEFON || DATEIFORMAT from "
                   "tvxcs.firmen"),
            "keyVendor0711BS-KS XML");
}

}  // namespace
}  // namespace zarno::db::testing
