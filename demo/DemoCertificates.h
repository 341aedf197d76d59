// The demo's certificates: a test certificate authority and a server certificate for
// 127.0.0.1 and localhost signed by it, made with OpenSSL in the program itself. The CA's key
// signs once and is never written, so no one can make another certificate the demo trusts.
#pragma once

#include <filesystem>

namespace zarno::demo {

// Whether this build's simulator serves HTTPS, so the demo needs certificates; where it does not
// (Windows), the demo talks plain HTTP on loopback.
inline constexpr bool kDemoServesTls = ZARNO_DEMO_SERVES_TLS != 0;

struct DemoCertificateFiles {
  std::filesystem::path caCert;      // PEM; the client trusts it as ServiceCAFile
  std::filesystem::path serverCert;  // PEM, for the simulator
  std::filesystem::path serverKey;   // PEM, owner only
};

// Keeps the three files when they belong together (the key to the server certificate, that
// certificate signed by the CA for 127.0.0.1) and stay valid for at least another day;
// otherwise makes all three anew. Returns true when it made them. Throws std::runtime_error naming
// what failed.
bool EnsureDemoCertificates(const DemoCertificateFiles& files);

}  // namespace zarno::demo
