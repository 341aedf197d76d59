#include "demo/DemoCertificates.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <ctime>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/PrivateFiles.h"

namespace zarno::demo {
namespace {

template <typename T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* object) const { Free(object); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using BignumPtr = std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>>;
using ExtensionPtr = std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION, X509_EXTENSION_free>>;

constexpr long kDay = 24L * 60 * 60;
constexpr long kCaDays = 3650;
constexpr long kServerDays = 825;  // the longest validity clients accept for a server certificate

// The one place OpenSSL's error queue becomes an exception.
[[noreturn]] void FailFromOpenSsl(const std::string& attempted) {
  std::string detail;
  if (const unsigned long code = ERR_get_error(); code != 0) {
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    detail = std::string(": ") + text;
  }
  ERR_clear_error();
  throw std::runtime_error("demo certificates: cannot " + attempted + detail);
}

void Check(int result, const char* attempted) {
  if (result <= 0) FailFromOpenSsl(attempted);
}

KeyPtr NewKey() {
  KeyPtr key(EVP_EC_gen("P-256"));
  if (!key) FailFromOpenSsl("make a P-256 key");
  return key;
}

void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
  ExtensionPtr extension(X509V3_EXT_conf_nid(nullptr, &context, nid, value));
  if (!extension) FailFromOpenSsl(std::string("make the extension ") + value);
  Check(X509_add_ext(cert, extension.get(), -1), "add an extension");
}

struct CertificateRequest {
  const char* commonName;
  long days;
  X509* issuer;                   // nullptr: self-signed
  EVP_PKEY* issuerKey;            // the key that signs
  const char* const* extensions;  // pairs of NID names and values, ending in nullptr
};

CertPtr NewCertificate(EVP_PKEY* key, const CertificateRequest& request) {
  CertPtr cert(X509_new());
  if (!cert) FailFromOpenSsl("allocate a certificate");
  Check(X509_set_version(cert.get(), 2), "set the certificate version");
  BignumPtr serial(BN_new());
  if (!serial) FailFromOpenSsl("allocate a serial number");
  Check(BN_rand(serial.get(), 127, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY), "make a serial number");
  if (!BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get())))
    FailFromOpenSsl("set the serial number");
  // An hour back, so a clock slightly behind still accepts it.
  if (!X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600) ||
      !X509_gmtime_adj(X509_getm_notAfter(cert.get()), request.days * kDay))
    FailFromOpenSsl("set the validity");
  Check(X509_set_pubkey(cert.get(), key), "set the public key");
  X509_NAME* name = X509_get_subject_name(cert.get());
  const auto addName = [name](const char* field, const char* text) {
    Check(X509_NAME_add_entry_by_txt(name, field, MBSTRING_UTF8,
                                     reinterpret_cast<const unsigned char*>(text), -1, -1, 0),
          "set the subject name");
  };
  addName("O", "zarno-onboarding demo");
  addName("CN", request.commonName);
  X509* issuer = request.issuer != nullptr ? request.issuer : cert.get();
  Check(X509_set_issuer_name(cert.get(), X509_get_subject_name(issuer)), "set the issuer name");
  for (const char* const* extension = request.extensions; *extension != nullptr; extension += 2)
    AddExtension(cert.get(), issuer, OBJ_txt2nid(extension[0]), extension[1]);
  Check(X509_sign(cert.get(), request.issuerKey, EVP_sha256()), "sign the certificate");
  return cert;
}

// The text a PEM writer put into a memory buffer.
std::string TextOf(BIO* bio) {
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<std::size_t>(size));
}

BioPtr MemoryBuffer() {
  BioPtr bio(BIO_new(BIO_s_mem()));
  if (!bio) FailFromOpenSsl("allocate a buffer");
  return bio;
}

std::string CertificatePem(X509* cert) {
  const BioPtr bio = MemoryBuffer();
  Check(PEM_write_bio_X509(bio.get(), cert), "write a certificate");
  return TextOf(bio.get());
}

std::string KeyPem(EVP_PKEY* key) {
  const BioPtr bio = MemoryBuffer();
  Check(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr),
        "write a key");
  return TextOf(bio.get());
}

CertPtr ReadCertificate(const std::filesystem::path& file) {
  BioPtr bio(BIO_new_file(file.c_str(), "r"));
  if (!bio) return nullptr;
  return CertPtr(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
}

KeyPtr ReadKey(const std::filesystem::path& file) {
  BioPtr bio(BIO_new_file(file.c_str(), "r"));
  if (!bio) return nullptr;
  return KeyPtr(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
}

bool ValidForAnotherDay(X509* cert) {
  std::time_t tomorrow = std::time(nullptr) + kDay;
  return X509_cmp_time(X509_get0_notAfter(cert), &tomorrow) > 0 &&
         X509_cmp_current_time(X509_get0_notBefore(cert)) < 0;
}

bool ExistingSetUsable(const DemoCertificateFiles& files) {
  const CertPtr ca = ReadCertificate(files.caCert);
  const CertPtr server = ReadCertificate(files.serverCert);
  const KeyPtr serverKey = ReadKey(files.serverKey);
  const bool usable = ca && server && serverKey &&
                      X509_check_private_key(server.get(), serverKey.get()) == 1 &&
                      X509_verify(server.get(), X509_get0_pubkey(ca.get())) == 1 &&
                      X509_check_ip_asc(server.get(), "127.0.0.1", 0) == 1 &&
                      ValidForAnotherDay(ca.get()) && ValidForAnotherDay(server.get());
  ERR_clear_error();  // what failed above only means "make them anew"
  return usable;
}

constexpr const char* kCaExtensions[] = {"basicConstraints",
                                         "critical,CA:TRUE,pathlen:0",
                                         "keyUsage",
                                         "critical,keyCertSign,cRLSign",
                                         "subjectKeyIdentifier",
                                         "hash",
                                         nullptr};
constexpr const char* kServerExtensions[] = {"basicConstraints",
                                             "critical,CA:FALSE",
                                             "keyUsage",
                                             "critical,digitalSignature,keyEncipherment",
                                             "extendedKeyUsage",
                                             "serverAuth",
                                             "subjectAltName",
                                             "DNS:localhost,IP:127.0.0.1",
                                             "subjectKeyIdentifier",
                                             "hash",
                                             "authorityKeyIdentifier",
                                             "keyid",
                                             nullptr};

}  // namespace

bool EnsureDemoCertificates(const DemoCertificateFiles& files) {
  if (ExistingSetUsable(files)) return false;
  const KeyPtr caKey = NewKey();
  const CertPtr ca = NewCertificate(
      caKey.get(), {"zarno-onboarding demo CA", kCaDays, nullptr, caKey.get(), kCaExtensions});
  const KeyPtr serverKey = NewKey();
  const CertPtr server = NewCertificate(
      serverKey.get(), {"localhost", kServerDays, ca.get(), caKey.get(), kServerExtensions});
  using platform::FileReaders;
  platform::ReplacePrivateFile(files.serverKey, KeyPem(serverKey.get()), FileReaders::OwnerOnly);
  platform::ReplacePrivateFile(files.caCert, CertificatePem(ca.get()), FileReaders::Everyone);
  platform::ReplacePrivateFile(files.serverCert, CertificatePem(server.get()),
                               FileReaders::Everyone);
  return true;
}

}  // namespace zarno::demo
