// Loopback addresses: the one check behind "plain http only to this machine".
#include <gtest/gtest.h>

#include "config/LoopbackAddress.h"

namespace zarno::config {
namespace {

TEST(LoopbackAddress, urls_whose_host_is_this_machine_are_loopback) {
  struct Case {
    const char* url;
    bool loopback;
  } cases[] = {
      {"https://127.0.0.1:8443/onboarding", true},
      {"http://127.1.2.3/x", true},
      {"http://127.255.255.255", true},
      {"http://localhost:1/x", true},
      {"HTTP://LOCALHOST/x", true},
      {"http://LOCALHOST/x", true},
      {"http://[::1]:8080/x", true},
      {"http://[0:0:0:0:0:0:0:1]/x", true},
      {"http://[::0:1]/x", true},
      {"http://user:secret@127.0.0.1/x", true},
      {"http://127.0.0.1?query", true},
      {"https://datahub.example/onboarding", false},
      {"http://128.0.0.1/x", false},
      {"http://127.0.0.1.example/x", false},
      {"http://localhost.example/x", false},
      {"http://127.0.0.1@datahub.example/x", false},
      {"http://[::2]/x", false},
      {"http://[::1%25lo]/x", false},
      {"http://[::ffff:127.0.0.1]/x", false},
      {"http://[::1/x", false},
      {"http://[::1]x/x", false},
      // Forms a resolver may read otherwise (octal, short, numeric) are not taken as loopback.
      {"http://127.0.0.01/x", false},
      {"http://0127.0.0.1/x", false},
      {"http://127.1/x", false},
      {"http://2130706433/x", false},
      {"http://127.0.0.1./x", false},
      {"http://127.0.0.256/x", false},
      {"ftp://127.0.0.1/x", false},
      {"127.0.0.1", false},
      {"not a url", false},
      {"http:///x", false},
      // Fewer or more slashes: libcurl still reads a host there; the text check takes none of
      // them, and the channel decides on the host libcurl reads.
      {"http:/127.0.0.1/x", false},
      {"http:///127.0.0.1/x", false},
      {"http:/datahub.example/x", false},
      {"http:///datahub.example/x", false},
      {"http:127.0.0.1/x", false},
      {"http://127.0.0.1:/x", true},
      {"http://127.0.0.1:port/x", false},
      {"http://127.0.0.1:65536/x", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(IsLoopbackUrl(c.url), c.loopback);
  }
}

TEST(LoopbackAddress, hosts_with_and_without_brackets) {
  EXPECT_TRUE(IsLoopbackHost("::1"));
  EXPECT_TRUE(IsLoopbackHost("[::1]"));
  EXPECT_TRUE(IsLoopbackHost("LocalHost"));
  EXPECT_FALSE(IsLoopbackHost(""));
  EXPECT_FALSE(IsLoopbackHost("[]"));
  EXPECT_FALSE(IsLoopbackHost(":::1"));
  EXPECT_FALSE(IsLoopbackHost("1::"));
  EXPECT_FALSE(IsLoopbackHost("::1::"));
  EXPECT_FALSE(IsLoopbackHost("0:0:0:0:0:0:0:0:1"));
}

}  // namespace
}  // namespace zarno::config
