#include "onboarding/OnboardingBackend.h"

#include "base/ControlCharacters.h"
#include "db/DatabaseError.h"
#include "db/OracleSession.h"

namespace zarno::onboarding {

OnboardingBackend::OnboardingBackend(db::DriverDirectory& drivers, SettingsSource settings,
                                     OnboardingServiceFactory makeService)
    : session_(db::TenantSessionName::TVXOracleSession, drivers),
      settings_(std::move(settings)),
      makeService_(std::move(makeService)) {}

bool OnboardingBackend::DoDBLogin(const DatabasePageValues& values) {
  // The earlier session ends first: a settings file that cannot be read must not leave the
  // previous alias connected for a later run.
  lastLogin_ = LoginFacts{};
  // Its commit may fail: a database error of the login, which fails it as every other does.
  try {
    LogOff();
  } catch (const db::EDatabaseError& error) {
    lastLogin_.databaseError = base::EscapeControlCharacters(error.what());
    return false;
  }
  const config::Settings settings = settings_();
  return onboarding::DoDBLogin(session_, values, settings.InternalLogonPassword, lastLogin_);
}

bool OnboardingBackend::DoOnboaring(const RunValues& values, LineSink& log) {
  return onboarding::DoOnboaring(session_, values, lastLogin_.tenantFound, log, makeService_);
}

void OnboardingBackend::LogOff() {
  if (session_.Session().Connected()) session_.Session().LogOff();
}

}  // namespace zarno::onboarding
