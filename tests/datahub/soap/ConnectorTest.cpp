// The DataHUB connector: settings, target address, what it sends and what it refuses to send.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "SoapTestSupport.h"
#include "config/Settings.h"
#include "datahub/ROExceptions.h"
#include "datahub/soap/TVXDataHUBConnector.h"

namespace zarno::datahub::soap {
namespace {

using testing::MemoryChannel;
using testing::SoapCase;

constexpr const char* kApiKey = "SECRET-API-KEY-0123456789ABCDEFGH";

config::Settings ServiceSettings(std::string url) {
  zarno::config::Settings settings;
  settings.OnboardingServiceURL = std::move(url);
  settings.ServiceAPIKey = kApiKey;
  return settings;
}

// A connector over a memory channel it owns; `channel` stays usable for looking at it.
struct Connector {
  explicit Connector(const zarno::config::Settings& settings,
                     std::string response = SoapCase("response-GetOnboardingInfo.xml")) {
    auto owned = std::make_unique<MemoryChannel>(std::move(response));
    channel = owned.get();
    form = std::make_unique<datahub::soap::TDataHUBConnectorForm>(std::move(owned), settings);
  }
  MemoryChannel* channel;
  std::unique_ptr<datahub::soap::TDataHUBConnectorForm> form;
};

TEST(ConnectorTest, sends_api_key_key_and_pin_as_given_to_the_lower_cased_address) {
  Connector connector(ServiceSettings("HTTPS://DataHub.Example/Onboarding"));
  EXPECT_EQ(connector.channel->TargetUrl(), "http://localhost:8099/SOAP");
  std::unique_ptr<TOnboardingList> list;
  std::unique_ptr<TReturnCode> rc;
  connector.form->GetOnboardingInfo(" Key With Blanks ", " 0042 ", list, rc);

  const MemoryChannel::Exchange& exchange = connector.channel->LastExchange();
  EXPECT_EQ(exchange.url, "https://datahub.example/onboarding");
  EXPECT_EQ(connector.channel->TargetUrl(), "https://datahub.example/onboarding")
      << "the target stays set after the call";
  EXPECT_NE(exchange.body.find(std::string("<v1:APIKey>") + kApiKey +
                               "</v1:APIKey><v1:OnboardingKey> Key With Blanks "
                               "</v1:OnboardingKey><v1:OnboardingPin> 0042 </v1:OnboardingPin>"),
            std::string::npos)
      << exchange.body;
  EXPECT_EQ(exchange.headers.at("SOAPAction"), "\"urn:TVXDataHUB-TVXDataHUB#GetOnboardingInfo\"");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->Count(), 2);
  ASSERT_NE(rc, nullptr);
  EXPECT_EQ(rc->ReturnCode(), 0);
}

TEST(ConnectorTest, the_message_carries_the_service_namespace_setting) {
  config::Settings settings = ServiceSettings("https://datahub.example/onboarding");
  settings.ServiceNamespace = "urn:tvx-datahub";
  Connector connector(settings);
  std::unique_ptr<TOnboardingList> list;
  std::unique_ptr<TReturnCode> rc;
  connector.form->GetOnboardingInfo("k", "p", list, rc);
  const std::string& body = connector.channel->LastExchange().body;
  EXPECT_NE(body.find("xmlns:v1=\"urn:tvx-datahub\""), std::string::npos);
  EXPECT_EQ(body.find("tempuri"), std::string::npos);
  EXPECT_TRUE(connector.form->ROMessage().GetRecordStrictOrder());
}

TEST(ConnectorTest, plain_http_is_refused_except_to_a_loopback_address) {
  const std::pair<const char*, bool> cases[] = {
      {"https://datahub.example/onboarding", true},
      {"http://127.0.0.1:8443/onboarding", true},
      {"http://127.10.20.30/onboarding", true},
      {"HTTP://LOCALHOST:8099/onboarding", true},
      {"http://[::1]:8099/onboarding", true},
      {"http://user:secret@127.0.0.1/onboarding", true},
      {"http://datahub.example/onboarding", false},
      {"http://128.0.0.1/onboarding", false},
      {"http://127.0.0.1.evil.example/onboarding", false},
      {"http://localhost.evil.example/onboarding", false},
      {"http://[::2]/onboarding", false},
      {"http://127.0.0.1@datahub.example/onboarding", false},
  };
  for (const auto& [url, allowed] : cases) {
    SCOPED_TRACE(url);
    Connector connector(ServiceSettings(url));
    std::unique_ptr<TOnboardingList> list = std::make_unique<TOnboardingList>();
    std::unique_ptr<TReturnCode> rc = std::make_unique<TReturnCode>();
    try {
      connector.form->GetOnboardingInfo("SECRET-KEY", "SECRET-PIN", list, rc);
      EXPECT_TRUE(allowed);
    } catch (const EROException& error) {
      EXPECT_FALSE(allowed) << error.what();
      EXPECT_STREQ(error.what(),
                   "The setting OnboardingServiceURL must be an https address (plain http only "
                   "to a loopback address), since the request carries the API key, the "
                   "onboarding key and the PIN.");
      EXPECT_TRUE(connector.channel->Exchanges().empty()) << "nothing is sent";
      EXPECT_EQ(list, nullptr);
      EXPECT_EQ(rc, nullptr);
    }
  }
}

TEST(ConnectorTest, empty_settings_give_an_error_naming_the_setting_and_send_nothing) {
  const std::pair<config::Settings, const char*> cases[] = {
      {ServiceSettings(""),
       "The setting OnboardingServiceURL is empty; set it to the https address of the "
       "onboarding service."},
      {[] {
         config::Settings settings = ServiceSettings("https://datahub.example/onboarding");
         settings.ServiceAPIKey.clear();
         return settings;
       }(),
       "The setting ServiceAPIKey is empty; set it to the API key of the tool."},
  };
  for (const auto& [settings, message] : cases) {
    SCOPED_TRACE(message);
    Connector connector(settings);
    std::unique_ptr<TOnboardingList> list;
    std::unique_ptr<TReturnCode> rc;
    try {
      connector.form->GetOnboardingInfo("k", "p", list, rc);
      ADD_FAILURE() << "no error";
    } catch (const EROException& error) {
      EXPECT_STREQ(error.what(), message);
    }
    EXPECT_TRUE(connector.channel->Exchanges().empty());
  }
}

TEST(ConnectorTest, failures_reach_the_caller_without_secrets_and_with_what_was_read) {
  Connector connector(ServiceSettings("https://datahub.example/onboarding"),
                      SoapCase("response-bad-integer.xml"));
  std::unique_ptr<TOnboardingList> list;
  std::unique_ptr<TReturnCode> rc;
  try {
    connector.form->GetOnboardingInfo("SECRET-KEY", "SECRET-PIN", list, rc);
    ADD_FAILURE() << "no error";
  } catch (const EROException& error) {
    const std::string message = error.what();
    EXPECT_EQ(message.find("SECRET"), std::string::npos) << message;
    EXPECT_NE(message.find("'abc' is not a valid integer value"), std::string::npos);
  }
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->Count(), 1);
  EXPECT_EQ(rc, nullptr);
}

TEST(ConnectorTest, each_call_makes_a_new_proxy_with_the_connector_client_identifier) {
  Connector connector(ServiceSettings("https://datahub.example/onboarding"));
  std::unique_ptr<TOnboardingList> list;
  std::unique_ptr<TReturnCode> rc;
  connector.form->GetOnboardingInfo("k", "p", list, rc);
  connector.form->GetOnboardingInfo("k", "p", list, rc);
  ASSERT_EQ(connector.channel->Exchanges().size(), 2u);
  const std::string id = "<ID>" + connector.form->ROMessage().ClientID() + "</ID>";
  for (const auto& exchange : connector.channel->Exchanges()) {
    EXPECT_NE(exchange.body.find(id), std::string::npos);
  }
}

TEST(ConnectorTest, a_connector_needs_a_channel) {
  EXPECT_THROW(datahub::soap::TDataHUBConnectorForm(nullptr, ServiceSettings("https://h/")),
               EROException);
}

}  // namespace
}  // namespace zarno::datahub::soap
