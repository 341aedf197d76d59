#include "onboarding/DataHubOnboardingService.h"

#include <memory>

#include "datahub/http/CurlHttpChannel.h"
#include "datahub/soap/TVXDataHUBConnector.h"

namespace zarno::onboarding {

namespace {

class DataHubOnboardingService : public OnboardingService {
 public:
  DataHubOnboardingService(std::unique_ptr<datahub::ROTransportChannel> channel,
                           const config::Settings& settings)
      : connector_(std::move(channel), settings) {}

  void GetOnboardingInfo(const std::string& OnboardingKey, const std::string& OnboardingPIN,
                         std::unique_ptr<datahub::TOnboardingList>& OnboardingInfo,
                         std::unique_ptr<datahub::TReturnCode>& ReturnCode) override {
    connector_.GetOnboardingInfo(OnboardingKey, OnboardingPIN, OnboardingInfo, ReturnCode);
  }

 private:
  datahub::soap::TDataHUBConnectorForm connector_;
};

}  // namespace

OnboardingServiceFactory DataHubServiceFactory(std::function<config::Settings()> settings) {
  return [settings = std::move(settings)](LineSink& log) -> std::unique_ptr<OnboardingService> {
    const config::Settings current = settings();
    auto channel = datahub::http::ServiceChannel(current);
    channel->SetIdleCallback([&log] { log.Idle(); });
    return std::make_unique<DataHubOnboardingService>(std::move(channel), current);
  };
}

}  // namespace zarno::onboarding
