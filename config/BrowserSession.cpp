#include "config/BrowserSession.h"

#include "platform/Environment.h"

namespace tvx::config {

bool InBrowserSession() {
  return platform::EnvironmentValue(kBrowserSessionVariable).value_or("") == "1";
}

}  // namespace tvx::config
