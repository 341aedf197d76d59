// The demo's certificates: a test certificate authority and a server certificate for
// 127.0.0.1 and localhost signed by it, made with OpenSSL in the program itself.
#pragma once

#include <filesystem>

namespace tvx::cli {

struct DemoCertificateFiles {
  std::filesystem::path caCert;      // PEM; the client trusts it as ServiceCAFile
  std::filesystem::path caKey;       // PEM, owner only
  std::filesystem::path serverCert;  // PEM, for the simulator
  std::filesystem::path serverKey;   // PEM, owner only
};

// Keeps the four files when they belong together (each key to its certificate, the server
// certificate signed by the CA) and stay valid for at least another day; otherwise makes all
// four anew. Returns true when it made them. Throws std::runtime_error naming what failed.
bool EnsureDemoCertificates(const DemoCertificateFiles& files);

}  // namespace tvx::cli
