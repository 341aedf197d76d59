// The build whose simulator serves plain HTTP makes no certificates.
#include "demo/DemoCertificates.h"

namespace zarno::demo {

bool EnsureDemoCertificates(const DemoCertificateFiles&) {
  return false;
}

}  // namespace zarno::demo
