// The run log of one new company with one vendor, as the screenshots show it.
#pragma once

#include "onboarding/WizardBackend.h"

namespace zarno::wizard::testing {

inline bool SampleRun(const onboarding::RunValues&, onboarding::LineSink& log) {
  for (const char* line :
       {"-> GetOnboardingInfo", "Unternehmen: MUSTERBAU Firma: 4711 Muster Gerüstbau GmbH", "",
        "-> Prüfe Unternehmen", "  -> Unternehmen -> Insert", "-> Prüfe E-Mail Unternehmen",
        "  -> E-Mail Unternehmen -> Insert", "-> Firmen Basisdaten",
        "  -> E-Mail Firma -> Insert"}) {
    log.DisplayMessage(line);
    log.Idle();
  }
  return true;
}

}  // namespace zarno::wizard::testing
