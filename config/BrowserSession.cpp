#include "config/BrowserSession.h"

#include "platform/Environment.h"

namespace zarno::config {

bool InBrowserSession() {
  return platform::EnvironmentValue(kBrowserSessionVariable).value_or("") == "1";
}

}  // namespace zarno::config
