#include <string>

#include "db/TenantStatements.h"
#include "tests/db/EmbeddedTestDatabase.h"

namespace zarno::db::testing {
namespace {

constexpr const char* kDeleted = "Record has been deleted by another user";
constexpr const char* kChanged = "Record has been changed by another user";
constexpr const char* kLocked = "Record is locked by another user";

class WriteBackTest : public BothCursorKindsTest {
 protected:
  void SetUp() override {
    BothCursorKindsTest::SetUp();
    AddCommittedFirma();
  }

  // FirmaQuery of `session`, opened on the row of AddCommittedFirma.
  static std::unique_ptr<OracleDataSet> OpenFirma(OracleSession& session) {
    const TenantStatement& firma = FindTenantStatement("FirmaQuery");
    auto query =
        std::make_unique<OracleDataSet>(session, std::string(firma.sql),
                                        std::vector<std::string>(firma.columnsWithoutField.begin(),
                                                                 firma.columnsWithoutField.end()));
    for (const TenantVariable& variable : firma.variables) {
      query->DeclareVariable(variable.name, variable.type);
    }
    query->SetVariable("Mandant", 7);
    query->SetVariable("KennungUnternehmen", "C1");
    query->SetVariable("Partnernummer", "V1");
    query->Open();
    EXPECT_FALSE(query->Eof());
    return query;
  }

  static void InsertPendingCompany(OracleSession& session) {
    Run(session,
        "insert into tvxcs.unternehmen (MANDANT, KENNUNGUNTERNEHMEN) values (7, 'PENDING')");
  }

  std::string CommittedCompanies() {
    auto observer = Connect();
    return Scalar(*observer, "select count(*) from tvxcs.unternehmen");
  }

  std::string Committed(const std::string& sql) {
    auto observer = Connect();
    return Scalar(*observer, sql);
  }
  std::string CommittedFirma(const std::string& column) {
    return Committed("select " + column + " from tvxcs.firmen");
  }

  static std::string PostError(OracleDataSet& query) {
    try {
      query.Post();
    } catch (const EOracleError& error) {
      return std::string("EOracleError ") + error.what();
    } catch (const EDatabaseError& error) {
      return error.what();
    }
    return "posted";
  }
};

TEST_P(WriteBackTest, post_with_no_change_commits_nothing) {
  auto session = Connect();
  InsertPendingCompany(*session);
  auto firma = OpenFirma(*session);
  firma->Edit();
  // The same values again; "" for a NULL column is no change either.
  firma->FieldByName("KURZNAME").SetAsString("Vendor");
  firma->FieldByName("EMAILINAKTIV").SetAsInteger(0);
  firma->FieldByName("TELEFAX").SetAsString("");
  firma->FieldByName("TELEFON").SetAsString("0711");
  const std::size_t prepared = driver_.PrepareCount();
  firma->Post();
  EXPECT_EQ(firma->State(), DataSetState::Browse);
  EXPECT_EQ(driver_.PrepareCount(), prepared) << "nothing was sent";
  EXPECT_EQ(CommittedCompanies(), "0") << "the earlier insert stays pending";
  session->LogOff();
  EXPECT_EQ(CommittedCompanies(), "1") << "log off commits it";
}

TEST_P(WriteBackTest, a_changing_post_commits_earlier_inserts_and_only_its_columns) {
  auto session = Connect();
  // Records which columns an update names, to see that only changed columns are written.
  Run(*session, "create table tvxcs.updated (name text)");
  Run(*session,
      "create trigger tvxcs.telefon_updated after update of TELEFON on firmen begin "
      "insert into updated values ('TELEFON'); end");
  session->LogOff();
  session->LogOn();

  InsertPendingCompany(*session);
  auto firma = OpenFirma(*session);
  firma->Edit();
  firma->FieldByName("EMAILPIN").SetAsString("new-pin");
  firma->FieldByName("EMAILINAKTIV").SetAsInteger(1);
  firma->Post();
  EXPECT_EQ(CommittedCompanies(), "1") << "the insert before the post is committed with it";
  EXPECT_EQ(CommittedFirma("EMAILPIN"), "new-pin");
  EXPECT_EQ(CommittedFirma("EMAILINAKTIV"), "1");
  EXPECT_EQ(CommittedFirma("ONBOARDINGKEY"), "key") << "columns not set keep their values";
  EXPECT_EQ(Committed("select count(*) from tvxcs.updated"), "0");

  firma->Edit();  // the values read are now the posted ones
  firma->FieldByName("TELEFON").SetAsString("");
  firma->Post();
  EXPECT_EQ(CommittedFirma("TELEFON"), "");
  EXPECT_EQ(Committed("select count(*) from tvxcs.updated"), "1");
}

TEST_P(WriteBackTest, another_session_changing_or_deleting_the_row_stops_edit_and_post) {
  struct Case {
    const char* name;
    const char* otherStatement;
    const char* message;
    bool beforeEdit;
  };
  for (const Case& c :
       {Case{"changed before edit", "update tvxcs.firmen set TELEFON = '1'", kChanged, true},
        Case{"deleted before edit", "delete from tvxcs.firmen", kDeleted, true},
        Case{"changed before post", "update tvxcs.firmen set KURZNAME = 'Other'", kChanged, false},
        Case{"deleted before post", "delete from tvxcs.firmen", kDeleted, false}}) {
    SCOPED_TRACE(c.name);
    Run(*Connect(), "delete from tvxcs.firmen");
    AddCommittedFirma();
    auto session = Connect();
    auto firma = OpenFirma(*session);
    if (!c.beforeEdit) firma->Edit();
    {
      auto other = Connect();
      Run(*other, c.otherStatement);
    }  // logs off: committed
    if (c.beforeEdit) {
      try {
        firma->Edit();
        ADD_FAILURE() << "Edit passed";
      } catch (const EDatabaseError& error) {
        EXPECT_EQ(std::string(error.what()), c.message);
      }
      EXPECT_EQ(firma->State(), DataSetState::Browse);
    } else {
      firma->FieldByName("EMAILPIN").SetAsString("mine");
      EXPECT_EQ(PostError(*firma), c.message);
      EXPECT_EQ(firma->State(), DataSetState::Edit);
    }
  }
}

TEST_P(WriteBackTest, columns_that_are_no_fields_are_neither_fields_nor_compared) {
  struct Case {
    const char* name;
    const char* otherStatement;
    bool beforeEdit;
  };
  for (const Case& c :
       {Case{"key before edit", "update tvxcs.firmen set ONBOARDINGKEY = 'other'", true},
        Case{"PIN before edit", "update tvxcs.firmen set ONBOARDINGPIN = 'other'", true},
        Case{"key before post", "update tvxcs.firmen set ONBOARDINGKEY = 'other'", false},
        Case{"PIN before post", "update tvxcs.firmen set ONBOARDINGPIN = 'other'", false}}) {
    SCOPED_TRACE(c.name);
    Run(*Connect(), "delete from tvxcs.firmen");
    AddCommittedFirma();
    auto session = Connect();
    auto firma = OpenFirma(*session);
    if (!c.beforeEdit) firma->Edit();
    Run(*Connect(), c.otherStatement);
    firma->Edit();
    firma->FieldByName("EMAILPIN").SetAsString("mine");
    EXPECT_EQ(PostError(*firma), "posted");
    EXPECT_EQ(CommittedFirma("EMAILPIN"), "mine");
    EXPECT_EQ(
        CommittedFirma("ONBOARDINGKEY || '/' || coalesce(ONBOARDINGPIN, '')"),
        std::string(c.otherStatement).find("KEY") != std::string::npos ? "other/" : "key/other");
    for (const char* column : {"ONBOARDINGKEY", "onboardingpin"}) {
      EXPECT_THROW(firma->FieldByName(column), EDatabaseError) << column;
    }
  }
}

TEST_P(WriteBackTest, a_row_locked_by_another_session_is_reported_and_can_be_posted_later) {
  auto session = Connect();
  auto firma = OpenFirma(*session);
  firma->Edit();
  firma->FieldByName("EMAILPIN").SetAsString("mine");
  auto other = Connect();
  InsertPendingCompany(*other);  // holds the file's write lock
  EXPECT_EQ(PostError(*firma), kLocked);
  EXPECT_EQ(firma->State(), DataSetState::Edit);
  other->LogOff();
  firma->Post();
  EXPECT_EQ(CommittedFirma("EMAILPIN"), "mine");
  EXPECT_EQ(CommittedCompanies(), "1");
}

// With uncommitted work of its own the session holds the whole file, so no second connection
// can interfere; the driver's fault seam stands in for the other session.
TEST_P(WriteBackTest, a_failed_post_rolls_back_to_its_savepoint_keeping_earlier_work) {
  struct Case {
    const char* name;
    const char* otherStatement;  // run on the session's own connection just before the lock
    bool locked;
    const char* message;
  };
  for (const Case& c : {Case{"changed", "update tvxcs.firmen set TELEFON = '2'", false, kChanged},
                        Case{"deleted", "delete from tvxcs.firmen", false, kDeleted},
                        Case{"locked", nullptr, true, kLocked}}) {
    SCOPED_TRACE(c.name);
    Run(*Connect(), "delete from tvxcs.unternehmen");
    auto session = Connect();
    InsertPendingCompany(*session);
    auto firma = OpenFirma(*session);
    firma->Edit();
    firma->FieldByName("EMAILPIN").SetAsString("mine");
    driver_.SimulateLockedRows(c.locked);
    driver_.SetBeforeRowLock([&](DriverConnection& connection) {
      if (c.otherStatement == nullptr) return;
      auto cursor = connection.Prepare(c.otherStatement);
      cursor->Bind({});
      cursor->Execute();
    });
    EXPECT_EQ(PostError(*firma), c.message);
    driver_.SetBeforeRowLock(nullptr);
    driver_.SimulateLockedRows(false);
    EXPECT_EQ(Scalar(*session, "select count(*) from tvxcs.unternehmen"), "1")
        << "the earlier insert is still pending";
    EXPECT_EQ(Scalar(*session, "select TELEFON || EMAILPIN from tvxcs.firmen"), "0711pin")
        << "the stand-in's change and the post are rolled back";
    session->LogOff();
    EXPECT_EQ(CommittedCompanies(), "1");
    EXPECT_EQ(CommittedFirma("EMAILPIN"), "pin");
  }
}

TEST_P(WriteBackTest, a_failing_update_rolls_back_and_user_errors_lose_their_stack_lines) {
  auto session = Connect();
  Run(*session,
      "create trigger tvxcs.no_pin before update of EMAILPIN on firmen when new.EMAILPIN = "
      "'forbidden' begin select raise(abort, 'ORA-20001: PIN nicht erlaubt\n"
      "ORA-06512: at \"TVXCS.NO_PIN\", line 2'); end");
  session->LogOff();
  session->LogOn();
  InsertPendingCompany(*session);
  auto firma = OpenFirma(*session);
  firma->Edit();
  firma->FieldByName("EMAILPIN").SetAsString("forbidden");
  EXPECT_EQ(PostError(*firma), "EOracleError ORA-20001: PIN nicht erlaubt");
  firma->FieldByName("EMAILPIN").SetAsString("");
  firma->FieldByName("KURZNAME").SetAsString(std::string(61, 'x'));
  EXPECT_EQ(PostError(*firma),
            "EOracleError ORA-12899: value too large for column \"TVXCS\".\"FIRMEN\".\"KURZNAME\" "
            "(maximum: 60)");
  firma->FieldByName("KURZNAME").SetAsString("Vendor");
  firma->FieldByName("PARTNERNUMMER").SetAsString("");
  EXPECT_EQ(
      PostError(*firma),
      "EOracleError ORA-01400: cannot insert NULL into (\"TVXCS\".\"FIRMEN\".\"PARTNERNUMMER\")");
  firma->Cancel();
  EXPECT_EQ(Scalar(*session, "select count(*) from tvxcs.unternehmen"), "1");
  session->LogOff();
  EXPECT_EQ(CommittedCompanies(), "1");
  EXPECT_EQ(CommittedFirma("EMAILPIN"), "pin");
}

TEST_P(WriteBackTest, fields_are_written_only_while_editing_and_only_with_a_rowid) {
  auto session = Connect();
  auto firma = OpenFirma(*session);
  try {
    firma->FieldByName("EMAILPIN").SetAsString("x");
    ADD_FAILURE();
  } catch (const EDatabaseError& error) {
    EXPECT_STREQ(error.what(), "Dataset not in edit or insert mode");
  }
  OracleDataSet plain(*session, "select * from tvxcs.firmen");
  plain.Open();
  EXPECT_THROW(plain.Edit(), EDatabaseError);
  session->LogOff();
  try {
    firma->Edit();
    ADD_FAILURE();
  } catch (const EDatabaseError& error) {
    EXPECT_STREQ(error.what(), "Cannot perform this operation on a closed dataset")
        << "log off closes the datasets";
  }
}

INSTANTIATE_TEST_SUITE_P(Cursors, WriteBackTest, ::testing::Bool(), WriteBackTest::CursorKindName);

TEST_P(WriteBackTest, a_preview_keeps_its_posts_open_and_a_failed_post_takes_back_only_itself) {
  auto session = Connect();
  session->SetCommitMode(CommitMode::Preview);
  auto firma = OpenFirma(*session);
  firma->Edit();
  firma->FieldByName("KURZNAME").SetAsString("Previewed");
  firma->Post();
  firma->Edit();
  firma->FieldByName("KURZNAME").SetAsString(std::string(500, 'x'));
  EXPECT_NE(PostError(*firma).find("ORA-12899"), std::string::npos);
  firma->Cancel();
  // The first post is still there in the session's own transaction, and nowhere else.
  EXPECT_EQ(Scalar(*session, "select KURZNAME from tvxcs.firmen"), "Previewed");
  EXPECT_EQ(CommittedFirma("KURZNAME"), "Vendor");
  session->LogOff();
  EXPECT_EQ(CommittedFirma("KURZNAME"), "Vendor");
}

}  // namespace
}  // namespace zarno::db::testing
