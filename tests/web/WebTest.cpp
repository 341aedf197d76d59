// The browser gateway's plain parts: its options over the settings' [Web], the session token
// and the X authority file.
#include <gtest/gtest.h>

#include <set>

#include "config/Settings.h"
#include "web/GatewayOptions.h"
#include "web/SessionSecrets.h"

namespace zarno::web {
namespace {

// A row with a null expectedURL must make CompleteOptions throw, and errorPart must occur in the
// message. In the other rows expectedURL is the completed public URL and errorPart isn't looked
// at. An empty certificate, key or publicURL stands for one that isn't set.
struct OptionsCase {
  const char* name;
  const char* listen;
  const char* certificate;
  const char* key;
  const char* publicURL;
  const char* expectedURL;  // nullptr: refused
  const char* errorPart;
};

const OptionsCase kOptionsCases[] = {
    {"loopback_plain_http", "127.0.0.1:6443", "", "", "", "http://127.0.0.1:6443", ""},
    {"tls_on_any_address", "10.1.2.3:443", "c.pem", "k.pem", "", "https://10.1.2.3:443", ""},
    {"tls_needs_both_files", "127.0.0.1:6443", "c.pem", "", "", nullptr, "both a certificate"},
    {"plain_http_only_on_loopback", "10.1.2.3:8080", "", "", "", nullptr, "loopback"},
    {"all_addresses_need_the_public_url", "0.0.0.0:443", "c.pem", "k.pem", "", nullptr,
     "PublicURL"},
    {"public_url_behind_all_addresses", "0.0.0.0:443", "c.pem", "k.pem",
     "https://onboarding.example/", "https://onboarding.example", ""},
    {"public_url_http_elsewhere_refused", "0.0.0.0:443", "c.pem", "k.pem",
     "http://onboarding.example", nullptr, "https://"},
};

class GatewayOptionsCases : public testing::TestWithParam<OptionsCase> {};

TEST_P(GatewayOptionsCases, are_completed_or_refused_with_what_to_change) {
  const OptionsCase& c = GetParam();
  GatewayOptions options;
  options.folder = "gateway";
  ApplyListenAddress(c.listen, options);
  options.certificateFile = c.certificate;
  options.keyFile = c.key;
  options.publicURL = c.publicURL;
  if (!c.expectedURL) {
    try {
      CompleteOptions(options);
      // FAIL also leaves the test body, so an accepted bad row doesn't reach the comparison below.
      FAIL() << "accepted";
    } catch (const GatewayOptionsError& error) {
      EXPECT_NE(std::string(error.what()).find(c.errorPart), std::string::npos) << error.what();
    }
    // The null expectedURL must not reach EXPECT_EQ below.
    return;
  }
  CompleteOptions(options);
  EXPECT_EQ(options.publicURL, c.expectedURL);
}

// The row name becomes part of the test name, so it must be unique and hold no blanks or hyphens.
INSTANTIATE_TEST_SUITE_P(Table, GatewayOptionsCases, testing::ValuesIn(kOptionsCases),
                         [](const testing::TestParamInfo<OptionsCase>& caseInfo) {
                           return std::string(caseInfo.param.name);
                         });

TEST(GatewayOptions, listen_address_takes_addr_colon_port_only) {
  GatewayOptions options;
  // An IPv6 host holds colons itself. The last one separates the port, and the brackets stay in
  // the host.
  ApplyListenAddress("[::1]:7000", options);
  EXPECT_EQ(options.listenHost, "[::1]");
  EXPECT_EQ(options.listenPort, 7000);
  // In turn: no colon, no host, no port, ports outside 1 to 65535 at both ends, and a port with
  // trailing text.
  for (const char* bad :
       {"6443", ":6443", "127.0.0.1:", "127.0.0.1:0", "127.0.0.1:70000", "127.0.0.1:64x"})
    EXPECT_THROW(ApplyListenAddress(bad, options), GatewayOptionsError) << bad;
}

TEST(GatewayOptions, web_section_of_the_settings_is_read_and_checked) {
  // The key publicurl is in lower case on purpose: key names match whatever their case.
  const config::Settings settings = config::ParseSettings(
      "[Onboarding]\nServiceNamespace=urn:x\n[Web]\npublicurl=https://o.example\n"
      "Certificate=/etc/ssl/o.pem\nKey=/etc/ssl/o.key\nMaxSessions=2\n",
      "ZARNOOnboaringTool.ini");
  GatewayOptions options;
  ApplyWebSettings(settings, options);
  EXPECT_EQ(options.publicURL, "https://o.example");
  EXPECT_EQ(options.certificateFile, "/etc/ssl/o.pem");
  EXPECT_EQ(options.keyFile, "/etc/ssl/o.key");
  EXPECT_EQ(options.maxSessions, 2);

  for (const char* bad :
       {"[Web]\nMaxSessions=0\n", "[Web]\nMaxSessions=many\n", "[Web]\nListen=0.0.0.0:1\n"}) {
    // Fresh options for each text, so nothing from an earlier one carries over.
    GatewayOptions other;
    EXPECT_THROW(ApplyWebSettings(config::ParseSettings(bad, "f.ini"), other), GatewayOptionsError)
        << bad;
  }
}

TEST(GatewayOptions, origin_is_scheme_host_and_port) {
  // The host is put in lower case; path, query and fragment go, while the port stays.
  EXPECT_EQ(OriginOf("https://Onboarding.Example:8443/path?x#y"),
            "https://onboarding.example:8443");
  EXPECT_EQ(OriginOf("http://127.0.0.1:6443"), "http://127.0.0.1:6443");
}

TEST(SessionSecrets, token_has_192_bits_in_the_url_safe_alphabet_and_is_new_each_time) {
  // A repeated token would leave the set smaller than 50.
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    const std::string token = NewSessionToken();
    ASSERT_EQ(token.size(), 32u);  // 24 bytes, 6 bits a character
    EXPECT_EQ(
        token.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
        std::string::npos);
    seen.insert(token);
  }
  EXPECT_EQ(seen.size(), 50u);
}

TEST(SessionSecrets, x_authority_entry_is_libxau_format_for_any_display) {
  const std::string cookie(16, '\x5A');
  const std::string entry = XAuthorityEntry(cookie);
  // Lengths are two bytes, high byte first: 0x12 is the 18 characters of the name, 0x10 the 16
  // bytes of the cookie. Address and display number are empty. The explicit size 2 is needed
  // because a string built from a plain literal ends at its first zero byte.
  const std::string expected = std::string("\xFF\xFF", 2) + std::string("\0\0", 2) +
                               std::string("\0\0", 2) + std::string("\0\x12", 2) +
                               "MIT-MAGIC-COOKIE-1" + std::string("\0\x10", 2) + cookie;
  EXPECT_EQ(entry, expected);
}

}  // namespace
}  // namespace zarno::web
