#include <memory>
#include <string>
#include <vector>

#include "db/OracleQuery.h"
#include "tests/e2e/E2eFixture.h"

namespace zarno::e2e {
namespace {

using Row = std::map<std::string, std::string>;

const Row kCompanyRow = {
    {"MANDANT", "1"},
    {"KENNUNGUNTERNEHMEN", "E2E-4711"},
    {"KURZNAME", "E2E-4711"},
    {"ABBAUAUFMASSNUMMER", "0"},
};
const Row kEMailCompanyRow = {
    {"MANDANT", "1"},
    {"KENNUNGUNTERNEHMEN", "E2E-4711"},
    {"BEZEICHNUNG", "E2E-4711"},
    {"EMAILADRESSE", "onboarding@muster.example"},
    {"DATEIFORMAT", "1"},
    {"EMAILSYSTEM", "TVX"},
    {"ENCRYPTIONMETHOD", "3"},
    {"MAXEMAILSIZEINMB", "0"},
    {"MESSAGEQUEUENAME", "MQ-4711"},
    {"DATENTRANSFERMEDIUM", "MSG-Queue"},
};
const Row kVendorRow = {
    {"MANDANT", "1"},
    {"KENNUNGUNTERNEHMEN", "E2E-4711"},
    {"PARTNERNUMMER", "V100"},
    {"KURZNAME", kV100Name},
    {"DATENTRANSFERMEDIUM", "MSG-Queue"},
    {"DATEIFORMAT", "BS-KS XML"},
    {"ZIPWAREPASSWORT", "Zip-Secret-100"},
    {"EMAILPIN", "MailPin-Secret-100"},
    {"MESSAGEQUEUENAME", "MQ-V100"},
    {"MESSAGEQUEUEUSERNAME", "mq-user-v100"},
    {"MESSAGEQUEUEPASSWORD", "Queue-Secret-100"},
    {"EMAILINAKTIV", "0"},
    {"STLVNICHTSENDEN", "0"},
    {"LOCKRELEASE", "0"},
};

const std::vector<std::string> kOptionRows = {
    "1|SYSDBA|CONTRACTORMESSAGEQUEUE|True", "1|SYSDBA|MESSAGEQUEUEAKTIV|True",
    "1|TVXBATCH|CONTRACTORMESSAGEQUEUE|True", "1|TVXBATCH|MESSAGEQUEUEAKTIV|True"};
const char kOptionSql[] =
    "select MANDANT, USERNAME, OPTIONID, WERT from tvxcs.optionen order by USERNAME, OPTIONID";

TEST_F(E2eTest, new_tenant_gets_the_rows_of_the_answer_and_a_second_run_updates_them) {
  ASSERT_EQ(Run(), onboarding::LogPageOutcome::RunCompleted);
  EXPECT_EQ(log_.lines, Concat({kHeaderLines,
                                {"-> GetOnboardingInfo"},
                                EntryLines("V100", kV100Name, false, false),
                                kCompletedLines}));

  // Committed by the run itself: another session sees every row before the log-off.
  const auto companies = Table("select * from tvxcs.unternehmen");
  ASSERT_EQ(companies.size(), 1u);
  ExpectRow(companies[0], kCompanyRow);
  const auto emailCompanies = Table("select * from tvxcs.EMailUnternehmen");
  ASSERT_EQ(emailCompanies.size(), 1u);
  ExpectRow(emailCompanies[0], kEMailCompanyRow);
  const auto vendors = Table("select * from tvxcs.firmen");
  ASSERT_EQ(vendors.size(), 1u);
  ExpectRow(vendors[0], kVendorRow);  // ONBOARDINGKEY, ONBOARDINGPIN and the rest stay NULL
  EXPECT_EQ(Rows(kOptionSql), kOptionRows);

  // What ZARNO's users changed meanwhile, and a queue password the service has since renewed.
  {
    auto session = Observer();
    for (const char* sql :
         {"update tvxcs.unternehmen set KURZNAME = 'Eigener Name'",
          "update tvxcs.EMailUnternehmen set BEZEICHNUNG = 'Eigene Bezeichnung', "
          "EMAILADRESSE = 'alt@muster.example'",
          "update tvxcs.firmen set KURZNAME = 'Eigene Firma', EMAILADRESSE = 'firma@x.example', "
          "MESSAGEQUEUEPASSWORD = 'old', ONBOARDINGKEY = 'ok', ONBOARDINGPIN = 'op'",
          "update tvxcs.optionen set WERT = 'False'"}) {
      db::OracleQuery query(*session, sql);
      query.Execute();
    }
    session->LogOff();
  }

  ASSERT_EQ(Run(), onboarding::LogPageOutcome::RunCompleted);
  EXPECT_EQ(log_.lines, Concat({kHeaderLines,
                                {"-> GetOnboardingInfo"},
                                EntryLines("V100", kV100Name, true, true),
                                kCompletedLines}));
  Row company = kCompanyRow;
  company["KURZNAME"] = "Eigener Name";
  Row emailCompany = kEMailCompanyRow;
  emailCompany["BEZEICHNUNG"] = "Eigene Bezeichnung";
  Row vendor = kVendorRow;
  vendor.insert_or_assign("KURZNAME", "Eigene Firma");
  vendor.insert_or_assign("EMAILADRESSE", "firma@x.example");
  vendor.insert_or_assign("ONBOARDINGKEY", "ok");
  vendor.insert_or_assign("ONBOARDINGPIN", "op");
  const auto companiesAgain = Table("select * from tvxcs.unternehmen");
  ASSERT_EQ(companiesAgain.size(), 1u);
  ExpectRow(companiesAgain[0], company);
  const auto emailCompaniesAgain = Table("select * from tvxcs.EMailUnternehmen");
  ASSERT_EQ(emailCompaniesAgain.size(), 1u);
  ExpectRow(emailCompaniesAgain[0], emailCompany);  // EMAILADRESSE from the answer again
  const auto vendorsAgain = Table("select * from tvxcs.firmen");
  ASSERT_EQ(vendorsAgain.size(), 1u);
  ExpectRow(vendorsAgain[0], vendor);  // MESSAGEQUEUEPASSWORD from the answer again
  EXPECT_EQ(Rows(kOptionSql), kOptionRows);
}

TEST_F(E2eTest, request_carries_api_key_key_and_pin_in_order_as_typed) {
  ASSERT_EQ(Run(), onboarding::LogPageOutcome::RunCompleted);
  const auto request = sim_->Server().LastRequest();
  ASSERT_TRUE(request.has_value());
  EXPECT_EQ(request->path, "/onboarding");
  EXPECT_NE(request->body.find(
                std::string("<v1:APIKey>") + kApiKey + "</v1:APIKey><v1:OnboardingKey>" + kKey +
                "</v1:OnboardingKey><v1:OnboardingPin>" + kPin + "</v1:OnboardingPin>"),
            std::string::npos)
      << request->body;
  EXPECT_EQ(sim_->Server().LastRejection(), "");
}

TEST_F(E2eTest, two_vendors_of_one_company_give_one_company_and_two_vendor_rows) {
  ASSERT_EQ(Run(Values("TWO VENDORS")), onboarding::LogPageOutcome::RunCompleted);
  EXPECT_EQ(log_.lines, Concat({kHeaderLines,
                                {"-> GetOnboardingInfo"},
                                EntryLines("V100", kV100Name, false, false),
                                EntryLines("V200", "Beispiel Spedition AG", true, false),
                                kCompletedLines}));
  EXPECT_EQ(Rows("select count(*) from tvxcs.unternehmen"), std::vector<std::string>{"1"});
  EXPECT_EQ(Rows("select count(*) from tvxcs.EMailUnternehmen"), std::vector<std::string>{"1"});
  EXPECT_EQ(Rows("select PARTNERNUMMER, KURZNAME, MESSAGEQUEUENAME, MESSAGEQUEUEPASSWORD "
                 "from tvxcs.firmen order by PARTNERNUMMER"),
            (std::vector<std::string>{"V100|" + kV100Name + "|MQ-V100|Queue-Secret-100",
                                      "V200|Beispiel Spedition AG|MQ-V200|Queue-Secret-200"}));
}

TEST_F(E2eTest, empty_list_writes_only_the_option_rows) {
  ASSERT_EQ(Run(Values("EMPTY")), onboarding::LogPageOutcome::RunCompleted);
  EXPECT_EQ(log_.lines, Concat({kHeaderLines, {"-> GetOnboardingInfo"}, kCompletedLines}));
  EXPECT_EQ(Rows("select count(*) from tvxcs.unternehmen"), std::vector<std::string>{"0"});
  EXPECT_EQ(Rows(kOptionSql), kOptionRows);
}

// Where the run is pointed: the trusted simulator, one presenting a self-signed certificate,
// or a loopback port where nothing listens.
enum class Service { kTrusted, kSelfSigned, kClosedPort };

struct FailedRunCase {
  const char* name;
  Service service;
  const char* key;
  const char* pin;
  std::vector<std::string> runLines;  // after the header, before the closing lines
  bool reachesService;
  const char* transportText = "";  // part of libcurl's text for a failed exchange
};

TEST_F(E2eTest, failed_calls_and_refused_answers_end_the_run_and_write_nothing) {
  // The untrusted certificate needs the simulator over HTTPS; without it that case is left out.
  std::unique_ptr<testsupport::InProcessSim> selfSigned;
  if (testsupport::SimServesHttps())
    selfSigned = std::make_unique<testsupport::InProcessSim>(
        sim::ParseSimFixture(kSimFixtureJson), testsupport::SimTransport::kHttps,
        testsupport::SimCertificate::kSelfSigned);
  std::string closedUrl;
  {
    testsupport::InProcessSim gone(sim::ParseSimFixture(kSimFixtureJson));
    closedUrl = gone.Url();
  }
  const FailedRunCase cases[] = {
      {"wrong PIN: return code 1 with the hint",
       Service::kTrusted,
       kKey,
       "Pin-Secret-0816",
       {"-> GetOnboardingInfo", "** Fehler: 1 -> Onboarding key or PIN unknown", "",
        "** Bitte prüfen Sie den Onboarding Key/Pin"},
       true},
      {"the key without its blanks is another key",
       Service::kTrusted,
       "E2E KEY 4711",
       kPin,
       {"-> GetOnboardingInfo", "** Fehler: 1 -> Onboarding key or PIN unknown", "",
        "** Bitte prüfen Sie den Onboarding Key/Pin"},
       true},
      {"another return code: no hint",
       Service::kTrusted,
       "LOCKED",
       kPin,
       {"-> GetOnboardingInfo", "** Fehler: 7 -> Onboarding gesperrt"},
       true},
      {"SOAP fault",
       Service::kTrusted,
       "FAULT",
       kPin,
       {"-> GetOnboardingInfo",
        "** Exception: An exception was raised on the server: Unknown onboarding entry"},
       true},
      {"untrusted certificate",
       Service::kSelfSigned,
       kKey,
       kPin,
       {"-> GetOnboardingInfo"},
       false,
       "certificate"},
      {"nothing listens",
       Service::kClosedPort,
       kKey,
       kPin,
       {"-> GetOnboardingInfo"},
       false,
       "Couldn't connect"},
  };
  for (const FailedRunCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.service == Service::kSelfSigned && !selfSigned) continue;
    switch (c.service) {
      case Service::kTrusted:
        UseService(*sim_);
        break;
      case Service::kSelfSigned:
        UseService(*selfSigned);
        break;
      case Service::kClosedPort:
        settings_.OnboardingServiceURL = closedUrl;
        break;
    }
    const std::size_t trustedRequests = sim_->Server().RequestCount();
    EXPECT_EQ(Run(Values(c.key, c.pin)), onboarding::LogPageOutcome::RunFailed);
    ASSERT_GE(log_.lines.size(), kHeaderLines.size() + kFailedLines.size());
    const std::vector<std::string> runLines(log_.lines.begin() + kHeaderLines.size(),
                                            log_.lines.end() - kFailedLines.size());
    if (c.reachesService) {
      EXPECT_EQ(runLines, c.runLines);
      EXPECT_EQ(sim_->Server().RequestCount(), trustedRequests + 1);
    } else {
      // The transport's own text (port and timing vary): only its shape is ours.
      ASSERT_EQ(runLines.size(), 2u);
      EXPECT_EQ(runLines[0], c.runLines[0]);
      EXPECT_EQ(runLines[1].rfind("** Exception: ", 0), 0u) << runLines[1];
      EXPECT_NE(runLines[1].find(c.transportText), std::string::npos) << runLines[1];
    }
    EXPECT_EQ(std::vector<std::string>(log_.lines.end() - kFailedLines.size(), log_.lines.end()),
              kFailedLines);
  }
  if (selfSigned) {
    EXPECT_EQ(selfSigned->Server().RequestCount(), 0u);  // no request body reached the server
  }
  for (const char* table : {"unternehmen", "EMailUnternehmen", "firmen", "optionen"}) {
    SCOPED_TRACE(table);
    EXPECT_EQ(Rows(std::string("select count(*) from tvxcs.") + table),
              std::vector<std::string>{"0"});
  }
}

}  // namespace
}  // namespace zarno::e2e
