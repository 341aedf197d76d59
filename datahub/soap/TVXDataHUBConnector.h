// The DataHUB connector: owns the transport channel and the SOAP message with the settings the
// onboarding service expects, and asks the service for the onboarding list of a key and PIN.
// A plain object standing in for the hidden connector window; one per onboarding run.
#pragma once

#include <memory>
#include <string>

#include "config/Settings.h"
#include "datahub/ROTransportChannel.h"
#include "datahub/TVXDataHUB_Intf.h"
#include "datahub/soap/ITVXDataHUB.h"
#include "datahub/soap/ROSOAPMessage.h"

namespace zarno::datahub::soap {

class TDataHUBConnectorForm {
 public:
  // The channel's target until the first call.
  static constexpr std::string_view kInitialTargetUrl = "http://localhost:8099/SOAP";

  // Takes the channel the composition made (the libcurl channel in the programs) and the
  // settings whose OnboardingServiceURL, ServiceAPIKey and ServiceNamespace feed the call.
  TDataHUBConnectorForm(std::unique_ptr<ROTransportChannel> channel,
                        const zarno::config::Settings& settings);
  TDataHUBConnectorForm(const TDataHUBConnectorForm&) = delete;
  TDataHUBConnectorForm& operator=(const TDataHUBConnectorForm&) = delete;

  // A new proxy over its own copy of ROMessage and the shared ROChannel.
  std::shared_ptr<ITVXDataHUB> CreateTVXDataHubService();

  // Asks the service for the onboarding list of OnboardingKey and OnboardingPIN, sent exactly as
  // given, with the API key of the settings, at OnboardingServiceURL in lower case. Both result
  // handles are set to none first (freeing what they held) and then hold what the response
  // carries: the list and the return code, each none when the response carries none. Raises the
  // transport's, reader's or service's error; the handles then hold what was read before it.
  // Raises EROException, before anything is sent, when OnboardingServiceURL or ServiceAPIKey is
  // empty or the address is plain http to a host other than a loopback address.
  void GetOnboardingInfo(const std::string& OnboardingKey, const std::string& OnboardingPIN,
                         std::unique_ptr<TOnboardingList>& OnboardingInfo,
                         std::unique_ptr<TReturnCode>& ReturnCode);

  ROTransportChannel& ROChannel() noexcept { return *ROChannel_; }
  TROSOAPMessage& ROMessage() noexcept { return *ROMessage_; }

 private:
  std::unique_ptr<ROTransportChannel> ROChannel_;
  std::unique_ptr<TROSOAPMessage> ROMessage_;
  std::string OnboardingServiceURL_;
  std::string ServiceAPIKey_;
};

// The address the connector posts to: OnboardingServiceURL in lower case. Raises EROException
// naming the setting when it is empty, or when it is plain http to a host that is not a loopback
// address (127.0.0.0/8, ::1, localhost), since the request carries the API key, the key and
// the PIN. Other schemes are left to the channel ("Invalid URL format").
std::string OnboardingTargetUrl(const std::string& OnboardingServiceURL);

}  // namespace zarno::datahub::soap
