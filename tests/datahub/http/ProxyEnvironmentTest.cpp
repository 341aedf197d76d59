// The proxy doctor --service names, by libcurl's rules for the environment, and the expiry dates
// of the TLS libraries' certificate information.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "datahub/http/ProxyEnvironment.h"
#include "datahub/http/ServiceProbe.h"

namespace zarno::datahub::http {
namespace {

struct ProxyCase {
  const char* name;
  std::map<std::string, std::string> environment;
  const char* scheme;
  const char* host;
  bool loopback;
  const char* proxy;
  const char* variable;
};

TEST(ProxyEnvironment, follows_libcurls_variables_and_no_proxy) {
  const ProxyCase cases[] = {
      {"none set", {}, "https", "hub.example", false, "", ""},
      {"https_proxy",
       {{"https_proxy", "http://proxy:3128"}},
       "https",
       "hub.example",
       false,
       "http://proxy:3128",
       "https_proxy"},
      {"HTTPS_PROXY",
       {{"HTTPS_PROXY", "proxy:8080"}},
       "https",
       "hub.example",
       false,
       "proxy:8080",
       "HTTPS_PROXY"},
      {"lower case first",
       {{"https_proxy", "lower:1"}, {"HTTPS_PROXY", "upper:2"}},
       "https",
       "hub.example",
       false,
       "lower:1",
       "https_proxy"},
      {"HTTP_PROXY never", {{"HTTP_PROXY", "proxy:1"}}, "http", "hub.example", false, "", ""},
      {"all_proxy",
       {{"ALL_PROXY", "socks5://proxy:1080"}},
       "https",
       "hub.example",
       false,
       "socks5://proxy:1080",
       "ALL_PROXY"},
      {"empty turns it off",
       {{"https_proxy", ""}, {"ALL_PROXY", "proxy:1"}},
       "https",
       "hub.example",
       false,
       "",
       ""},
      {"credentials left out",
       {{"https_proxy", "http://user:secret@proxy:3128/"}},
       "https",
       "hub.example",
       false,
       "http://proxy:3128/",
       "https_proxy"},
      {"no_proxy domain",
       {{"https_proxy", "proxy:1"}, {"no_proxy", "other.example, .example"}},
       "https",
       "hub.example",
       false,
       "",
       "no_proxy"},
      {"NO_PROXY name",
       {{"https_proxy", "proxy:1"}, {"NO_PROXY", "HUB.example"}},
       "https",
       "hub.example",
       false,
       "",
       "NO_PROXY"},
      {"no suffix inside a label",
       {{"https_proxy", "proxy:1"}, {"no_proxy", "ub.example"}},
       "https",
       "hub.example",
       false,
       "proxy:1",
       "https_proxy"},
      {"no_proxy star",
       {{"https_proxy", "proxy:1"}, {"no_proxy", "*"}},
       "https",
       "hub.example",
       false,
       "",
       "no_proxy"},
      {"no_proxy range",
       {{"https_proxy", "proxy:1"}, {"no_proxy", "10.0.0.0/8"}},
       "https",
       "10.1.2.3",
       false,
       "",
       "no_proxy"},
      {"outside the range",
       {{"https_proxy", "proxy:1"}, {"no_proxy", "10.0.0.0/8"}},
       "https",
       "11.1.2.3",
       false,
       "proxy:1",
       "https_proxy"},
      {"loopback never", {{"https_proxy", "proxy:1"}}, "https", "127.0.0.1", true, "", ""},
  };
  for (const ProxyCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ProxyChoice choice = ChooseProxy(c.scheme, c.host, c.loopback, [&](const char* name) {
      const auto found = c.environment.find(name);
      return found == c.environment.end() ? std::optional<std::string>()
                                          : std::optional<std::string>(found->second);
    });
    EXPECT_EQ(choice.proxy, c.proxy);
    EXPECT_EQ(choice.variable, c.variable);
    EXPECT_EQ(choice.loopback, c.loopback);
  }
}

TEST(ServiceProbe, reads_the_expiry_dates_of_both_certificate_readers) {
  // 2027-01-04 01:18:18 UTC
  constexpr std::int64_t kWhen = 1799025498;
  EXPECT_EQ(ParseCertificateDate("Jan  4 01:18:18 2027 GMT"), kWhen);
  EXPECT_EQ(ParseCertificateDate("2027-01-04 01:18:18 GMT"), kWhen);
  EXPECT_EQ(ParseCertificateDate("Feb 29 00:00:00 2028 GMT"), 1835395200);
  EXPECT_FALSE(ParseCertificateDate("sometime next year"));
  EXPECT_FALSE(ParseCertificateDate("Foo  4 01:18:18 2027 GMT"));
  EXPECT_FALSE(ParseCertificateDate("2027-01-04 01:18:18 CET"));
}

}  // namespace
}  // namespace zarno::datahub::http
