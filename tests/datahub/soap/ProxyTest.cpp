// The proxy's call sequence, its factories and its registration.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "SoapTestSupport.h"
#include "datahub/ROExceptions.h"
#include "datahub/ROTypeRegistry.h"
#include "datahub/TVXDataHUB_Intf.h"
#include "datahub/soap/ROSOAPMessage.h"
#include "datahub/soap/TVXDataHUB_Proxy.h"

namespace zarno::datahub::soap {
namespace {

using testing::MemoryChannel;
using testing::SoapCase;

// Both counters are shared by the whole test binary, so a test that reads them has to set them to
// zero just before the step it measures.
int gListsDestroyed = 0;
int gReturnCodesDestroyed = 0;

// Objects a caller left in the out-parameters; they count their destruction.
class LeftOverList : public TOnboardingList {
 public:
  // The objects are deleted through a pointer to the base type, so the count rises here because
  // the base destructor is virtual; override makes the compiler check that.
  ~LeftOverList() override { ++gListsDestroyed; }
};
class LeftOverReturnCode : public TReturnCode {
 public:
  ~LeftOverReturnCode() override { ++gReturnCodesDestroyed; }
};

// One way for a call to fail: respond takes the place of the exchange and either throws or returns
// a response body, while kind and message are what the caught exception must report.
struct FailingCall {
  const char* what;
  std::function<std::string(std::string_view)> respond;
  const char* kind;
  const char* message;
};

TEST(ProxyTest, out_parameters_are_set_to_none_first_freeing_what_they_held_also_on_failure) {
  const FailingCall cases[] = {
      {"transport error",
       [](std::string_view) -> std::string {
         throw EROWinInetHttpException("Not Found (404)", 404);
       },
       "EROWinInetHttpException", "Not Found (404)"},
      {"fault", [](std::string_view) { return SoapCase("response-fault.xml"); },
       "EROUnregisteredServerException",
       "An exception was raised on the server: Unknown onboarding entry"},
      {"busy channel",
       [](std::string_view) -> std::string {
         throw EROChannelBusy("Channel is busy. Try again later.");
       },
       "EROChannelBusy", "Channel is busy. Try again later."},
  };
  for (const FailingCall& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryChannel channel;
    // Two of the responders throw during the exchange itself; the third returns a fault document
    // that becomes an exception when it is read, so both stages of a call are covered.
    channel.SetResponder(c.respond);
    datahub::soap::TROSOAPMessage message;
    const auto service = CoTVXDataHUB::Create(message, channel);
    std::unique_ptr<TOnboardingList> list = std::make_unique<LeftOverList>();
    std::unique_ptr<TReturnCode> rc = std::make_unique<LeftOverReturnCode>();
    // Resetting after the objects exist and right before the call means that a count of 1 below
    // comes from this call.
    gListsDestroyed = gReturnCodesDestroyed = 0;
    try {
      service->GetOnboardingInfo("k", "key", "pin", list, rc);
      ADD_FAILURE() << "no error";
    } catch (const EROException& error) {
      EXPECT_STREQ(error.ClassName(), c.kind);
      EXPECT_STREQ(error.what(), c.message);
    }
    // The pointers are null although the call threw, so they were cleared before the failure. One
    // destruction each shows that the old objects were deleted and not merely let go.
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(rc, nullptr);
    EXPECT_EQ(gListsDestroyed, 1);
    EXPECT_EQ(gReturnCodesDestroyed, 1);
    EXPECT_TRUE(channel.Headers().empty()) << "the cleanup step runs on every path";
    EXPECT_EQ(channel.UnsetCount(), 1);
  }
}

TEST(ProxyTest, the_proxy_shares_the_channel_so_a_later_target_takes_effect) {
  MemoryChannel channel(SoapCase("response-empty-elements.xml"));
  channel.SetTargetUrl("http://127.0.0.1:1/first");
  datahub::soap::TROSOAPMessage message;
  const auto service = CoTVXDataHUB::Create(message, channel);
  // The target changes after the proxy was made. The exchange carries the second address, so the
  // proxy refers to the caller's channel, which therefore has to outlive it.
  channel.SetTargetUrl("https://127.0.0.1:2/onboarding");
  std::unique_ptr<TOnboardingList> list;
  std::unique_ptr<TReturnCode> rc;
  service->GetOnboardingInfo("k", "key", "pin", list, rc);
  EXPECT_EQ(channel.LastExchange().url, "https://127.0.0.1:2/onboarding");
  // The out-parameters still hold the objects of the first call, so this call also starts by
  // replacing earlier results.
  service->GetOnboardingInfo("k", "key", "pin", list, rc);
  EXPECT_EQ(channel.Exchanges().size(), 2u) << "one proxy serves call after call";
}

TEST(ProxyTest, url_factory_makes_and_owns_a_channel_for_the_address) {
  MemoryChannel* made = nullptr;
  datahub::soap::TROUri seen;
  const TROChannelFactory factory = [&](const TROUri& uri) {
    seen = uri;
    auto channel = std::make_unique<MemoryChannel>(SoapCase("response-empty-elements.xml"));
    // Taken before the return, because ownership leaves with the returned pointer. It only
    // observes: once the proxy is destroyed it dangles.
    made = channel.get();
    return channel;
  };
  const std::vector<std::string> namespaces = {"TVXDataHUB"};
  auto service =
      CoTVXDataHUB::Create("HTTPS://user@Host.example:8443/onboarding?x=1", namespaces, factory);
  // The factory runs inside Create and not at the first call, so the pointer must already be set
  // here.
  ASSERT_NE(made, nullptr);
  // Parsing lowers the scheme, keeps the case of the host, drops the user part and leaves the
  // query in the path, whereas the channel's target keeps the address exactly as given.
  EXPECT_EQ(seen.protocol, "https");
  EXPECT_EQ(seen.host, "Host.example");
  EXPECT_EQ(seen.port, 8443);
  EXPECT_EQ(seen.path, "/onboarding?x=1");
  EXPECT_EQ(made->TargetUrl(), "HTTPS://user@Host.example:8443/onboarding?x=1");
  std::unique_ptr<TReturnCode> rc;
  service->DropOnboardingCompany("k", "M", rc);
  ASSERT_NE(rc, nullptr);
  EXPECT_EQ(made->Exchanges().size(), 1u);
  service.reset();  // the proxy frees the channel it made; ASan reports a leak otherwise
}

TEST(ProxyTest, uri_parsing_rejects_what_names_no_host) {
  // Ports are held to 1 through 65535, so 0 and 65536 fail just as letters do; an IPv6 bracket
  // that is never closed fails too.
  for (const char* url : {"", "no-scheme", "://host", "http://", "http://:80/", "http://h:0/",
                          "http://h:x/", "http://[::1/", "http://h:65536/"}) {
    SCOPED_TRACE(url);
    try {
      TROUri::Parse(url);
      ADD_FAILURE() << "no error";
    } catch (const EROException& error) {
      EXPECT_STREQ(error.what(), "Invalid URL format");
    }
  }
  // The brackets of an IPv6 address are not part of the host. Without a port, http gives 80 and
  // https gives 443, and a missing path becomes a single slash.
  const TROUri loopback = TROUri::Parse("http://[::1]/x");
  EXPECT_EQ(loopback.host, "::1");
  EXPECT_EQ(loopback.port, 80);
  EXPECT_EQ(TROUri::Parse("https://h").path, "/");
  EXPECT_EQ(TROUri::Parse("https://h").port, 443);
}

TEST(ProxyTest, the_start_row_registers_types_and_proxy_class_and_the_stop_row_removes_them) {
  TROTypeRegistry registry;
  datahub::soap::RegisterTVXDataHUB_Intf(registry);
  const TROProxyClass* proxyClass =
      registry.FindProxyClass("{7b847e0c-5f02-4c46-8711-6b0f59c7e1f6}");
  ASSERT_NE(proxyClass, nullptr);
  EXPECT_EQ(proxyClass->ClassName(), "TTVXDataHUB_Proxy");
  EXPECT_EQ(registry.RegisteredTypes("TVXDataHUB").size(), 19u);

  MemoryChannel channel(SoapCase("response-empty-elements.xml"));
  datahub::soap::TROSOAPMessage message;
  // The registry returns the general class entry, so the cast relies on the identifier belonging
  // to TTVXDataHUB_ProxyClass, which the class name check above supports.
  const auto service = static_cast<const datahub::soap::TTVXDataHUB_ProxyClass*>(proxyClass)
                           ->CreateProxy(message, channel);
  std::unique_ptr<TReturnCode> rc;
  service->DeleteMessage(nullptr, "m", rc);
  EXPECT_NE(rc, nullptr);

  datahub::soap::UnregisterTVXDataHUB_Intf(registry);
  EXPECT_EQ(registry.FindProxyClass(ITVXDataHUB_IID), nullptr);
  EXPECT_TRUE(registry.RegisteredTypes("TVXDataHUB").empty());
}

TEST(ProxyTest, type_names_are_looked_up_in_the_message_default_namespaces_first) {
  TROTypeRegistry registry;
  datahub::soap::RegisterTVXDataHUB_Intf(registry);
  datahub::soap::SoapMessageOptions options;
  options.registry = &registry;
  MemoryChannel channel(SoapCase("response-type-attributes.xml"));
  datahub::soap::TROSOAPMessage message(options);
  // This has to happen before Create, because the proxy works on its own copy of the message. The
  // same response reads without error in the response tests, where no default namespaces are set.
  message.SetDefaultNamespaces({"SomewhereElse"});
  std::unique_ptr<TOnboardingList> list;
  std::unique_ptr<TReturnCode> rc;
  try {
    CoTVXDataHUB::Create(message, channel)->GetOnboardingInfo("k", "key", "pin", list, rc);
    ADD_FAILURE() << "no error";
  } catch (const EROException& error) {
    // A search and not a comparison, since the reader wraps this message in one "during reading
    // field" text per level.
    EXPECT_NE(std::string(error.what()).find("Unknown class \"TOnboardInfo\" found"),
              std::string::npos)
        << error.what();
  }
  datahub::soap::UnregisterTVXDataHUB_Intf(registry);
}

}  // namespace
}  // namespace zarno::datahub::soap
