// The onboarding run: asks the DataHUB onboarding service for the tenant's entries and writes
// them into the tenant tables, logging every step.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "onboarding/WizardBackend.h"

namespace zarno::datahub {
class TOnboardingList;
class TReturnCode;
}  // namespace zarno::datahub

namespace zarno::db {
class TenantSession;
}

namespace zarno::onboarding {

// The option rows the run writes: these two options for the operator's user ID and for the
// batch user.
inline constexpr char kBatchUser[] = "TVXBATCH";
inline constexpr const char* kOptionIds[] = {"MESSAGEQUEUEAKTIV", "CONTRACTORMESSAGEQUEUE"};

// A column the run fills from a field of the service's onboarding entry (TOnboardInfo).
struct EntryColumn {
  std::string_view table;          // upper case, without the schema: "FIRMEN"
  std::string_view column;         // upper case
  std::string_view responseField;  // "EMailPin"
};
// Every column the run fills from the entry (the run's own values and the tenant number are
// not listed), in the order the run writes them.
std::span<const EntryColumn> EntryColumns();

// The service call the run makes: one GetOnboardingInfo through a connector that lives for
// one run. The results belong to the caller; what was read before a failure stays in them.
class OnboardingService {
 public:
  virtual ~OnboardingService() = default;
  virtual void GetOnboardingInfo(const std::string& OnboardingKey, const std::string& OnboardingPIN,
                                 std::unique_ptr<datahub::TOnboardingList>& OnboardingInfo,
                                 std::unique_ptr<datahub::TReturnCode>& ReturnCode) = 0;
};

// Makes the connector of one run; `log` receives Idle() calls while the service call waits.
using OnboardingServiceFactory = std::function<std::unique_ptr<OnboardingService>(LineSink& log)>;

// Runs the onboarding through `session` (logged on by DoDBLogin, which found whether the tenant
// exists: `tenantFound`). True when every entry and the four option rows were processed; false
// when the run was refused (no service call then), the service call failed or its answer was
// not usable. Errors of the database steps the run does not survive propagate; the connector
// and the service's answer are freed on every path.
bool DoOnboaring(db::TenantSession& session, const RunValues& values, bool tenantFound,
                 LineSink& log, const OnboardingServiceFactory& makeService);

}  // namespace zarno::onboarding
