// The working steps behind the wizard and the command line: the session of the tenant
// database, the login and the onboarding run.
#pragma once

#include <functional>

#include "config/Settings.h"
#include "db/TenantStatements.h"
#include "onboarding/DatabaseLogin.h"
#include "onboarding/OnboardingRun.h"
#include "onboarding/WizardBackend.h"

namespace zarno::onboarding {

class OnboardingBackend : public WizardBackend {
 public:
  // Reads the settings anew; called at every login and run, so a changed file takes effect.
  using SettingsSource = std::function<config::Settings()>;

  // `drivers` must outlive the backend.
  OnboardingBackend(db::DriverDirectory& drivers, SettingsSource settings,
                    OnboardingServiceFactory makeService);

  bool DoDBLogin(const DatabasePageValues& values) override;
  bool DoOnboaring(const RunValues& values, LineSink& log) override;
  void LogOff() override;

  // TVXOracleSession with the statements of the login and the run.
  db::TenantSession& Session() { return session_; }
  // What the last login learnt: whether the tenant exists, why it failed.
  const LoginFacts& LastLogin() const { return lastLogin_; }

 private:
  db::TenantSession session_;
  LoginFacts lastLogin_;
  SettingsSource settings_;
  OnboardingServiceFactory makeService_;
};

}  // namespace zarno::onboarding
