// doctor --service against the simulator on loopback, over the real HTTPS stack: a sound
// service, certificates that expire, have expired or come from another CA, and descriptions
// that differ from the contract. No check calls an operation: no POST reaches the simulator.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/DoctorReport.h"
#include "tests/support/CliTestSupport.h"
#include "tools/datahub-sim/SimWsdl.h"

namespace zarno::cli::testing {
namespace {

using testsupport::SimCertificate;

// Starts a simulator, points a settings file at it, runs doctor --service and looks for expected
// lines in the report. Serve has to come before Doctor: it starts the server, then writes the
// settings with the address only a bound server knows, and Doctor afterwards asks that same server
// for its request count. The tables of cases vary either the certificate or the description, the
// latter by editing the generated WSDL tree before it is served.
constexpr const char* kNamespace = "http://tempuri.org/";

// One line has to satisfy all three parts, so the right finding under another status does not
// count.
struct Expected {
  std::string status;   // "ok", "warning", "failure"
  std::string check;    // the check's name, exactly
  std::string finding;  // a part of the finding
};

class DoctorService : public ::testing::Test {
 protected:
  void SetUp() override {
    // Names the file before it exists; Serve writes it, and writes it anew for each simulator.
    environment_.Set("ZARNO_ONBOARDING_SETTINGS", (dir_.Path() / "doctor.ini").string());
  }

  // A simulator with that certificate (over plain http where this build serves no HTTPS), and
  // the description `change` makes of the one it would serve.
  void Serve(SimCertificate certificate = SimCertificate::kTrusted,
             const std::function<void(pugi::xml_node)>& change = {}) {
    sim::SimServerOptions options;
    // Over plain http both paths stay empty and the certificate asked for plays no part.
    if (testsupport::DefaultSimTransport() == testsupport::SimTransport::kHttps)
      std::tie(options.certFile, options.keyFile) = testsupport::CertificateFiles(certificate);
    // Without a change the option stays unset and the simulator serves its own description.
    if (change) {
      // The port is known only once the server is bound; the description names no address
      // the check reads, so a placeholder stands for it.
      pugi::xml_document document;
      const std::string wsdl = sim::ServiceWsdl(kNamespace, "https://127.0.0.1/onboarding");
      ASSERT_TRUE(document.load_string(wsdl.c_str()));
      // The callback gets the root element, so the cases below start their paths at its children.
      // A pugixml node is a handle: edits made through it land in this document.
      change(document.document_element());
      std::ostringstream out;
      document.save(out);
      options.description = out.str();
    }
    // In a loop the new simulator is built before the assignment destroys the previous one, so for
    // a moment both exist.
    sim_ = std::make_unique<sim::SimServer>(sim::ParseSimFixture(kSimFixtureJson), options);
    sim_->Start();
    // Written after the start because the URL carries the port. The CA file is the same whatever
    // certificate is served, and that is what makes a certificate from another CA fail.
    WriteFile(dir_.Path() / "doctor.ini",
              "[Onboarding]\nOnboardingServiceURL=" + sim_->Url() + "\nServiceAPIKey=" + kApiKey +
                  "\nInternalLogonPassword=" + kInternalPassword + "\nServiceCAFile=" +
                  testsupport::SharedTestCertificates().caFile.string() + "\n");
  }

  // Runs doctor --service and checks what every run must keep to: one line per check, no
  // secret shown, no POST at the simulator.
  CliResult Doctor(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> arguments{"doctor", "--service"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    CliResult result = RunCli(arguments);
    // The count stays 0 even in runs that fetched the description, so that fetch is not part of
    // it.
    EXPECT_EQ(sim_->RequestCount(), 0u) << "a POST reached the simulator";
    // Findings belong on stdout, failures included; a run that prints to stderr fails here.
    EXPECT_EQ(result.err, "");
    return result;
  }

  static bool HasLine(const CliResult& result, const Expected& expected) {
    std::string start = expected.status;
    // Pads the status to the report's column: "ok" gets seven blanks, "warning" and "failure" two
    // each.
    start.resize(9, ' ');
    // The colon closes the name, so "certificate 1" does not match a line about "certificate 10".
    start += expected.check + ": ";
    for (const std::string& line : Lines(result.out)) {
      if (line.starts_with(start) && line.find(expected.finding) != std::string::npos) return true;
    }
    return false;
  }

  // Members are destroyed in reverse order: the simulator goes first, then the environment, and
  // the folder with the settings file last.
  testsupport::TempDir dir_;
  ScopedEnvironment environment_;
  std::unique_ptr<sim::SimServer> sim_;
};

TEST_F(DoctorService, finds_nothing_wrong_with_the_simulator) {
  Serve();
  const CliResult result = Doctor();
  EXPECT_EQ(result.status, kExitOk) << result.out;
  for (const std::string& line : Lines(result.out)) EXPECT_TRUE(line.starts_with("ok ")) << line;
  const bool https = testsupport::SimServesHttps();
  const std::string url = sim_->Url();
  // The TLS line is expected in either build; without HTTPS it is still ok and says "not used".
  for (const Expected& expected : {
           Expected{"ok", "service address", url},
           Expected{"ok", "proxy", "none: a loopback address never goes through a proxy"},
           Expected{"ok", "TLS handshake", https ? "TLSv1." : "not used"},
           Expected{"ok", "service description", "?wsdl ("},
           Expected{"ok", "target namespace", "http://tempuri.org/ (ServiceNamespace)"},
           Expected{"ok", "operations", "the 18 operations"},
           Expected{"ok", "records", "the 19 records and lists"},
       })
    EXPECT_TRUE(HasLine(result, expected)) << expected.check << "\n" << result.out;
  // Over plain http no certificate is presented, so these two lines are asked for only with HTTPS.
  if (https) {
    EXPECT_TRUE(HasLine(result, {"ok", "certificate 1", "CN = localhost; issuer"})) << result.out;
    EXPECT_TRUE(HasLine(result, {"ok", "certificate verification", "verified against"}));
  }

  // The same checks as one line of JSON.
  const CliResult json = Doctor({"--json"});
  EXPECT_EQ(json.status, kExitOk);
  const auto document = nlohmann::json::parse(json.out);
  EXPECT_EQ(document["result"], "ok");
  // The text report has one line per check, so both runs must agree in number. ASSERT stops at a
  // mismatch, before the first check is looked into.
  ASSERT_EQ(document["checks"].size(), Lines(result.out).size());
  EXPECT_EQ(document["checks"][0]["check"], "settings");
  EXPECT_EQ(document["checks"][0]["status"], "ok");
  // An ok check has nothing to fix and carries null. The document is const, so the lookup cannot
  // create that null itself, as it would in a mutable one.
  EXPECT_TRUE(document["checks"][0]["fix"].is_null());
}

// A certificate close to its end only warns, and the description is still read and compared. In
// the other three cases verification fails, the description is not fetched, and the run counts as
// failed.
TEST_F(DoctorService, judges_the_certificate_the_service_presents) {
  ZARNO_SKIP_WITHOUT_HTTPS_SERVERS();
  const std::string ca = testsupport::SharedTestCertificates().caFile.string();
  struct Case {
    SimCertificate certificate;
    int status;
    std::vector<Expected> lines;
  };
  // With a wrong host or another CA the certificate's own line stays ok and the failure stands at
  // the verification; an expired one fails on both lines.
  const Case cases[] = {
      {SimCertificate::kExpiringSoon,
       kExitDoctorWarnings,
       {{"warning", "certificate 1", "expires in "},
        {"ok", "certificate verification", "verified"},
        {"ok", "records", "match"}}},
      {SimCertificate::kExpired,
       kExitDoctorFailures,
       {{"failure", "certificate 1", "expires Feb  1 00:00:00 2020 GMT: expired"},
        {"failure", "certificate verification",
         "certificate has expired; fix: the service's operator renews the expired certificate"},
        {"warning", "service description", "not fetched"}}},
      {SimCertificate::kWrongHost,
       kExitDoctorFailures,
       {{"ok", "certificate 1", "subject O = zarno-onboarding tests, CN = wrong-host.invalid"},
        {"failure", "certificate verification",
         "not verified against ServiceCAFile=" + ca + ": SSL: "},
        {"warning", "service description", "not fetched"}}},
      {SimCertificate::kOtherCa,
       kExitDoctorFailures,
       {{"ok", "certificate 1", "issuer O = zarno-onboarding tests, CN = another test CA"},
        {"failure", "certificate verification",
         "not verified against ServiceCAFile=" + ca + ": SSL certificate problem: "},
        {"warning", "service description", "not fetched"}}},
  };
  for (const Case& c : cases) {
    // The enumerator's number tells which row failed.
    SCOPED_TRACE(static_cast<int>(c.certificate));
    Serve(c.certificate);
    const CliResult result = Doctor();
    EXPECT_EQ(result.status, c.status) << result.out;
    for (const Expected& expected : c.lines)
      EXPECT_TRUE(HasLine(result, expected)) << expected.check << "\n" << result.out;
  }
}

// The named child of `parent` whose attribute "name" is `name`.
pugi::xml_node Named(pugi::xml_node parent, const char* element, const char* name) {
  // Gives a null node when nothing matches; pugixml ignores edits on a null node, so a misspelt
  // name leaves the description as it was.
  return parent.find_child_by_attribute(element, "name", name);
}
// Leads to the fields of a named record. pugixml compares names as written, prefix included, so
// this depends on the description using "xs:" for the schema namespace.
pugi::xml_node Sequence(pugi::xml_node definitions, const char* type) {
  return Named(definitions.child("types").child("xs:schema"), "xs:complexType", type)
      .child("xs:sequence");
}

// The cases fix how differences are graded. What the run needs and finds missing, or of another
// kind, is a failure; an extra field, another order or an operation the run does not use is a
// warning; another name for list items is no difference at all.
TEST_F(DoctorService, holds_the_published_description_against_the_contract) {
  struct Case {
    const char* name;
    std::function<void(pugi::xml_node)> change;
    int status;
    Expected line;
  };
  const Case cases[] = {
      {"another namespace",
       [](pugi::xml_node d) { d.attribute("targetNamespace").set_value("urn:other"); },
       kExitDoctorFailures,
       {"failure", "target namespace",
        "the service's is \"urn:other\", ServiceNamespace is \"http://tempuri.org/\"; fix: set "
        "ServiceNamespace=urn:other in [Onboarding] of "}},
      {"missing operation",
       [](pugi::xml_node d) {
         // The operation is removed from portType alone, and that is enough for it to count as not
         // published.
         pugi::xml_node port = d.child("portType");
         port.remove_child(Named(port, "operation", "GetOnboardingInfo"));
       },
       kExitDoctorFailures,
       {"failure", "operation GetOnboardingInfo", "not published by the service"}},
      {"missing operation the run does not use",
       [](pugi::xml_node d) {
         // The same edit as above on an operation the run does not use, which lowers the result
         // from failure to warning.
         pugi::xml_node port = d.child("portType");
         port.remove_child(Named(port, "operation", "DropMessageQueue"));
       },
       kExitDoctorWarnings,
       {"warning", "operation DropMessageQueue", "not published by the service"}},
      {"missing field",
       [](pugi::xml_node d) {
         pugi::xml_node fields = Sequence(d, "TOnboardInfo");
         fields.remove_child(Named(fields, "xs:element", "ZIPPassword"));
       },
       kExitDoctorFailures,
       {"failure", "record TOnboardInfo",
        "field ZIPPassword (string) is missing from the service"}},
      {"extra field",
       [](pugi::xml_node d) {
         // Added at the end, so the known fields keep their order and the extra field is the only
         // difference.
         pugi::xml_node field = Sequence(d, "TOnboardInfo").append_child("xs:element");
         field.append_attribute("name").set_value("Region");
         field.append_attribute("type").set_value("xs:string");
       },
       kExitDoctorWarnings,
       {"warning", "record TOnboardInfo",
        "field Region (string) is at the service only; this client leaves it out"}},
      {"reordered fields",
       [](pugi::xml_node d) {
         // Moves the first field behind the last: ReturnCode, ReturnText becomes ReturnText,
         // ReturnCode.
         pugi::xml_node fields = Sequence(d, "TReturnCode");
         fields.append_move(fields.first_child());
       },
       kExitDoctorWarnings,
       {"warning", "record TReturnCode",
        "fields in another order at the service: ReturnText, ReturnCode (this client: "
        "ReturnCode, ReturnText)"}},
      {"another kind",
       [](pugi::xml_node d) {
         // Name and position stay, only the type changes, so the kind is compared on its own.
         Named(Sequence(d, "TReturnCode"), "xs:element", "ReturnCode")
             .attribute("type")
             .set_value("xs:string");
       },
       kExitDoctorFailures,
       {"failure", "record TReturnCode",
        "field ReturnCode is string at the service, Integer in this client"}},
      {"not a description",
       [](pugi::xml_node d) { d.set_name("html"); },
       kExitDoctorWarnings,
       {"warning", "service description",
        "is not a WSDL document: its root element is \"html\", not \"definitions\"; the "
        "namespace, operations and records were not checked"}},
      {"list items under another name, read by position",
       [](pugi::xml_node d) {
         // Items of a list are read by position, so the new name "item" must leave the records
         // line ok.
         Sequence(d, "TOnboardingList").child("xs:element").attribute("name").set_value("item");
       },
       kExitOk,
       {"ok", "records", "match field for field"}},
      {"list items of another kind",
       [](pugi::xml_node d) {
         // The kind of the items does matter. The finding names the type without its "tns:"
         // prefix.
         Sequence(d, "TOnboardingList")
             .child("xs:element")
             .attribute("type")
             .set_value("tns:TVendor");
       },
       kExitDoctorFailures,
       {"failure", "list TOnboardingList",
        "items are TVendor at the service, TOnboardInfo in this client"}},
      {"another kind in the request",
       [](pugi::xml_node d) {
         // The request's type has no name of its own but sits inside the element, so Sequence,
         // which looks for a named type, cannot reach it.
         pugi::xml_node wrapper = Named(d.child("types").child("xs:schema"), "xs:element",
                                        "TVXDataHUB___GetOnboardingInfo");
         // The reverse of the ReturnCode case: a string turned into xs:int, which the finding
         // calls Integer.
         Named(wrapper.child("xs:complexType").child("xs:sequence"), "xs:element", "OnboardingPin")
             .attribute("type")
             .set_value("xs:int");
       },
       kExitDoctorFailures,
       {"failure", "operation GetOnboardingInfo (request)",
        "field OnboardingPin is Integer at the service, string in this client"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The description is generated afresh for each case, so no edit carries over. The trusted
    // certificate keeps certificate findings out of the status.
    Serve(SimCertificate::kTrusted, c.change);
    const CliResult result = Doctor();
    EXPECT_EQ(result.status, c.status) << result.out;
    // Only the named line is looked for; the exit status above catches a worse finding elsewhere
    // in the report.
    EXPECT_TRUE(HasLine(result, c.line)) << result.out;
  }
}

TEST_F(DoctorService, a_json_flag_without_a_check_mode_is_a_usage_error) {
  // Calls RunCli directly, because Doctor needs a simulator from Serve and expects nothing on
  // stderr, where this message appears.
  const CliResult result = RunCli({"doctor", "--json"});
  EXPECT_EQ(result.status, kExitUsage);
  EXPECT_NE(result.err.find("--json goes with --service"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace zarno::cli::testing
