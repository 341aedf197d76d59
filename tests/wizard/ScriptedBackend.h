// A WizardBackend for the GUI tests and the screenshot tool: answers the login from a script,
// runs a given function as the onboarding run and records every call.
#pragma once

#include <deque>
#include <functional>
#include <vector>

#include "onboarding/WizardBackend.h"

namespace zarno::wizard::testing {

class ScriptedBackend : public onboarding::WizardBackend {
 public:
  using Run = std::function<bool(const onboarding::RunValues&, onboarding::LineSink&)>;

  bool DoDBLogin(const onboarding::DatabasePageValues& values) override {
    logins.push_back(values);
    if (duringLogin) duringLogin();
    if (loginResults.empty()) return loginDefault;
    const bool result = loginResults.front();
    loginResults.pop_front();
    return result;
  }
  bool DoOnboaring(const onboarding::RunValues& values, onboarding::LineSink& log) override {
    runs.push_back(values);
    return run ? run(values, log) : true;
  }
  void LogOff() override {
    ++logOffs;
    if (logOffFails) throw std::runtime_error("ORA-03113: end-of-file on communication channel");
  }

  // Answers of the next logins, then loginDefault.
  std::deque<bool> loginResults;
  bool loginDefault = true;
  std::function<void()> duringLogin;
  Run run;
  bool logOffFails = false;

  std::vector<onboarding::DatabasePageValues> logins;
  std::vector<onboarding::RunValues> runs;
  int logOffs = 0;
};

}  // namespace zarno::wizard::testing
