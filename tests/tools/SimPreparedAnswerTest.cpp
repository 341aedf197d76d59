// The simulator's prepared answers: one response kept and sent again to every accepted call of
// an onboarding marked "prepared", over real HTTPS.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "datahub/http/CurlHttpChannel.h"
#include "tests/support/SimTestSupport.h"
#include "tools/datahub-sim/SimFixture.h"

namespace zarno::sim {
namespace {

using testsupport::InProcessSim;

constexpr const char* kFixture = R"({
  "apiKeys": ["KEY-1"],
  "onboardings": [
    {"key": "BIG", "pin": "1", "behaviour": {"prepared": true},
     "entries": [{"CompanyID": "1", "VendorID": "V1"}, {"CompanyID": "2", "VendorID": "V2"}]},
    {"key": "PLAIN", "pin": "2", "entries": [{"CompanyID": "3", "VendorID": "V3"}]}
  ]
})";

// GetOnboardingInfo as standard tooling sends it, with the client identifier given (or none).
std::string Request(const std::string& clientId, const std::string& apiKey, const std::string& key,
                    const std::string& pin) {
  const std::string header = clientId.empty()
                                 ? ""
                                 : "<SOAP-ENV:Header><h:ROClientIDHeader><h:ID>" + clientId +
                                       "</h:ID></h:ROClientIDHeader></SOAP-ENV:Header>";
  return "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
         "xmlns:h=\"http://tempuri.org/\">" +
         header + "<SOAP-ENV:Body><h:TVXDataHUB___GetOnboardingInfo><h:APIKey>" + apiKey +
         "</h:APIKey><h:OnboardingKey>" + key + "</h:OnboardingKey><h:OnboardingPin>" + pin +
         "</h:OnboardingPin></h:TVXDataHUB___GetOnboardingInfo></SOAP-ENV:Body>"
         "</SOAP-ENV:Envelope>";
}

class SimPreparedAnswer : public ::testing::Test {
 protected:
  SimPreparedAnswer()
      : sim_(ParseSimFixture(kFixture), testsupport::DefaultSimTransport(),
             testsupport::SimCertificate::kTrusted, RequestForm::kRelaxed) {}

  std::string Call(const std::string& body) {
    datahub::http::CurlHttpChannel channel(sim_.CaFile().string());
    channel.SetTargetUrl(sim_.Url());
    channel.SetHeader("SOAPAction", "\"urn:TVXDataHUB-TVXDataHUB#GetOnboardingInfo\"");
    channel.SetHeader("Content-Type", "text/xml; charset=utf-8");
    return channel.Post(body);
  }

  InProcessSim sim_;
};

constexpr const char* kFirstId = "{11111111-2222-3333-4444-555555555555}";
constexpr const char* kOtherId = "{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}";

bool Holds(const std::string& body, const std::string& part) {
  return body.find(part) != std::string::npos;
}

TEST_F(SimPreparedAnswer, every_accepted_call_gets_the_bytes_of_the_first_answer) {
  const std::string first = Call(Request(kFirstId, "KEY-1", "BIG", "1"));
  EXPECT_TRUE(Holds(first, "<ID>" + std::string(kFirstId) + "</ID>")) << first;
  EXPECT_TRUE(Holds(first, ">V2</")) << first;
  EXPECT_TRUE(Holds(first, "<v1:ReturnCode>0</v1:ReturnCode>")) << first;

  EXPECT_EQ(Call(Request(kOtherId, "KEY-1", "BIG", "1")), first);
  EXPECT_EQ(Call(Request("", "KEY-1", "BIG", "1")), first);
  EXPECT_EQ(sim_.Server().RequestCount(), 3u);
}

TEST_F(SimPreparedAnswer, refused_calls_and_other_onboardings_are_answered_as_ever) {
  const std::string prepared = Call(Request(kFirstId, "KEY-1", "BIG", "1"));
  struct Case {
    const char* name;
    std::string body;
    std::string part;  // what the answer holds, not the prepared answer
  } cases[] = {
      {"wrong PIN", Request(kOtherId, "KEY-1", "BIG", "9"), "<v1:ReturnCode>1</v1:ReturnCode>"},
      {"wrong API key", Request(kOtherId, "KEY-2", "BIG", "1"), "<v1:ReturnCode>2</v1:ReturnCode>"},
      {"an onboarding without the behaviour", Request(kOtherId, "KEY-1", "PLAIN", "2"), ">V3</"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int call = 0; call < 2; ++call) {
      const std::string answer = Call(c.body);
      EXPECT_NE(answer, prepared);
      EXPECT_TRUE(Holds(answer, c.part)) << answer;
      EXPECT_TRUE(Holds(answer, "<ID>" + std::string(kOtherId) + "</ID>")) << answer;
    }
  }
  EXPECT_EQ(Call(Request(kOtherId, "KEY-1", "BIG", "1")), prepared);
}

TEST(SimPreparedAnswerFixture, the_setting_is_a_truth_value_for_onboardings_only) {
  const char* refused[][2] = {
      {R"({"onboardings":[{"key":"a","pin":"1","behaviour":{"prepared":1}}]})",
       "prepared must be true or false"},
      {R"({"operations":{"GetLog":{"behaviour":{"prepared":true}}}})",
       "operations.GetLog.behaviour.prepared is for onboardings only"},
  };
  for (const auto& [json, part] : refused) {
    SCOPED_TRACE(json);
    try {
      ParseSimFixture(json);
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find(part), std::string::npos) << error.what();
    }
  }
  EXPECT_TRUE(ParseSimFixture(kFixture).onboardings.at(0).behaviour.prepared);
  EXPECT_FALSE(ParseSimFixture(kFixture).onboardings.at(1).behaviour.prepared);
}

}  // namespace
}  // namespace zarno::sim
