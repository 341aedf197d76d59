// The DataHUB simulator over real HTTPS, driven by the client's HTTP channel and hand-written
// request documents.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <pugixml.hpp>
#include <sstream>

#include "datahub/ROExceptions.h"
#include "datahub/http/CurlHttpChannel.h"
#include "tests/support/SimTestSupport.h"
#include "tools/datahub-sim/SimFixture.h"
#include "tools/datahub-sim/SimOperations.h"

namespace tvx::sim {
namespace {

using datahub::http::CurlHttpChannel;
using testsupport::ChildSim;
using testsupport::InProcessSim;
using testsupport::TestDataDir;

constexpr const char* kApiKey = "TEST-API-KEY-0000-0000-0000-00001";
constexpr const char* kClientId = "{0C5E3A8D-1B2F-4C6D-9E7A-2B3C4D5E6F70}";

std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else
      out += c;
  }
  return out;
}

// A request as the client writes it; `params` are the parameter elements already written.
std::string Request(const std::string& operation, const std::string& params,
                    const std::string& ns = "http://tempuri.org/") {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><SOAP-ENV:Envelope "
         "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
         "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:HNS=\"" +
         ns +
         "\" xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Header>"
         "<ROClientIDHeader SOAP-ENV:mustUnderstand=\"0\" xmlns=\"" +
         ns + "\"><ID>" + kClientId +
         "</ID></ROClientIDHeader></SOAP-ENV:Header><SOAP-ENV:Body xmlns:ro=\"" + ns +
         "\"><v1:TVXDataHUB___" + operation + " xmlns:v1=\"" + ns + "\">" + params +
         "</v1:TVXDataHUB___" + operation + "></SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

std::string Param(const std::string& name, const std::string& value) {
  return "<v1:" + name + ">" + Escape(value) + "</v1:" + name + ">";
}

std::string OnboardingInfoRequest(const std::string& key, const std::string& pin,
                                  const std::string& apiKey = kApiKey) {
  return Request("GetOnboardingInfo", Param("APIKey", apiKey) + Param("OnboardingKey", key) +
                                          Param("OnboardingPin", pin));
}

std::unique_ptr<CurlHttpChannel> ChannelFor(const std::string& url, const std::string& caFile,
                                            const std::string& operation = "GetOnboardingInfo") {
  auto channel = std::make_unique<CurlHttpChannel>(caFile);
  channel->SetTargetUrl(url);
  channel->SetHeader("SOAPAction", "\"urn:TVXDataHUB-TVXDataHUB#" + operation + "\"");
  channel->SetHeader("Content-Type", "text/xml; charset=utf-8");
  return channel;
}

std::string_view Local(const char* name) {
  std::string_view view(name);
  const auto colon = view.find(':');
  return colon == std::string_view::npos ? view : view.substr(colon + 1);
}

pugi::xml_node Child(pugi::xml_node node, std::string_view local) {
  for (pugi::xml_node child : node.children()) {
    if (child.type() == pugi::node_element && Local(child.name()) == local) return child;
  }
  return {};
}

bool IsNil(pugi::xml_node node) {
  for (pugi::xml_attribute a : node.attributes()) {
    if (Local(a.name()) == "nil" && std::string_view(a.value()) == "true") return true;
  }
  return false;
}

// The response read the way the tool reads it: by local name, in any order.
struct Reply {
  pugi::xml_document document;
  pugi::xml_node response;
  std::string responseName;
  std::vector<std::string> order;  // local names of the response element's children

  explicit Reply(const std::string& body) {
    EXPECT_TRUE(document.load_string(body.c_str())) << body;
    response = Child(Child(document.document_element(), "Body"), "");
    for (pugi::xml_node child : Child(document.document_element(), "Body").children()) {
      if (child.type() == pugi::node_element) {
        response = child;
        break;
      }
    }
    responseName = std::string(Local(response.name()));
    for (pugi::xml_node child : response.children()) {
      if (child.type() == pugi::node_element) order.emplace_back(Local(child.name()));
    }
  }
  int ReturnCode() const {
    return Child(Child(response, "ReturnCode"), "ReturnCode").text().as_int(-1);
  }
  std::string ReturnText() const {
    return Child(Child(response, "ReturnCode"), "ReturnText").text().get();
  }
  std::vector<pugi::xml_node> Entries() const {
    std::vector<pugi::xml_node> items;
    for (pugi::xml_node item : Child(response, "OnboardingInfo").children()) {
      if (item.type() == pugi::node_element) items.push_back(item);
    }
    return items;
  }
  std::string Field(std::size_t entry, std::string_view name) const {
    return Child(Entries().at(entry), name).text().get();
  }
};

class DatahubSim : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    sim_ = InProcessSim::FromFile(TestDataDir() / "sim" / "behaviours.json");
  }
  static void TearDownTestSuite() { sim_.reset(); }
  static std::string Call(const std::string& body,
                          const std::string& operation = "GetOnboardingInfo") {
    return ChannelFor(sim_->Url(), sim_->CaFile().string(), operation)->Post(body);
  }
  static inline std::unique_ptr<InProcessSim> sim_;
};

TEST_F(DatahubSim, answers_onboarding_info_as_a_server_of_this_kind_writes_it) {
  const std::string body = Call(OnboardingInfoRequest("OK", "1234"));
  Reply reply(body);
  EXPECT_EQ(reply.responseName, "TVXDataHUB___GetOnboardingInfoResponse");
  EXPECT_EQ(reply.order, (std::vector<std::string>{"OnboardingInfo", "ReturnCode"}));
  ASSERT_EQ(reply.Entries().size(), 2u);
  EXPECT_EQ(Local(reply.Entries()[0].name()), "TOnboardInfo");
  std::vector<std::string> fields;
  for (pugi::xml_node field : reply.Entries()[0].children())
    fields.emplace_back(Local(field.name()));
  const auto declared = OnboardInfoFields();
  EXPECT_EQ(fields, std::vector<std::string>(declared.begin(), declared.end()));
  EXPECT_EQ(reply.Field(0, "VendorID"), "V100");
  EXPECT_EQ(reply.Field(1, "VendorName"), "Beispiel Transporte AG & Co. <KG>");
  EXPECT_EQ(reply.Field(1, "OnboardKey"), "OK");
  EXPECT_EQ(reply.Field(1, "OnboardPIN"), "1234");
  EXPECT_EQ(reply.ReturnCode(), 0);
  // The client identifier comes back in the header.
  EXPECT_NE(body.find(std::string("<ID>") + kClientId + "</ID>"), std::string::npos);
  EXPECT_EQ(sim_->Server().LastRejection(), "");
  EXPECT_EQ(sim_->Server().LastRequest()->path, "/onboarding");
}

TEST_F(DatahubSim, return_codes_follow_key_pin_and_api_key) {
  struct Case {
    const char* name;
    std::string key, pin, apiKey;
    int code;
    std::string text;
    std::size_t entries;
  } cases[] = {
      {"unknown key", "NOPE", "1234", kApiKey, 1, "Onboarding key or PIN unknown", 0},
      {"wrong pin", "OK", "9999", kApiKey, 1, "Onboarding key or PIN unknown", 0},
      {"key compared exactly", "OK ", "1234", kApiKey, 1, "Onboarding key or PIN unknown", 0},
      {"blanks kept", " SPACED ", " 12 ", kApiKey, 0, "", 1},
      {"wrong API key", "OK", "1234", "OTHER", 2, "API key not accepted", 0},
      {"return code of the entry", "CODE7", "1234", kApiKey, 7, "Onboarding gesperrt", 0},
      {"empty list", "EMPTY", "1234", kApiKey, 0, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reply reply(Call(OnboardingInfoRequest(c.key, c.pin, c.apiKey)));
    EXPECT_EQ(reply.ReturnCode(), c.code);
    EXPECT_EQ(reply.ReturnText(), c.text);
    EXPECT_EQ(reply.Entries().size(), c.entries);
  }
}

TEST_F(DatahubSim, scripted_shapes_of_the_answer) {
  {
    SCOPED_TRACE("reordered");
    Reply reply(Call(OnboardingInfoRequest("REORDERED", "1234")));
    EXPECT_EQ(reply.order, (std::vector<std::string>{"ReturnCode", "OnboardingInfo"}));
    EXPECT_EQ(Local(reply.Entries()[0].first_child().name()), "OnboardPIN");
    EXPECT_EQ(reply.Field(0, "VendorID"), "V100");
  }
  {
    SCOPED_TRACE("prefixed");
    const std::string body = Call(OnboardingInfoRequest("PREFIXED", "1234"));
    Reply reply(body);
    EXPECT_STREQ(reply.document.document_element().name(), "soapenv:Envelope");
    EXPECT_EQ(std::string(reply.response.name()).substr(0, 4), "tns:");
    EXPECT_NE(body.find("<!--"), std::string::npos);
    EXPECT_NE(body.find("<ROClientID>"), std::string::npos);
    EXPECT_EQ(reply.Field(1, "VendorID"), "V200");
  }
  {
    SCOPED_TRACE("nil");
    Reply reply(Call(OnboardingInfoRequest("NIL", "1234")));
    EXPECT_TRUE(IsNil(Child(reply.Entries()[0], "VendorName")));
    EXPECT_FALSE(IsNil(Child(reply.Entries()[0], "VendorID")));
    EXPECT_TRUE(IsNil(Child(Child(reply.response, "ReturnCode"), "ReturnText")));
  }
  {
    SCOPED_TRACE("nil list and nil item");
    EXPECT_TRUE(IsNil(
        Child(Reply(Call(OnboardingInfoRequest("NILLIST", "1234"))).response, "OnboardingInfo")));
    Reply reply(Call(OnboardingInfoRequest("NILITEM", "1234")));
    ASSERT_EQ(reply.Entries().size(), 2u);
    EXPECT_TRUE(IsNil(reply.Entries()[1]));
  }
  {
    SCOPED_TRACE("left out");
    EXPECT_EQ(Reply(Call(OnboardingInfoRequest("NOLIST", "1234"))).order,
              std::vector<std::string>{"ReturnCode"});
    EXPECT_EQ(Reply(Call(OnboardingInfoRequest("NORETURN", "1234"))).order,
              std::vector<std::string>{"OnboardingInfo"});
  }
}

TEST_F(DatahubSim, scripted_transport_behaviours) {
  {
    SCOPED_TRACE("fault");
    Reply reply(Call(OnboardingInfoRequest("FAULT", "1234")));
    EXPECT_EQ(reply.responseName, "Fault");
    EXPECT_STREQ(reply.response.child("faultstring").text().get(), "Unknown onboarding entry");
    EXPECT_STREQ(reply.response.child("faultcode").text().get(), "EROException");
  }
  {
    SCOPED_TRACE("status");
    try {
      Call(OnboardingInfoRequest("NOTFOUND", "1234"));
      ADD_FAILURE() << "no exception";
    } catch (const datahub::EROWinInetHttpException& error) {
      EXPECT_STREQ(error.what(), "Not Found (404)");
    }
  }
  for (const char* key : {"GZIP", "FALSEGZIP"}) {
    SCOPED_TRACE(key);
    auto channel = ChannelFor(sim_->Url(), sim_->CaFile().string());
    Reply reply(channel->Post(OnboardingInfoRequest(key, "1234")));
    EXPECT_EQ(reply.Entries().size(), 2u);
    EXPECT_TRUE(channel->ServerAcceptsGzip());
  }
  {
    SCOPED_TRACE("delay");
    auto channel = ChannelFor(sim_->Url(), sim_->CaFile().string());
    int idle = 0;
    channel->SetIdleCallback([&] { ++idle; });
    EXPECT_EQ(Reply(channel->Post(OnboardingInfoRequest("SLOW", "1234"))).Entries().size(), 2u);
    EXPECT_GT(idle, 0);
  }
  {
    SCOPED_TRACE("padded past a lowered bound");
    CurlHttpChannel channel(sim_->CaFile().string(), {1 << 20, 1 << 20});
    channel.SetTargetUrl(sim_->Url());
    channel.SetHeader("SOAPAction", "\"urn:TVXDataHUB-TVXDataHUB#GetOnboardingInfo\"");
    channel.SetHeader("Content-Type", "text/xml; charset=utf-8");
    EXPECT_THROW(channel.Post(OnboardingInfoRequest("LARGE", "1234")), datahub::EROMessageTooLarge);
  }
}

TEST_F(DatahubSim, compressed_requests_arrive_decoded) {
  auto channel = ChannelFor(sim_->Url(), sim_->CaFile().string());
  channel->Post(OnboardingInfoRequest("GZIP", "1234"));
  const std::string large = OnboardingInfoRequest(std::string(5000, 'k'), "1234");
  EXPECT_EQ(Reply(channel->Post(large)).ReturnCode(), 1);
  const auto recorded = sim_->Server().LastRequest();
  EXPECT_EQ(recorded->Header("Content-Encoding"), "gzip");
  EXPECT_EQ(recorded->body, large);
}

TEST_F(DatahubSim, refuses_requests_of_the_wrong_shape) {
  const std::string good = OnboardingInfoRequest("OK", "1234");
  struct Case {
    const char* name;
    std::string soapAction;
    std::string contentType;
    std::string body;
    std::string reasonPart;
  } cases[] = {
      {"action without quotes", "urn:TVXDataHUB-TVXDataHUB#GetOnboardingInfo",
       "text/xml; charset=utf-8", good, "double quotes"},
      {"unknown operation", "\"urn:TVXDataHUB-TVXDataHUB#GetNothing\"", "text/xml; charset=utf-8",
       good, "names no operation"},
      {"content type", "\"urn:TVXDataHUB-TVXDataHUB#GetOnboardingInfo\"", "text/plain", good,
       "Content-Type"},
      {"not XML", "\"urn:TVXDataHUB-TVXDataHUB#GetOnboardingInfo\"", "text/xml; charset=utf-8",
       "<a><b></a>", "not XML"},
      {"parameters reordered", "\"urn:TVXDataHUB-TVXDataHUB#GetOnboardingInfo\"",
       "text/xml; charset=utf-8",
       Request("GetOnboardingInfo", Param("OnboardingKey", "OK") + Param("APIKey", kApiKey) +
                                        Param("OnboardingPin", "1")),
       "in this order"},
      {"parameter missing", "\"urn:TVXDataHUB-TVXDataHUB#GetOnboardingInfo\"",
       "text/xml; charset=utf-8",
       Request("GetOnboardingInfo", Param("APIKey", kApiKey) + Param("OnboardingKey", "OK")),
       "in this order"},
      {"other operation element", "\"urn:TVXDataHUB-TVXDataHUB#GetOnboardingInfo\"",
       "text/xml; charset=utf-8", Request("ListOnboardingCompany", Param("APIKey", kApiKey)),
       "TVXDataHUB___GetOnboardingInfo"},
      {"other namespace", "\"urn:TVXDataHUB-TVXDataHUB#GetOnboardingInfo\"",
       "text/xml; charset=utf-8",
       Request(
           "GetOnboardingInfo",
           Param("APIKey", kApiKey) + Param("OnboardingKey", "OK") + Param("OnboardingPin", "1"),
           "urn:other"),
       "target namespace"},
      {"typed element", "\"urn:TVXDataHUB-TVXDataHUB#GetOnboardingInfo\"",
       "text/xml; charset=utf-8",
       Request("GetOnboardingInfo", "<v1:APIKey xsi:type=\"xsd:string\">k</v1:APIKey>" +
                                        Param("OnboardingKey", "OK") + Param("OnboardingPin", "1")),
       "type attribute"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CurlHttpChannel channel(sim_->CaFile().string());
    channel.SetTargetUrl(sim_->Url());
    channel.SetHeader("SOAPAction", c.soapAction);
    channel.SetHeader("Content-Type", c.contentType);
    Reply reply(channel.Post(c.body));
    EXPECT_EQ(reply.responseName, "Fault");
    EXPECT_NE(sim_->Server().LastRejection().find(c.reasonPart), std::string::npos)
        << sim_->Server().LastRejection();
  }
  // A request without the client identifier header.
  std::string noHeader = good;
  noHeader.erase(noHeader.find("<SOAP-ENV:Header>"),
                 noHeader.find("<SOAP-ENV:Body") - noHeader.find("<SOAP-ENV:Header>"));
  EXPECT_EQ(Reply(Call(noHeader)).responseName, "Fault");
  EXPECT_NE(sim_->Server().LastRejection().find("Header"), std::string::npos);
}

// An empty value of the right kind for each in-parameter.
std::string EmptyParams(const SimOperation& operation) {
  std::string params;
  for (const SimParam& param : operation.in) {
    params += param.name == "APIKey"
                  ? Param("APIKey", kApiKey)
                  : "<v1:" + std::string(param.name) + "></v1:" + std::string(param.name) + ">";
  }
  return params;
}

TEST_F(DatahubSim, serves_all_eighteen_operations) {
  ASSERT_EQ(SimOperations().size(), 18u);
  for (const SimOperation& operation : SimOperations()) {
    const std::string name(operation.name);
    SCOPED_TRACE(name);
    Reply reply(Call(Request(name, EmptyParams(operation)), name));
    if (name == "DropOnboardingCompany") {  // scripted in the fixture
      EXPECT_EQ(reply.responseName, "Fault");
      EXPECT_STREQ(reply.response.child("faultcode").text().get(), "EROSessionExpired");
      continue;
    }
    EXPECT_EQ(reply.responseName, "TVXDataHUB___" + name + "Response");
    EXPECT_EQ(reply.order.back(), "ReturnCode");
    const int expected = name == "DropMessageQueue" ? 3 : name == "GetOnboardingInfo" ? 1 : 0;
    EXPECT_EQ(reply.ReturnCode(), expected);
    if (name == "ListOnboardingCompany") {  // the list the fixture gives
      const pugi::xml_node list = Child(reply.response, "OnboardingCompanyList");
      EXPECT_EQ(Local(list.first_child().name()), "TOnboardingCompany");
      EXPECT_STREQ(Child(list.first_child(), "MainCompanyID").text().get(), "4711");
    }
  }
}

TEST(DatahubSimCertificates, a_certificate_that_does_not_validate_lets_no_request_through) {
  for (const auto certificate :
       {testsupport::SimCertificate::kSelfSigned, testsupport::SimCertificate::kWrongHost,
        testsupport::SimCertificate::kExpired}) {
    SCOPED_TRACE(static_cast<int>(certificate));
    auto sim = InProcessSim::FromFile(TestDataDir() / "sim" / "behaviours.json",
                                      testsupport::SimTransport::kHttps, certificate);
    auto channel = ChannelFor(sim->Url(), sim->CaFile().string());
    EXPECT_THROW(channel->Post(OnboardingInfoRequest("OK", "1234")),
                 datahub::EROWinInetHttpException);
    EXPECT_EQ(sim->Server().RequestCount(), 0u);
  }
}

TEST_F(DatahubSim, a_created_onboarding_is_answered_and_listed) {
  const std::string item =
      "<v1:TOnboardInfo><v1:CompanyID>9000</v1:CompanyID><v1:VendorID>V9</v1:VendorID>"
      "</v1:TOnboardInfo>";
  Reply created(
      Call(Request("CreateOnBoarding", Param("APIKey", kApiKey) + Param("MainCompanyID", "9000") +
                                           "<v1:OnboardInfo>" + item + "</v1:OnboardInfo>"),
           "CreateOnBoarding"));
  const std::string key = Child(created.response, "OnboardKey").text().get();
  const std::string pin = Child(created.response, "OnboardPin").text().get();
  ASSERT_FALSE(key.empty());
  ASSERT_FALSE(pin.empty());
  Reply answered(Call(OnboardingInfoRequest(key, pin)));
  EXPECT_EQ(answered.ReturnCode(), 0);
  ASSERT_EQ(answered.Entries().size(), 1u);
  EXPECT_EQ(answered.Field(0, "VendorID"), "V9");
  EXPECT_EQ(answered.Field(0, "OnboardKey"), key);

  Reply listed(
      Call(Request("ListOnboarding", Param("APIKey", kApiKey) + Param("MainCompanyID", "9000")),
           "ListOnboarding"));
  EXPECT_EQ(Child(listed.response, "OnboardingList").first_child().child_value("v1:CompanyID"),
            std::string("9000"));
}

TEST(DatahubSimFixture, bad_fixtures_are_refused_with_what_is_wrong) {
  struct Case {
    const char* json;
    const char* part;
  } cases[] = {
      {"[", "not valid JSON"},
      {"[]", "top level must be an object"},
      {R"({"onboardings":[{"key":"a"}]})", "onboardings[0] needs \"key\" and \"pin\""},
      {R"({"onboardings":[{"key":"a","pin":"1","behaviour":{"httpStatus":42}}]})", "httpStatus"},
      {R"({"onboardings":[{"key":"a","pin":"1","behaviour":{"delayMs":999999999}}]})", "delayMs"},
      {R"({"onboardings":[{"key":"a","pin":"1","behaviour":{"colour":"red"}}]})",
       "no setting \"colour\""},
      {R"({"onboardings":[{"key":"a","pin":"1","behaviour":{"style":"odd"}}]})", "style"},
      {R"({"onboardings":[{"key":"a","pin":"1","entries":[1]}]})", "neither an object nor null"},
      {R"({"operations":{"GetNothing":{}}})", "no such operation"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    try {
      ParseSimFixture(c.json);
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find(c.part), std::string::npos) << error.what();
    }
  }
}

TEST(DatahubSimFixture, the_demo_fixture_has_one_company_with_two_vendors) {
  const SimFixture demo =
      LoadSimFixture(TestDataDir() / ".." / ".." / "tools" / "datahub-sim" / "demo-fixture.json");
  ASSERT_EQ(demo.onboardings.size(), 1u);
  ASSERT_EQ(demo.apiKeys.size(), 1u);
  EXPECT_EQ(demo.apiKeys[0].size(), 33u);
  const Json& entries = demo.onboardings[0].entries;
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0]["CompanyID"], entries[1]["CompanyID"]);
  EXPECT_NE(entries[0]["VendorID"], entries[1]["VendorID"]);
}

std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(DatahubSimProcess, runs_as_a_child_records_requests_and_stops_cleanly_on_sigterm) {
  testsupport::TempDir files;
  const auto pidFile = files.Path() / "sim.pid";
  const auto portFile = files.Path() / "sim.port";
  ChildSim child(TestDataDir() / "sim" / "behaviours.json", testsupport::SimTransport::kHttps,
                 {"--pid-file", pidFile.string(), "--port-file", portFile.string(), "--quiet"});
  EXPECT_GT(child.Port(), 0);
  EXPECT_EQ(child.Url(), "https://127.0.0.1:" + std::to_string(child.Port()) + "/onboarding");
  EXPECT_EQ(std::stoi(ReadFile(portFile)), child.Port());
  EXPECT_EQ(std::stoi(ReadFile(pidFile)), child.Pid());

  const std::string request = OnboardingInfoRequest("OK", "1234");
  auto channel = ChannelFor(child.Url(), child.CaFile().string());
  channel->SetTargetUrl(child.Url() + "/elsewhere");
  EXPECT_EQ(Reply(channel->Post(request)).Entries().size(), 2u);
  EXPECT_EQ(ReadFile(child.RecordDir() / "last-request.body"), request);
  const std::string headers = ReadFile(child.RecordDir() / "last-request.headers");
  EXPECT_NE(headers.find("POST /onboarding/elsewhere\n"), std::string::npos);
  EXPECT_NE(headers.find("User-Agent: Remoting SDK\n"), std::string::npos);
  struct stat info {};
  ASSERT_EQ(stat((child.RecordDir() / "last-request.body").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  EXPECT_EQ(child.Stop(), 0);
  EXPECT_FALSE(std::filesystem::exists(pidFile));
  EXPECT_FALSE(std::filesystem::exists(portFile));
}

TEST(DatahubSimProcess, exit_statuses_tell_usage_errors_from_start_failures) {
  const std::string sim = testsupport::DatahubSimExecutable().string();
  const std::string fixture = (TestDataDir() / "sim" / "behaviours.json").string();
  struct Case {
    std::vector<std::string> argv;
    int status;
  } cases[] = {
      {{sim, "--help"}, 0},
      {{sim}, 2},
      {{sim, "--fixture", fixture, "--port", "70000"}, 2},
      {{sim, "--fixture", fixture, "--cert", "only-cert.pem"}, 2},
      {{sim, "--fixture", fixture, "--bogus"}, 2},
      {{sim, "--fixture", "no-such-fixture.json"}, 1},
      {{sim, "--fixture", fixture, "--cert", "missing.pem", "--key", "missing.key"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argv.back());
    EXPECT_EQ(testsupport::RunAndWait(c.argv), c.status);
  }
}

TEST(DatahubSimProcess, serves_plain_http_too) {
  InProcessSim plain(ParseSimFixture(R"({"onboardings":[{"key":"K","pin":"P","entries":[{}]}]})"),
                     testsupport::SimTransport::kHttp);
  EXPECT_EQ(plain.Url(), "http://127.0.0.1:" + std::to_string(plain.Port()) + "/onboarding");
  auto channel = ChannelFor(plain.Url(), "");
  Reply reply(channel->Post(OnboardingInfoRequest("K", "P", "any key: the fixture lists none")));
  EXPECT_EQ(reply.ReturnCode(), 0);
  EXPECT_EQ(reply.Entries().size(), 1u);
}

TEST(MakeTestCerts, a_second_run_keeps_a_valid_set) {
  testsupport::TempDir dir;
  const auto first = testsupport::MakeTestCertificates(dir.Path());
  const std::string ca = ReadFile(first.caFile), server = ReadFile(first.serverCert),
                    expired = ReadFile(first.expiredCert);
  struct stat info {};
  ASSERT_EQ(stat(first.serverKey.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0077, 0u) << "keys are the owner's only";
  testsupport::MakeTestCertificates(dir.Path());
  EXPECT_EQ(ReadFile(first.caFile), ca);
  EXPECT_EQ(ReadFile(first.serverCert), server);
  EXPECT_EQ(ReadFile(first.expiredCert), expired);
  // A damaged set is made anew.
  std::filesystem::remove(first.serverKey);
  testsupport::MakeTestCertificates(dir.Path());
  EXPECT_TRUE(std::filesystem::exists(first.serverKey));
  EXPECT_NE(ReadFile(first.serverCert), server);
}

}  // namespace
}  // namespace tvx::sim
