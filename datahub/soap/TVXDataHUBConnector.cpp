#include "datahub/soap/TVXDataHUBConnector.h"

#include "base/UnicodeCase.h"
#include "config/LoopbackAddress.h"
#include "datahub/ROExceptions.h"
#include "datahub/soap/TVXDataHUB_Proxy.h"

namespace zarno::datahub::soap {
namespace {

SoapMessageOptions ConnectorMessageOptions(const zarno::config::Settings& settings) {
  SoapMessageOptions options;
  if (!settings.ServiceNamespace.empty()) options.targetNamespace = settings.ServiceNamespace;
  options.strictFieldOrder = true;
  return options;
}

}  // namespace

std::string OnboardingTargetUrl(const std::string& OnboardingServiceURL) {
  if (OnboardingServiceURL.empty()) {
    throw EROException(
        "The setting OnboardingServiceURL is empty; set it to the https address of the "
        "onboarding service.");
  }
  std::string url = base::LowerCase(OnboardingServiceURL);
  if (url.starts_with("http://")) {
    bool parses = true;
    try {
      TROUri::Parse(url);
    } catch (const EROException&) {
      parses = false;  // left to the channel, which reports the address it cannot use
    }
    if (parses && !config::IsLoopbackUrl(url)) {
      throw EROException(
          "The setting OnboardingServiceURL must be an https address (plain http only to a "
          "loopback address), since the request carries the API key, the onboarding key and "
          "the PIN.");
    }
  }
  return url;
}

TDataHUBConnectorForm::TDataHUBConnectorForm(std::unique_ptr<ROTransportChannel> channel,
                                             const zarno::config::Settings& settings)
    : ROChannel_(std::move(channel)),
      ROMessage_(std::make_unique<TROSOAPMessage>(ConnectorMessageOptions(settings))),
      OnboardingServiceURL_(settings.OnboardingServiceURL),
      ServiceAPIKey_(settings.ServiceAPIKey) {
  if (!ROChannel_) throw EROException("The DataHUB connector needs a transport channel.");
  ROChannel_->SetTargetUrl(std::string(kInitialTargetUrl));
}

std::shared_ptr<ITVXDataHUB> TDataHUBConnectorForm::CreateTVXDataHubService() {
  // The proxy refers to the channel without owning it, so it must not be used after this connector
  // is gone.
  return CoTVXDataHUB::Create(*ROMessage_, *ROChannel_);
}

void TDataHUBConnectorForm::GetOnboardingInfo(const std::string& OnboardingKey,
                                              const std::string& OnboardingPIN,
                                              std::unique_ptr<TOnboardingList>& OnboardingInfo,
                                              std::unique_ptr<TReturnCode>& ReturnCode) {
  // Clearing comes before the checks, so a rejected setting also leaves both handles empty.
  OnboardingInfo.reset();
  ReturnCode.reset();
  const std::string targetUrl = OnboardingTargetUrl(OnboardingServiceURL_);
  if (ServiceAPIKey_.empty()) {
    throw EROException("The setting ServiceAPIKey is empty; set it to the API key of the tool.");
  }
  const std::shared_ptr<ITVXDataHUB> service = CreateTVXDataHubService();
  // The proxy uses this same channel object, so a target set after its creation still applies to
  // the call.
  ROChannel_->SetTargetUrl(targetUrl);
  service->GetOnboardingInfo(ServiceAPIKey_, OnboardingKey, OnboardingPIN, OnboardingInfo,
                             ReturnCode);
}

}  // namespace zarno::datahub::soap
