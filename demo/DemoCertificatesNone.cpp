// The build whose simulator serves plain HTTP makes no certificates.
#include "demo/DemoCertificates.h"

namespace tvx::demo {

bool EnsureDemoCertificates(const DemoCertificateFiles&) {
  return false;
}

}  // namespace tvx::demo
