// The DataHUB simulator over real HTTPS, driven by the client's HTTP channel and hand-written
// request documents.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <pugixml.hpp>
#include <sstream>

#include "datahub/ROExceptions.h"
#include "datahub/http/CurlHttpChannel.h"
#include "platform/ChildProcess.h"
#include "platform/FileAccess.h"
#include "tests/support/SimTestSupport.h"
#include "tools/datahub-sim/SimFixture.h"
#include "tools/datahub-sim/SimOperations.h"
#include "tools/datahub-sim/SimSoap.h"

namespace zarno::sim {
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

// The response read by local name, in any order.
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

// A request as standard SOAP tooling writes it: its own prefixes, the Header only when given,
// no XML declaration unless given.
std::string ToolingRequest(const std::string& operation, const std::string& params,
                           const std::string& header = "", const std::string& declaration = "",
                           const std::string& ns = "http://tempuri.org/") {
  return declaration + "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">" +
         (header.empty() ? "" : "<soap:Header>" + header + "</soap:Header>") +
         "<soap:Body><ns0:TVXDataHUB___" + operation + " xmlns:ns0=\"" + ns + "\">" + params +
         "</ns0:TVXDataHUB___" + operation + "></soap:Body></soap:Envelope>";
}

std::string ToolingParam(const std::string& name, const std::string& value) {
  return "<ns0:" + name + ">" + Escape(value) + "</ns0:" + name + ">";
}

std::string ToolingOnboardingInfo(const std::string& apiKey, const std::string& key,
                                  const std::string& pin) {
  return ToolingParam("APIKey", apiKey) + ToolingParam("OnboardingKey", key) +
         ToolingParam("OnboardingPin", pin);
}

constexpr const char* kOnboardingAction = "\"urn:TVXDataHUB-TVXDataHUB#GetOnboardingInfo\"";
constexpr const char* kXmlUtf8 = "text/xml; charset=utf-8";

std::string Post(const std::string& url, const std::string& soapAction,
                 const std::string& contentType, const std::string& body) {
  CurlHttpChannel channel("");
  channel.SetTargetUrl(url);
  channel.SetHeader("SOAPAction", soapAction);
  channel.SetHeader("Content-Type", contentType);
  return channel.Post(body);
}

bool IsUpperCaseClientId(const std::string& id) {
  return id.size() == 38 && id.front() == '{' && id.back() == '}' &&
         id.find_first_not_of("0123456789ABCDEF-", 1) == id.size() - 1;
}

std::string ClientIdOf(const Reply& reply) {
  return Child(Child(Child(reply.document.document_element(), "Header"), "ROClientIDHeader"), "ID")
      .text()
      .get();
}

TEST(DatahubSimForms, requests_of_standard_tooling_are_answered_and_refused_only_when_strict) {
  const auto fixture = TestDataDir() / "sim" / "behaviours.json";
  auto relaxed =
      InProcessSim::FromFile(fixture, testsupport::SimTransport::kHttp,
                             testsupport::SimCertificate::kTrusted, RequestForm::kRelaxed);
  auto strict = InProcessSim::FromFile(fixture, testsupport::SimTransport::kHttp);
  const std::string good = OnboardingInfoRequest("OK", "1234");
  const std::string noDeclaration = good.substr(good.find("?>") + 2);
  std::string noHeader = good;
  noHeader.erase(noHeader.find("<SOAP-ENV:Header>"),
                 noHeader.find("<SOAP-ENV:Body") - noHeader.find("<SOAP-ENV:Header>"));
  const std::string params = ToolingOnboardingInfo(kApiKey, "OK", "1234");
  const std::string lowerCaseId = "{0c5e3a8d-1b2f-4c6d-9e7a-2b3c4d5e6f70}";
  const std::string prefixedHeader =
      "<h:ROClientIDHeader xmlns:h=\"http://tempuri.org/\"><h:ID>" + lowerCaseId +
      "</h:ID></h:ROClientIDHeader><x:Other xmlns:x=\"urn:x\">1</x:Other>";
  // gSOAP's form: indented, a declaration in upper case, the header entry with an empty
  // identifier.
  const std::string indented =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SOAP-ENV:Envelope\n"
      "    xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"\n"
      "    xmlns:tempuri=\"http://tempuri.org/\">\n <SOAP-ENV:Header>\n"
      "  <tempuri:ROClientIDHeader>\n   <tempuri:ID></tempuri:ID>\n"
      "  </tempuri:ROClientIDHeader>\n </SOAP-ENV:Header>\n <SOAP-ENV:Body>\n"
      "   <tempuri:TVXDataHUB___GetOnboardingInfo>\n"
      "    <tempuri:APIKey>" +
      std::string(kApiKey) +
      "</tempuri:APIKey>\n"
      "    <tempuri:OnboardingKey>OK</tempuri:OnboardingKey>\n"
      "    <tempuri:OnboardingPin>1234</tempuri:OnboardingPin>\n"
      "   </tempuri:TVXDataHUB___GetOnboardingInfo>\n </SOAP-ENV:Body>\n</SOAP-ENV:Envelope>\n";
  std::string typed = good;
  typed.replace(typed.find("<v1:OnboardingKey>"), 18, "<v1:OnboardingKey xsi:type=\"xsd:string\">");
  struct Case {
    const char* name;
    std::string soapAction, contentType, body;
    std::string strictRefusal;  // a part of the reason the strict simulator gives
    std::string clientId;       // the identifier the answer carries; empty: a new one
  } cases[] = {
      {"no XML declaration", kOnboardingAction, kXmlUtf8, noDeclaration, "XML declaration",
       kClientId},
      {"no header", kOnboardingAction, kXmlUtf8, noHeader, "Header", ""},
      {"as zeep writes it", kOnboardingAction, kXmlUtf8,
       ToolingRequest("GetOnboardingInfo", params, "", "<?xml version='1.0' encoding='utf-8'?>\n"),
       "Header", ""},
      {"prefixed header among others, lower-case identifier", kOnboardingAction, kXmlUtf8,
       ToolingRequest("GetOnboardingInfo", params, prefixedHeader), "XML declaration", lowerCaseId},
      {"as gSOAP writes it", kOnboardingAction, kXmlUtf8, indented, "XML declaration", ""},
      {"unquoted SOAPAction", "urn:TVXDataHUB-TVXDataHUB#GetOnboardingInfo", kXmlUtf8, good,
       "double quotes", kClientId},
      {"empty SOAPAction", "\"\"", kXmlUtf8, good, "SOAPAction must begin", kClientId},
      {"text/xml without a charset", kOnboardingAction, "text/xml", good, "Content-Type",
       kClientId},
      {"a quoted charset in upper case", kOnboardingAction, "Text/XML; charset=\"UTF-8\"", good,
       "Content-Type", kClientId},
      {"type attributes", kOnboardingAction, kXmlUtf8, typed, "type attribute", kClientId},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reply answered(Post(relaxed->Url(), c.soapAction, c.contentType, c.body));
    EXPECT_EQ(relaxed->Server().LastRejection(), "");
    EXPECT_EQ(answered.responseName, "TVXDataHUB___GetOnboardingInfoResponse");
    EXPECT_EQ(answered.ReturnCode(), 0);
    ASSERT_EQ(answered.Entries().size(), 2u);
    EXPECT_EQ(answered.Field(1, "VendorID"), "V200");
    if (c.clientId.empty()) {
      EXPECT_TRUE(IsUpperCaseClientId(ClientIdOf(answered))) << ClientIdOf(answered);
    } else {
      EXPECT_EQ(ClientIdOf(answered), c.clientId);
    }

    EXPECT_EQ(Reply(Post(strict->Url(), c.soapAction, c.contentType, c.body)).responseName,
              "Fault");
    EXPECT_NE(strict->Server().LastRejection().find(c.strictRefusal), std::string::npos)
        << strict->Server().LastRejection();
  }

  SCOPED_TRACE("a list that is none, left out as our client does");
  const std::string action = "\"urn:TVXDataHUB-TVXDataHUB#CreateOnBoarding\"";
  const std::string withoutList =
      Request("CreateOnBoarding", Param("APIKey", kApiKey) + Param("MainCompanyID", "1"));
  for (InProcessSim* sim : {relaxed.get(), strict.get()}) {
    Reply created(Post(sim->Url(), action, kXmlUtf8, withoutList));
    EXPECT_EQ(created.responseName, "TVXDataHUB___CreateOnBoardingResponse");
    EXPECT_EQ(created.ReturnCode(), 0);
  }
}

TEST(DatahubSimForms, the_relaxed_simulator_keeps_the_checks_of_the_contract) {
  auto sim = InProcessSim::FromFile(TestDataDir() / "sim" / "behaviours.json",
                                    testsupport::SimTransport::kHttp,
                                    testsupport::SimCertificate::kTrusted, RequestForm::kRelaxed);
  struct Answered {
    const char* name;
    std::string apiKey, key, pin;
    int code;
  } answered[] = {
      {"right key and PIN", kApiKey, "OK", "1234", 0},
      {"wrong API key", "OTHER", "OK", "1234", 2},
      {"wrong PIN", kApiKey, "OK", "9999", 1},
      {"unknown key", kApiKey, "NOPE", "1234", 1},
  };
  for (const Answered& c : answered) {
    SCOPED_TRACE(c.name);
    Reply reply(
        Post(sim->Url(), kOnboardingAction, kXmlUtf8,
             ToolingRequest("GetOnboardingInfo", ToolingOnboardingInfo(c.apiKey, c.key, c.pin))));
    EXPECT_EQ(reply.ReturnCode(), c.code);
    EXPECT_EQ(reply.Entries().size(), c.code == 0 ? 2u : 0u);
  }

  const std::string params = ToolingOnboardingInfo(kApiKey, "OK", "1234");
  const std::string soap12 =
      "<e:Envelope xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\">"
      "<e:Body/></e:Envelope>";
  struct Refused {
    const char* name;
    std::string soapAction, contentType, body, reasonPart;
  } refused[] = {
      {"other namespace", kOnboardingAction, kXmlUtf8,
       ToolingRequest("GetOnboardingInfo", params, "", "", "urn:other"), "target namespace"},
      {"parameters reordered", kOnboardingAction, kXmlUtf8,
       ToolingRequest("GetOnboardingInfo", ToolingParam("OnboardingKey", "OK") +
                                               ToolingParam("APIKey", kApiKey) +
                                               ToolingParam("OnboardingPin", "1234")),
       "in this order"},
      {"a text parameter left out", kOnboardingAction, kXmlUtf8,
       ToolingRequest("GetOnboardingInfo",
                      ToolingParam("APIKey", kApiKey) + ToolingParam("OnboardingKey", "OK")),
       "in this order"},
      {"an unknown parameter", kOnboardingAction, kXmlUtf8,
       ToolingRequest("GetOnboardingInfo", params + ToolingParam("Extra", "1")), "in this order"},
      {"action and body name other operations", kOnboardingAction, kXmlUtf8,
       ToolingRequest("ListOnboardingCompany", ToolingParam("APIKey", kApiKey)),
       "one element TVXDataHUB___GetOnboardingInfo"},
      {"empty action, body names no operation", "\"\"", kXmlUtf8,
       ToolingRequest("GetNothing", params), "one element TVXDataHUB___<operation>"},
      {"action of no operation", "\"urn:TVXDataHUB-TVXDataHUB#GetNothing\"", kXmlUtf8,
       ToolingRequest("GetOnboardingInfo", params), "names no operation"},
      {"SOAP 1.2", kOnboardingAction, kXmlUtf8, soap12, "SOAP 1.1 Envelope"},
      {"another encoding", kOnboardingAction, kXmlUtf8,
       ToolingRequest("GetOnboardingInfo", params, "",
                      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"),
       "UTF-8"},
      {"another charset", kOnboardingAction, "text/xml; charset=iso-8859-1",
       ToolingRequest("GetOnboardingInfo", params), "Content-Type"},
      {"another media type", kOnboardingAction, "application/soap+xml",
       ToolingRequest("GetOnboardingInfo", params), "Content-Type"},
      {"a client identifier that is no GUID", kOnboardingAction, kXmlUtf8,
       ToolingRequest("GetOnboardingInfo", params,
                      "<h:ROClientIDHeader xmlns:h=\"http://tempuri.org/\"><h:ID>42</h:ID>"
                      "</h:ROClientIDHeader>"),
       "not a GUID"},
      {"the Body before the Header", kOnboardingAction, kXmlUtf8,
       "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body/>"
       "<soap:Header/></soap:Envelope>",
       "optional Header"},
  };
  for (const Refused& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Reply(Post(sim->Url(), c.soapAction, c.contentType, c.body)).responseName, "Fault");
    EXPECT_NE(sim->Server().LastRejection().find(c.reasonPart), std::string::npos)
        << sim->Server().LastRejection();
  }
}

TEST(DatahubSimCertificates, a_certificate_that_does_not_validate_lets_no_request_through) {
  ZARNO_SKIP_WITHOUT_HTTPS_SERVERS();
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
  ChildSim child(TestDataDir() / "sim" / "behaviours.json", testsupport::DefaultSimTransport(),
                 {"--pid-file", pidFile.string(), "--port-file", portFile.string(), "--quiet"});
  EXPECT_GT(child.Port(), 0);
  EXPECT_EQ(child.Url(), std::string(testsupport::SimServesHttps() ? "https" : "http") +
                             "://127.0.0.1:" + std::to_string(child.Port()) + "/onboarding");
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
  if (platform::FileModesGuardAccess()) {
    EXPECT_EQ(std::filesystem::status(child.RecordDir() / "last-request.body").permissions() &
                  std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  }

  // Where the stop ends the child at once, it cannot clean up after itself.
  if (!platform::StopAsksChildToEnd()) return;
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
  if (!testsupport::CanMakeTestCertificates())
    GTEST_SKIP() << "the script needs a POSIX shell, which this system has not";
  testsupport::TempDir dir;
  const auto first = testsupport::MakeTestCertificates(dir.Path());
  const std::string ca = ReadFile(first.caFile), server = ReadFile(first.serverCert),
                    expired = ReadFile(first.expiredCert);
  EXPECT_EQ(std::filesystem::status(first.serverKey).permissions() &
                (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
            std::filesystem::perms::none)
      << "keys are the owner's only";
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
}  // namespace zarno::sim
