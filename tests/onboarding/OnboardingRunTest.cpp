#include <sqlite3.h>

#include <chrono>
#include <functional>
#include <map>

#include "datahub/TVXDataHUB_Intf.h"
#include "db/OracleQuery.h"
#include "db/drivers/sqlite/ReferenceSchema.h"
#include "onboarding/OnboardingRun.h"
#include "tests/support/BackendFixture.h"

namespace zarno::onboarding::testing {
namespace {

using datahub::TOnboardInfo;
using datahub::TOnboardingList;
using datahub::TReturnCode;

// The service's answer, scripted. The real SOAP and HTTPS path is covered end to end against
// the simulator; here the answer's content drives the database work.
class ScriptedService : public OnboardingService {
 public:
  using Script =
      std::function<void(std::unique_ptr<TOnboardingList>&, std::unique_ptr<TReturnCode>&)>;
  explicit ScriptedService(Script script, int* calls) : script_(std::move(script)), calls_(calls) {}
  void GetOnboardingInfo(const std::string&, const std::string&,
                         std::unique_ptr<TOnboardingList>& list,
                         std::unique_ptr<TReturnCode>& returnCode) override {
    ++*calls_;
    script_(list, returnCode);
  }

 private:
  Script script_;
  int* calls_;
};

TOnboardInfo* AddEntry(TOnboardingList& list, const std::string& company,
                       const std::string& vendor) {
  TOnboardInfo* entry = list.Add();
  entry->SetCompanyID(company);
  entry->SetVendorID(vendor);
  entry->SetVendorName("Name " + vendor);
  entry->SetCompanyMessageQueue("q-" + company);
  entry->SetCompanyEMailAddress(company + "@example.org");
  entry->SetContractorMessageQueue("cq-" + vendor);
  entry->SetMessageQueueUserID("user-" + vendor);
  entry->SetMessageQueuePassword("mqpw-" + vendor);
  entry->SetZIPPassword("zip-" + vendor);
  entry->SetEMailPin("pin-" + vendor);
  return entry;
}

ScriptedService::Script Answer(int code, std::vector<std::pair<std::string, std::string>> entries,
                               std::string text = "OK") {
  return [=](std::unique_ptr<TOnboardingList>& list, std::unique_ptr<TReturnCode>& returnCode) {
    list = std::make_unique<TOnboardingList>();
    for (const auto& [company, vendor] : entries) AddEntry(*list, company, vendor);
    returnCode = std::make_unique<TReturnCode>();
    returnCode->SetReturnCode(code);
    returnCode->SetReturnText(text);
  };
}

class RunTest : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    db::sqlite::AddEmbeddedBenutzer(file_, 1, "MAPPED",
                                    db::sqlite::InternalAccount{"ZARNO_INTERN", "mapped-pw"});
  }

  static RunValues Values(std::string user = "sysdba", std::string password = "operator-pw",
                          std::string mandant = "0001") {
    return {Page(std::move(user), std::move(password), std::move(mandant)), " key ", "pin"};
  }

  bool Run(ScriptedService::Script script, RunValues values = Values()) {
    OnboardingBackend& backend = backend_ ? *backend_ : Backend([this](LineSink&) {
      return std::make_unique<ScriptedService>(script_, &calls_);
    });
    script_ = std::move(script);
    log_.lines.clear();
    if (!backend.Session().Session().Connected()) {
      EXPECT_TRUE(backend.DoDBLogin(values.Database));
    }
    return backend.DoOnboaring(values, log_);
  }

  ScriptedService::Script script_;
  int calls_ = 0;
  RecordingLog log_;
};

const std::vector<std::string> kNewEntryLines = {
    "-> GetOnboardingInfo",
    "Unternehmen: C1 Firma: V1 Name V1",
    "",
    "-> Prüfe Unternehmen",
    "  -> Unternehmen -> Insert",
    "-> Prüfe E-Mail Unternehmen",
    "  -> E-Mail Unternehmen -> Insert",
    "-> Firmen Basisdaten",
    "  -> E-Mail Firma -> Insert",
};

TEST_F(RunTest, new_tenant_gets_every_row_and_second_run_updates_them) {
  ASSERT_TRUE(Run(Answer(0, {{"C1", "V1"}})));
  EXPECT_EQ(log_.lines, kNewEntryLines);

  EXPECT_EQ(Rows("select MANDANT, KENNUNGUNTERNEHMEN, KURZNAME, FORMATAUFTRAGSNUMMER, "
                 "FORMATGERUESTNUMMER, ABBAUAUFMASSNUMMER from tvxcs.unternehmen"),
            std::vector<std::string>{"1|C1|C1|||0"});
  EXPECT_EQ(Rows("select MANDANT, KENNUNGUNTERNEHMEN, BEZEICHNUNG, EMAILADRESSE, DATEIFORMAT, "
                 "EMAILSYSTEM, ENCRYPTIONMETHOD, MAXEMAILSIZEINMB, MESSAGEQUEUENAME, "
                 "MESSAGEQUEUEUSERNAME, MESSAGEQUEUEPASSWORD, DATENTRANSFERMEDIUM, "
                 "MESSAGEQUEUEAPIKEY from tvxcs.EMailUnternehmen"),
            std::vector<std::string>{"1|C1|C1|C1@example.org|1|TVX|3|0|q-C1|||MSG-Queue|"});
  EXPECT_EQ(
      Rows("select MANDANT, KENNUNGUNTERNEHMEN, PARTNERNUMMER, KURZNAME, "
           "DATENTRANSFERMEDIUM, DATENTRANSFERPROTOKOLL, DATEIFORMAT, EMAILADRESSE, "
           "ZIPWAREPASSWORT, EMAILPIN, MESSAGEQUEUENAME, MESSAGEQUEUEUSERNAME, "
           "MESSAGEQUEUEPASSWORD, EMAILINAKTIV, STLVNICHTSENDEN, LOCKRELEASE, TELEFON, "
           "ONBOARDINGKEY, ONBOARDINGPIN from tvxcs.firmen"),
      std::vector<std::string>{
          "1|C1|V1|Name V1|MSG-Queue||BS-KS XML||zip-V1|pin-V1|cq-V1|user-V1|mqpw-V1|0|0|0|||"});
  EXPECT_EQ(Rows("select MANDANT, USERNAME, OPTIONID, WERT from tvxcs.optionen "
                 "order by USERNAME, OPTIONID"),
            (std::vector<std::string>{
                "1|SYSDBA|CONTRACTORMESSAGEQUEUE|True", "1|SYSDBA|MESSAGEQUEUEAKTIV|True",
                "1|TVXBATCH|CONTRACTORMESSAGEQUEUE|True", "1|TVXBATCH|MESSAGEQUEUEAKTIV|True"}));

  // Hand-made values the run must keep on the second pass.
  {
    auto session = Observer();
    for (const char* sql : {"update tvxcs.unternehmen set KURZNAME = 'Kept'",
                            "update tvxcs.EMailUnternehmen set BEZEICHNUNG = 'Kept'",
                            "update tvxcs.firmen set KURZNAME = 'Kept', EMAILADRESSE = 'k@x', "
                            "ONBOARDINGKEY = 'ok', ONBOARDINGPIN = 'op'"}) {
      db::OracleQuery query(*session, sql);
      query.Execute();
    }
    session->LogOff();
  }

  ASSERT_TRUE(Run(Answer(0, {{"C1", "V1"}})));
  EXPECT_EQ(log_.lines, (std::vector<std::string>{
                            "-> GetOnboardingInfo", "Unternehmen: C1 Firma: V1 Name V1", "",
                            "-> Prüfe Unternehmen", "  -> Unternehmen -> Exists",
                            "-> Prüfe E-Mail Unternehmen", "  -> E-Mail Unternehmen -> Edit",
                            "-> Firmen Basisdaten", "  -> E-Mail Firma -> Edit"}));
  EXPECT_EQ(Rows("select KURZNAME from tvxcs.unternehmen"), std::vector<std::string>{"Kept"});
  EXPECT_EQ(Rows("select BEZEICHNUNG from tvxcs.EMailUnternehmen"),
            std::vector<std::string>{"Kept"});
  EXPECT_EQ(Rows("select KURZNAME, EMAILADRESSE, ONBOARDINGKEY, ONBOARDINGPIN from tvxcs.firmen"),
            std::vector<std::string>{"Kept|k@x|ok|op"});
  EXPECT_EQ(Rows("select count(*) from tvxcs.optionen"), std::vector<std::string>{"4"});
}

// The table of the columns the run fills from the entry (what doctor --database names) says what
// the run does: each listed column holds its field's value, and no other column holds one.
TEST_F(RunTest, the_entry_columns_table_names_every_column_an_entry_field_fills) {
  ASSERT_TRUE(Run(Answer(0, {{"C1", "V1"}})));
  // The values AddEntry gives the fields of entry C1/V1.
  const std::map<std::string, std::string> fieldValues = {
      {"CompanyID", "C1"},
      {"VendorID", "V1"},
      {"VendorName", "Name V1"},
      {"CompanyMessageQueue", "q-C1"},
      {"CompanyEMailAddress", "C1@example.org"},
      {"ContractorMessageQueue", "cq-V1"},
      {"MessageQueueUserID", "user-V1"},
      {"MessageQueuePassword", "mqpw-V1"},
      {"ZIPPassword", "zip-V1"},
      {"EMailPin", "pin-V1"},
  };
  for (const char* table : {"UNTERNEHMEN", "EMAILUNTERNEHMEN", "FIRMEN"}) {
    for (const db::ColumnFacts& column : db::sqlite::ReferenceTenantColumns(table)) {
      SCOPED_TRACE(std::string(table) + "." + column.name);
      const std::vector<std::string> stored =
          Rows("select " + column.name + " from tvxcs." + table);
      ASSERT_EQ(stored.size(), 1u);
      std::string listed;
      for (const EntryColumn& entry : EntryColumns()) {
        if (entry.table == table && entry.column == column.name) listed = entry.responseField;
      }
      if (!listed.empty()) {
        EXPECT_EQ(stored[0], fieldValues.at(listed));
      } else {
        for (const auto& [field, value] : fieldValues) EXPECT_NE(stored[0], value) << field;
      }
    }
  }
}

TEST_F(RunTest, two_vendors_of_one_company_share_the_company_rows) {
  ASSERT_TRUE(Run(Answer(0, {{"C1", "V1"}, {"C1", "V2"}})));
  const std::vector<std::string> second(log_.lines.begin() + 9, log_.lines.end());
  EXPECT_EQ(second, (std::vector<std::string>{
                        "Unternehmen: C1 Firma: V2 Name V2", "", "-> Prüfe Unternehmen",
                        "  -> Unternehmen -> Exists", "-> Prüfe E-Mail Unternehmen",
                        "  -> E-Mail Unternehmen -> Edit", "-> Firmen Basisdaten",
                        "  -> E-Mail Firma -> Insert"}));
  EXPECT_EQ(Rows("select PARTNERNUMMER from tvxcs.firmen order by PARTNERNUMMER"),
            (std::vector<std::string>{"V1", "V2"}));
}

TEST_F(RunTest, option_rows_name_the_typed_user_even_when_the_login_was_mapped) {
  ASSERT_TRUE(Run(Answer(0, {}), Values(" mapped ", "whatever")));
  EXPECT_EQ(log_.lines, std::vector<std::string>{"-> GetOnboardingInfo"});
  EXPECT_EQ(Rows("select distinct USERNAME from tvxcs.optionen order by USERNAME"),
            (std::vector<std::string>{"MAPPED", "TVXBATCH"}));
}

struct FailedAnswerCase {
  const char* name;
  ScriptedService::Script script;
  std::vector<std::string> lines;
};

TEST_F(RunTest, unusable_answers_stop_the_run_and_write_nothing) {
  const FailedAnswerCase cases[] = {
      {"return code 1 adds the hint",
       Answer(1, {{"C1", "V1"}}, "Unknown key"),
       {"-> GetOnboardingInfo", "** Fehler: 1 -> Unknown key", "",
        "** Bitte prüfen Sie den Onboarding Key/Pin"}},
      {"other return code: no hint",
       Answer(7, {}, "Service down"),
       {"-> GetOnboardingInfo", "** Fehler: 7 -> Service down"}},
      {"the call raises",
       [](auto&, auto&) -> void { throw std::runtime_error("Not Found (404)"); },
       {"-> GetOnboardingInfo", "** Exception: Not Found (404)"}},
      {"no return code",
       [](auto& list, auto&) { list = std::make_unique<TOnboardingList>(); },
       {"-> GetOnboardingInfo",
        "** Fehler: Die Antwort des Dienstes enthält keinen Rückgabecode."}},
      {"return code 0 without a list",
       [](auto&, auto& returnCode) { returnCode = std::make_unique<TReturnCode>(); },
       {"-> GetOnboardingInfo",
        "** Fehler: Die Antwort des Dienstes enthält keine Onboarding-Liste."}},
      {"an empty slot among the entries",
       [](auto& list, auto& returnCode) {
         Answer(0, {{"C1", "V1"}})(list, returnCode);
         list->Add(static_cast<TOnboardInfo*>(nullptr));
       },
       {"-> GetOnboardingInfo", "** Fehler: Die Onboarding-Liste enthält einen leeren Eintrag."}},
  };
  for (const FailedAnswerCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(Run(c.script));
    EXPECT_EQ(log_.lines, c.lines);
  }
  EXPECT_EQ(Rows("select count(*) from tvxcs.unternehmen"), std::vector<std::string>{"0"});
  EXPECT_EQ(Rows("select count(*) from tvxcs.optionen"), std::vector<std::string>{"0"});
}

TEST_F(RunTest, run_is_refused_before_the_call_for_a_bad_tenant_or_no_session) {
  EXPECT_FALSE(Run(Answer(0, {{"C1", "V1"}}), Values("sysdba", "operator-pw", "abc")));
  EXPECT_EQ(log_.lines,
            std::vector<std::string>{"** Fehler: Mandant 0 ist keine gültige Mandantennummer."});

  backend_->LogOff();
  log_.lines.clear();
  EXPECT_FALSE(backend_->DoOnboaring(Values(), log_));
  EXPECT_EQ(log_.lines, std::vector<std::string>{"** Fehler: Keine Verbindung zur Datenbank. "
                                                 "Bitte melden Sie sich erneut an."});
  EXPECT_EQ(calls_, 0);
}

TEST_F(RunTest, failed_inserts_are_logged_and_the_run_goes_on) {
  const std::string longId(31, 'C');  // KENNUNGUNTERNEHMEN holds 30 characters
  ASSERT_TRUE(Run(Answer(0, {{longId, "V1"}, {"C2", "V2"}})));
  std::vector<std::string> errors;
  for (const auto& line : log_.lines) {
    if (line.rfind("** ", 0) == 0) errors.push_back(line);
  }
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[0].rfind("** Fehler: ORA-12899", 0), 0u) << errors[0];
  EXPECT_EQ(errors[1].rfind("** Fehler: ORA-12899", 0), 0u) << errors[1];
  EXPECT_EQ(errors[2].rfind("** Exception: (InsertFirmaQuery): ORA-12899", 0), 0u) << errors[2];
  EXPECT_EQ(Rows("select KENNUNGUNTERNEHMEN from tvxcs.firmen"), std::vector<std::string>{"C2"});
}

TEST_F(RunTest, completed_run_is_committed_before_it_returns) {
  ASSERT_TRUE(Run(Answer(0, {{"C1", "V1"}})));
  // The backend's session is still logged on: another session sees the rows all the same.
  EXPECT_TRUE(backend_->Session().Session().Connected());
  EXPECT_EQ(Rows("select count(*) from tvxcs.firmen"), std::vector<std::string>{"1"});
}

// A log that holds lines back is asked to let them out before the service call and before the
// commit, so that no line of a committed row waits in it.
TEST_F(RunTest, the_log_is_flushed_before_the_service_call_and_before_the_commit) {
  struct Flush {
    std::size_t lines;
    int calls;
    std::vector<std::string> committedCompanies;
  };
  struct FlushProbe : RecordingLog {
    std::function<void()> onFlush;
    void Flush() override { onFlush(); }
  } log;
  std::vector<Flush> flushes;
  log.onFlush = [&] {
    flushes.push_back({log.lines.size(), calls_, Rows("select count(*) from tvxcs.firmen")});
  };
  OnboardingBackend& backend =
      Backend([this](LineSink&) { return std::make_unique<ScriptedService>(script_, &calls_); });
  script_ = Answer(0, {{"C1", "V1"}, {"C2", "V2"}});
  ASSERT_TRUE(backend.DoDBLogin(Values().Database));
  ASSERT_TRUE(backend.DoOnboaring(Values(), log));
  ASSERT_EQ(flushes.size(), 2u);
  EXPECT_EQ(log.lines.at(flushes[0].lines - 1), "-> GetOnboardingInfo");
  EXPECT_EQ(flushes[0].calls, 0);
  // Every line of the run is out before the rows are committed.
  EXPECT_EQ(flushes[1].lines, log.lines.size());
  EXPECT_EQ(flushes[1].committedCompanies, std::vector<std::string>{"0"});
  EXPECT_EQ(Rows("select count(*) from tvxcs.firmen"), std::vector<std::string>{"2"});
}

TEST_F(RunTest, locked_row_during_post_leaves_the_run_and_keeps_earlier_inserts) {
  ASSERT_TRUE(Run(Answer(0, {{"C1", "V1"}})));
  embedded_.SimulateLockedRows(true);
  // C2 is new (inserted, uncommitted), then C1's e-mail company post meets the lock.
  EXPECT_THROW(
      {
        try {
          Run([](auto& list, auto& returnCode) {
            Answer(0, {{"C2", "V2"}, {"C1", "V1"}})(list, returnCode);
            list->GetItems(1)->SetCompanyEMailAddress("changed@example.org");
          });
        } catch (const std::exception& e) {
          EXPECT_STREQ(e.what(), "Record is locked by another user");
          throw;
        }
      },
      db::EDatabaseError);
  embedded_.SimulateLockedRows(false);
  backend_->LogOff();  // ends normally: commits what the run had inserted before the lock
  EXPECT_EQ(Rows("select PARTNERNUMMER from tvxcs.firmen order by PARTNERNUMMER"),
            (std::vector<std::string>{"V1", "V2"}));
}

// A second connection holds the file's write lock, as another program's open transaction does.
class HeldWriteLock {
 public:
  explicit HeldWriteLock(const std::string& file) {
    sqlite3* raw = nullptr;
    EXPECT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
    db_.reset(raw);
    EXPECT_EQ(sqlite3_exec(raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  }
  void Release() { db_.reset(); }

 private:
  struct Close {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
  };
  std::unique_ptr<sqlite3, Close> db_;
};

TEST_F(RunTest, a_write_lock_held_by_another_session_stops_the_run_on_either_path) {
  // Statements wait briefly here; the lock is held for longer than that.
  db::sqlite::EmbeddedDriver impatient({.busyTimeout = std::chrono::milliseconds(50)});
  directory_ = std::make_unique<db::SettingsDriverDirectory>(settings_, impatient, oracle_);
  struct Case {
    const char* path;
    bool filledBefore;  // a complete run wrote the rows, so this run edits them
    const char* lastLine;
  };
  const Case cases[] = {
      {"insert", false, "  -> Unternehmen -> Insert"},
      {"edit", true, "  -> E-Mail Unternehmen -> Edit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    backend_.reset();
    {
      auto session = Observer();
      for (const char* sql :
           {"delete from tvxcs.optionen", "delete from tvxcs.firmen",
            "delete from tvxcs.EMailUnternehmen", "delete from tvxcs.unternehmen"}) {
        db::OracleQuery(*session, sql).Execute();
      }
      session->Connection().Commit();
    }
    if (c.filledBefore) {
      ASSERT_TRUE(Run(Answer(0, {{"C1", "V1"}, {"C2", "V2"}})));
    }
    const auto changed = [](auto& list, auto& returnCode) {
      Answer(0, {{"C1", "V1"}, {"C2", "V2"}})(list, returnCode);
      for (int i = 0; i < list->Count(); ++i) {
        list->GetItems(i)->SetCompanyEMailAddress("changed@example.org");
      }
    };

    HeldWriteLock lock(file_);
    EXPECT_THROW(Run(changed), db::EDatabaseError);
    ASSERT_FALSE(log_.lines.empty());
    EXPECT_EQ(log_.lines.back(), c.lastLine) << "the run stops at the first write";
    for (const std::string& line : log_.lines) EXPECT_NE(line.rfind("** ", 0), 0u) << line;

    lock.Release();
    backend_->LogOff();
    ASSERT_TRUE(Run(changed));
    EXPECT_EQ(Rows("select PARTNERNUMMER, EMAILADRESSE from tvxcs.firmen order by 1"),
              (std::vector<std::string>{"V1|", "V2|"}));
    EXPECT_EQ(Rows("select EMAILADRESSE from tvxcs.EMailUnternehmen order by 1"),
              (std::vector<std::string>{"changed@example.org", "changed@example.org"}));
  }
  backend_.reset();  // before the driver it logged on with
}

// Runs `sql` on the tenant file with a connection of its own, as the database's owner would.
void ExecOn(const std::string& file, const std::string& sql) {
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
      << sql << ": " << sqlite3_errmsg(raw);
  sqlite3_close(raw);
}

// Rules of the database that refuse one entry's row (a trigger, a check constraint, a value that
// does not convert) fail that insert only: it is logged as its block logs a failed insert, and
// the run goes on as after any of the entry's own errors.
TEST_F(RunTest, rows_refused_by_the_database_rules_are_logged_and_the_run_goes_on) {
  // firmen again, with a check constraint of the site's own.
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(file_.c_str(), &raw), SQLITE_OK);
  sqlite3_stmt* statement = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(raw, "SELECT sql FROM sqlite_schema WHERE name = 'firmen'", -1,
                               &statement, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
  std::string create = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
  sqlite3_finalize(statement);
  sqlite3_close(raw);
  create.insert(create.rfind(')'), ", CONSTRAINT no_v2 CHECK (KURZNAME <> 'Name V2')");
  ExecOn(file_, "DROP TABLE firmen");
  ExecOn(file_, create);
  ExecOn(file_,
         "CREATE TRIGGER refuse_c1 BEFORE INSERT ON unternehmen WHEN NEW.KENNUNGUNTERNEHMEN = "
         "'C1' BEGIN SELECT RAISE(ABORT, 'Unternehmen C1 gesperrt'); END");
  ExecOn(file_,
         "CREATE TRIGGER convert_v3 BEFORE INSERT ON firmen WHEN NEW.PARTNERNUMMER = 'V3' "
         "BEGIN SELECT RAISE(FAIL, 'ORA-01722: invalid number'); END");

  ASSERT_TRUE(Run(Answer(0, {{"C1", "V1"}, {"C2", "V2"}, {"C2", "V3"}, {"C2", "V4"}})));
  const std::vector<std::string> expected = {
      "-> GetOnboardingInfo",
      "Unternehmen: C1 Firma: V1 Name V1",
      "",
      "-> Prüfe Unternehmen",
      "  -> Unternehmen -> Insert",
      "** Fehler: ORA-20000: Unternehmen C1 gesperrt",
      "-> Prüfe E-Mail Unternehmen",
      "  -> E-Mail Unternehmen -> Insert",
      "-> Firmen Basisdaten",
      "  -> E-Mail Firma -> Insert",
      "Unternehmen: C2 Firma: V2 Name V2",
      "",
      "-> Prüfe Unternehmen",
      "  -> Unternehmen -> Insert",
      "-> Prüfe E-Mail Unternehmen",
      "  -> E-Mail Unternehmen -> Insert",
      "-> Firmen Basisdaten",
      "  -> E-Mail Firma -> Insert",
      "** Exception: (InsertFirmaQuery): ORA-02290: check constraint (TVXCS.NO_V2) violated",
      "Unternehmen: C2 Firma: V3 Name V3",
      "",
      "-> Prüfe Unternehmen",
      "  -> Unternehmen -> Exists",
      "-> Prüfe E-Mail Unternehmen",
      "  -> E-Mail Unternehmen -> Edit",
      "-> Firmen Basisdaten",
      "  -> E-Mail Firma -> Insert",
      "** Exception: (InsertFirmaQuery): ORA-01722: invalid number",
      "Unternehmen: C2 Firma: V4 Name V4",
      "",
      "-> Prüfe Unternehmen",
      "  -> Unternehmen -> Exists",
      "-> Prüfe E-Mail Unternehmen",
      "  -> E-Mail Unternehmen -> Edit",
      "-> Firmen Basisdaten",
      "  -> E-Mail Firma -> Insert",
  };
  EXPECT_EQ(log_.lines, expected);
  EXPECT_EQ(Rows("select KENNUNGUNTERNEHMEN from tvxcs.unternehmen"),
            std::vector<std::string>{"C2"});
  EXPECT_EQ(Rows("select PARTNERNUMMER from tvxcs.firmen order by 1"),
            (std::vector<std::string>{"V1", "V4"}));
  EXPECT_EQ(Rows("select count(*) from tvxcs.optionen"), std::vector<std::string>{"4"});
}

// A post refused by a trigger, and a trigger that rolls the whole transaction back, still stop
// the run: the run goes on only after an insert's own error, with its transaction intact.
TEST_F(RunTest, a_refused_post_or_a_rolled_back_transaction_stops_the_run) {
  struct Case {
    const char* name;
    const char* trigger;
    bool filledBefore;
    const char* message;
  };
  const Case cases[] = {
      {"a post refused by a trigger",
       "CREATE TRIGGER refuse BEFORE UPDATE ON EMailUnternehmen "
       "BEGIN SELECT RAISE(ABORT, 'Aenderung gesperrt'); END",
       true, "ORA-20000: Aenderung gesperrt"},
      {"an insert whose trigger rolls back",
       "CREATE TRIGGER refuse BEFORE INSERT ON firmen WHEN NEW.PARTNERNUMMER = 'V2' "
       "BEGIN SELECT RAISE(ROLLBACK, 'alles zurueck'); END",
       false,
       "The database rolled back the transaction after this error: ORA-20000: alles zurueck "
       "(nothing written since the last commit was kept)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    backend_.reset();
    for (const char* sql :
         {"DROP TRIGGER IF EXISTS refuse", "DELETE FROM optionen", "DELETE FROM firmen",
          "DELETE FROM EMailUnternehmen", "DELETE FROM unternehmen"}) {
      ExecOn(file_, sql);
    }
    if (c.filledBefore) {
      ASSERT_TRUE(Run(Answer(0, {{"C1", "V1"}, {"C2", "V2"}})));
      ExecOn(file_, "UPDATE EMailUnternehmen SET EMAILADRESSE = 'old@example'");
    }
    ExecOn(file_, c.trigger);
    try {
      Run(Answer(0, {{"C1", "V1"}, {"C2", "V2"}, {"C3", "V3"}}));
      ADD_FAILURE() << "the run went on";
    } catch (const db::EDatabaseError& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
    for (const std::string& line : log_.lines) EXPECT_NE(line, "Unternehmen: C3 Firma: V3 Name V3");
    backend_->LogOff();
    if (!c.filledBefore) {
      // Nothing of the run is left, and nothing after the rollback was written on its own.
      EXPECT_EQ(Rows("select count(*) from tvxcs.unternehmen"), std::vector<std::string>{"0"});
      EXPECT_EQ(Rows("select count(*) from tvxcs.firmen"), std::vector<std::string>{"0"});
    }
  }
  backend_.reset();
}

}  // namespace
}  // namespace zarno::onboarding::testing
