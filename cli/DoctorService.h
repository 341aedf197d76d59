// doctor --service: what would break between this machine and the DataHUB service before a
// key is spent. Reads the settings, names the proxy, makes the TLS handshake and fetches the
// service's own description; calls no operation and sends no secret.
#pragma once

#include <chrono>

namespace zarno::cli {

class DoctorReport;

// Warning threshold for a certificate's expiry.
inline constexpr std::chrono::hours kCertificateWarningBefore{24 * 30};

// Adds the service's checks to `report`; `now` decides how near a certificate's expiry is.
void CheckService(DoctorReport& report, std::chrono::system_clock::time_point now);

}  // namespace zarno::cli
