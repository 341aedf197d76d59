// The HTTP channel against real HTTP and HTTPS servers on loopback.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "datahub/ROExceptions.h"
#include "datahub/http/CurlHttpChannel.h"
#include "datahub/http/Gzip.h"
#include "tests/support/SimTestSupport.h"
#include "tests/support/TestSupport.h"

namespace zarno::datahub::http {
namespace {

using testsupport::SharedTestCertificates;
using testsupport::SimCertificate;

constexpr const char* kSoapAction = "\"urn:TVXDataHUB-TVXDataHUB#GetOnboardingInfo\"";
constexpr const char* kContentType = "text/xml; charset=utf-8";
// libcurl's codes the channel carries (kCouldNotConnect, kPeerFailedVerification).
constexpr int kCouldNotConnect = 7;
constexpr int kPeerFailedVerification = 60;

struct Received {
  std::string version;
  std::string path;
  std::multimap<std::string, std::string> headers;  // names as sent
  std::string body;                                 // as the server decoded it
};

using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

constexpr int kStartWaitSteps = 10000;  // 1 ms each

// A loopback server whose answer each test scripts, recording what reached it.
class LoopbackServer {
 public:
  // HTTPS by default where this build's cpp-httplib speaks TLS (not the Windows one).
  explicit LoopbackServer(bool https = testsupport::SimServesHttps(),
                          [[maybe_unused]] SimCertificate certificate = SimCertificate::kTrusted) {
    if (https) {
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
      const auto [cert, key] = testsupport::CertificateFiles(certificate);
      server_ = std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str());
#else
      throw std::logic_error("this build's loopback servers speak plain HTTP only");
#endif
    } else {
      server_ = std::make_unique<httplib::Server>();
    }
    scheme_ = https ? "https" : "http";
    server_->Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
      Handler handler;
      {
        std::lock_guard lock(mutex_);
        Received got{req.version, req.path, {}, req.body};
        for (const auto& [name, value] : req.headers) {
          if (name != "REMOTE_ADDR" && name != "REMOTE_PORT" && name != "LOCAL_ADDR" &&
              name != "LOCAL_PORT") {
            got.headers.emplace(name, value);
          }
        }
        received_.push_back(std::move(got));
        handler = handler_;
      }
      handler(req, res);
    });
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("the loopback server cannot listen");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    for (int waited = 0; !server_->is_running() && waited < kStartWaitSteps; ++waited) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  ~LoopbackServer() {
    server_->stop();
    thread_.join();
  }

  // The answer: a body of known length, so the server adds no encoding of its own.
  void Answer(int status, std::string body, std::map<std::string, std::string> headers = {}) {
    Script([=](const httplib::Request&, httplib::Response& res) {
      res.status = status;
      for (const auto& [name, value] : headers) res.set_header(name, value);
      auto shared = std::make_shared<std::string>(body);
      res.set_content_provider(
          shared->size(), "text/xml; charset=utf-8",
          [shared](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            return sink.write(shared->data() + offset, length);
          });
    });
  }
  void Script(Handler handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
  }

  std::string Url(const std::string& path = "/onboarding") const {
    return scheme_ + "://127.0.0.1:" + std::to_string(port_) + path;
  }
  std::vector<Received> Requests() const {
    std::lock_guard lock(mutex_);
    return received_;
  }

 private:
  std::unique_ptr<httplib::Server> server_;
  std::string scheme_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  Handler handler_ = [](const httplib::Request&, httplib::Response& res) { res.status = 200; };
  std::vector<Received> received_;
};

std::unique_ptr<datahub::http::CurlHttpChannel> TrustingChannel(const std::string& url,
                                                                CurlHttpChannelLimits limits = {}) {
  auto channel = std::make_unique<datahub::http::CurlHttpChannel>(
      SharedTestCertificates().caFile.string(), limits);
  channel->SetTargetUrl(url);
  channel->SetHeader("SOAPAction", kSoapAction);
  channel->SetHeader("Content-Type", kContentType);
  return channel;
}

std::string Only(const std::multimap<std::string, std::string>& headers, const std::string& name) {
  EXPECT_EQ(headers.count(name), 1u) << name;
  const auto found = headers.find(name);
  return found == headers.end() ? std::string() : found->second;
}

template <typename Kind>
Kind Raised(const std::function<void()>& call) {
  try {
    call();
  } catch (const Kind& error) {
    return error;
  } catch (const std::exception& error) {
    ADD_FAILURE() << "other exception: " << error.what();
    throw;
  }
  ADD_FAILURE() << "no exception";
  throw std::logic_error("no exception");
}

TEST(CurlHttpChannel, posts_with_exactly_the_headers_of_the_tool) {
  LoopbackServer server;
  server.Answer(200, "<ok/>");
  auto channel = TrustingChannel(server.Url());
  const std::string body(5000, 'b');  // above curl's Expect threshold and the gzip size
  EXPECT_EQ(channel->Post(body), "<ok/>");

  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const Received& got = requests[0];
  EXPECT_EQ(got.version, "HTTP/1.1");
  EXPECT_EQ(got.path, "/onboarding");
  EXPECT_EQ(got.body, body);
  std::vector<std::string> names;
  for (const auto& [name, value] : got.headers) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"Accept", "Accept-Encoding", "Content-Length",
                                             "Content-Type", "Host", "SOAPAction", "User-Agent"}));
  EXPECT_EQ(Only(got.headers, "Accept"), "application/octet-stream");
  EXPECT_EQ(Only(got.headers, "Accept-Encoding"), "gzip, identity");
  EXPECT_EQ(Only(got.headers, "Content-Length"), "5000");
  EXPECT_EQ(Only(got.headers, "Content-Type"), kContentType);
  EXPECT_EQ(Only(got.headers, "SOAPAction"), kSoapAction);
  EXPECT_EQ(Only(got.headers, "User-Agent"), "Remoting SDK");
}

TEST(CurlHttpChannel, headers_are_replaced_by_name_and_unset_after_the_call) {
  LoopbackServer server(false);
  server.Answer(200, "<ok/>");
  datahub::http::CurlHttpChannel channel;
  channel.SetTargetUrl(server.Url());
  channel.SetHeader("SOAPAction", "\"first\"");
  channel.SetHeader("soapaction", "\"second\"");
  channel.SetHeader("Content-Type", kContentType);
  channel.Post("x");
  channel.UnsetHeaders();
  channel.Post("y");

  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(Only(requests[0].headers, "SOAPAction"), "\"second\"");
  EXPECT_EQ(requests[1].headers.count("SOAPAction"), 0u);
  // curl's own form content type is not sent in place of the message's.
  EXPECT_EQ(requests[1].headers.count("Content-Type"), 0u);
}

TEST(CurlHttpChannel, each_call_opens_a_new_connection) {
  LoopbackServer server;
  std::mutex mutex;
  std::set<std::string> peers;
  server.Script([&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex);
    peers.insert(req.get_header_value("REMOTE_PORT"));
    res.set_content("<ok/>", "application/octet-stream");
  });
  auto channel = TrustingChannel(server.Url());
  for (int i = 0; i < 3; ++i) channel->Post("x");
  std::lock_guard lock(mutex);  // written on the server's threads
  EXPECT_EQ(peers.size(), 3u);
}

struct StatusCase {
  int status;
  std::string message;
};

class RejectedStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(RejectedStatus, fails_with_status_text_and_code_before_the_body_is_read) {
  LoopbackServer server;
  // A body past the channel's bound: reading it would fail with another message.
  server.Answer(GetParam().status, std::string(64 * 1024, 'x'));
  auto channel = TrustingChannel(server.Url(), {1024, 1024});
  const auto error = Raised<EROWinInetHttpException>([&] { channel->Post("x"); });
  EXPECT_EQ(std::string(error.what()), GetParam().message);
  EXPECT_EQ(error.ErrorCode(), GetParam().status);
  EXPECT_STREQ(error.ClassName(), "EROWinInetHttpException");
}

INSTANTIATE_TEST_SUITE_P(Statuses, RejectedStatus,
                         ::testing::Values(StatusCase{404, "Not Found (404)"},
                                           StatusCase{302, "Found (302)"},
                                           StatusCase{400, "Bad Request (400)"},
                                           StatusCase{503, "Service Unavailable (503)"}));

TEST(CurlHttpChannel, status_500_returns_its_body) {
  LoopbackServer server;
  const std::string fault =
      "<Envelope><Body><Fault><faultstring>x</faultstring></Fault></Body></Envelope>";
  server.Answer(500, fault);
  EXPECT_EQ(TrustingChannel(server.Url())->Post("x"), fault);
}

TEST(CurlHttpChannel, gzip_responses_are_decoded_and_false_claims_used_as_received) {
  const std::string document = "<Envelope>" + std::string(10000, 'z') + "</Envelope>";
  struct Case {
    const char* name;
    std::string sent;
    const char* encoding;
  } cases[] = {
      {"gzip", datahub::http::GzipCompress(document), "gzip"},
      {"upper-case name", datahub::http::GzipCompress(document), "GZIP"},
      {"false claim", document, "gzip"},
      {"truncated gzip", datahub::http::GzipCompress(document).substr(0, 40), "gzip"},
      {"no encoding", document, nullptr},
  };
  LoopbackServer server;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::map<std::string, std::string> headers;
    if (c.encoding != nullptr) headers["Content-Encoding"] = c.encoding;
    server.Answer(200, c.sent, headers);
    const std::string expected = std::string(c.name) == "truncated gzip" ? c.sent : document;
    EXPECT_EQ(TrustingChannel(server.Url())->Post("x"), expected);
  }
}

TEST(CurlHttpChannel, large_requests_are_compressed_once_the_server_has_shown_gzip) {
  LoopbackServer server;
  auto channel = TrustingChannel(server.Url());
  const std::string large(datahub::http::kCompressRequestMinBytes, 'L');
  const std::string small(datahub::http::kCompressRequestMinBytes - 1, 's');
  const auto lastEncoding = [&] {
    const auto requests = server.Requests();
    const auto& headers = requests.back().headers;
    return headers.count("Content-Encoding") ? headers.find("Content-Encoding")->second : "";
  };

  server.Answer(200, "<plain/>");
  channel->Post(large);
  EXPECT_EQ(lastEncoding(), "") << "nothing shown yet";
  EXPECT_FALSE(channel->ServerAcceptsGzip());

  server.Answer(200, datahub::http::GzipCompress("<zipped/>"), {{"Content-Encoding", "gzip"}});
  channel->Post(small);
  EXPECT_TRUE(channel->ServerAcceptsGzip());

  server.Answer(200, "<plain/>");
  channel->Post(large);
  EXPECT_EQ(lastEncoding(), "gzip");
  EXPECT_EQ(server.Requests().back().body, large);  // the server decoded what was sent
  EXPECT_LT(std::stoul(Only(server.Requests().back().headers, "Content-Length")), large.size());
  channel->Post(small);
  EXPECT_EQ(lastEncoding(), "") << "below the size";

  channel->SetTargetUrl(server.Url());  // the same target: knowledge kept
  channel->Post(large);
  EXPECT_EQ(lastEncoding(), "gzip");
  channel->SetTargetUrl(server.Url("/other"));  // another target: forgotten
  EXPECT_FALSE(channel->ServerAcceptsGzip());
  channel->Post(large);
  EXPECT_EQ(lastEncoding(), "");

  // An Accept-Encoding header listing gzip shows it too.
  server.Answer(200, "<plain/>", {{"Accept-Encoding", "deflate, GZIP"}});
  channel->Post(small);
  EXPECT_TRUE(channel->ServerAcceptsGzip());
}

TEST(CurlHttpChannel, responses_past_the_bound_fail_with_a_clear_error) {
  constexpr std::size_t kBound = 64 * 1024;
  struct Case {
    const char* name;
    std::string sent;
    bool gzip;
    const char* message;  // empty: accepted
  } cases[] = {
      {"at the bound", std::string(kBound, 'a'), false, ""},
      {"past the bound", std::string(kBound + 1, 'a'), false,
       "Response too large: the server sent more than 65536 bytes"},
      {"decodes to the bound", datahub::http::GzipCompress(std::string(kBound, 'a')), true, ""},
      {"decodes past the bound", datahub::http::GzipCompress(std::string(kBound * 16, 'a')), true,
       "Response too large: more than 65536 bytes after gzip decoding"},
  };
  LoopbackServer server;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::map<std::string, std::string> headers;
    if (c.gzip) headers["Content-Encoding"] = "gzip";
    server.Answer(200, c.sent, headers);
    auto channel = TrustingChannel(server.Url(), {kBound, kBound});
    if (std::string(c.message).empty()) {
      EXPECT_EQ(channel->Post("x").size(), kBound);
    } else {
      const auto error = Raised<EROMessageTooLarge>([&] { channel->Post("x"); });
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
  EXPECT_EQ(datahub::http::kMaxResponseBodyBytes, 256u * 1024 * 1024);
  EXPECT_EQ(datahub::http::kMaxDecodedResponseBytes, 256u * 1024 * 1024);
}

// A body sent in chunks has no announced length to reserve from: it grows as it arrives and is
// held to the same bound.
TEST(CurlHttpChannel, chunked_responses_arrive_whole_and_are_held_to_the_bound) {
  constexpr std::size_t kBound = 64 * 1024;
  std::string sent;
  for (std::size_t i = 0; sent.size() < kBound; ++i) sent += std::to_string(i) + ' ';
  sent.resize(kBound);
  LoopbackServer server;
  for (const std::size_t length : {kBound, kBound + 1}) {
    SCOPED_TRACE(length);
    const std::string body = sent + std::string(length - kBound, '!');
    server.Script([body](const httplib::Request&, httplib::Response& res) {
      res.status = 200;
      res.set_chunked_content_provider("text/xml", [body](std::size_t offset,
                                                          httplib::DataSink& sink) {
        if (offset >= body.size()) {
          sink.done();
          return true;
        }
        return sink.write(body.data() + offset, std::min<std::size_t>(1000, body.size() - offset));
      });
    });
    auto channel = TrustingChannel(server.Url(), {kBound, kBound});
    if (length == kBound) {
      EXPECT_EQ(channel->Post("x"), body);
    } else {
      Raised<EROMessageTooLarge>([&] { channel->Post("x"); });
    }
  }
}

TEST(CurlHttpChannel, idle_callback_runs_while_waiting_and_a_nested_call_is_refused) {
  LoopbackServer server;
  server.Script([](const httplib::Request&, httplib::Response& res) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    res.set_content("<late/>", "application/octet-stream");
  });
  auto channel = TrustingChannel(server.Url());
  int idleCalls = 0;
  std::string nested;
  channel->SetIdleCallback([&] {
    ++idleCalls;
    try {
      channel->Post("again");
    } catch (const EROChannelBusy& error) {
      nested = error.what();
    }
  });
  EXPECT_EQ(channel->Post("x"), "<late/>");
  EXPECT_GT(idleCalls, 0);
  EXPECT_EQ(nested, "Channel is busy. Try again later.");
  EXPECT_EQ(server.Requests().size(), 1u);

  // The channel is free again afterwards, also after an idle callback that threw.
  channel->SetIdleCallback([] { throw std::runtime_error("window closed"); });
  EXPECT_THROW(channel->Post("x"), std::runtime_error);
  channel->SetIdleCallback({});
  EXPECT_EQ(channel->Post("x"), "<late/>");
}

// A server that sends its headers and then paces the body as it likes: nothing more, or a byte
// every half second. Either way the call ends at its deadline, named in the message, while the
// idle callback keeps running (the wizard's window stays painted); the server gives up by itself
// after a few seconds, so that a channel without a deadline fails here instead of hanging.
TEST(CurlHttpChannel, a_call_ends_at_its_deadline_however_the_server_paces_the_answer) {
  constexpr std::chrono::milliseconds kServerGivesUp{8000};
  struct Case {
    const char* name;
    std::chrono::milliseconds byteEvery;  // 0: no byte after the headers
  } cases[] = {{"stalls after its headers", std::chrono::milliseconds(0)},
               {"trickles a byte every half second", std::chrono::milliseconds(500)}};
  LoopbackServer server;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto released = std::make_shared<std::atomic<bool>>(false);
    server.Script([c, released, kServerGivesUp](const httplib::Request&, httplib::Response& res) {
      const auto start = std::chrono::steady_clock::now();
      res.set_content_provider(
          1000, "text/xml",
          [c, released, start, kServerGivesUp](std::size_t, std::size_t, httplib::DataSink& sink) {
            auto next = std::chrono::steady_clock::now() + c.byteEvery;
            while (!*released && std::chrono::steady_clock::now() - start < kServerGivesUp) {
              if (c.byteEvery.count() > 0 && std::chrono::steady_clock::now() >= next)
                return sink.write("<", 1);
              std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            return false;  // the connection is dropped
          });
    });
    CurlHttpChannelLimits limits;
    limits.callTimeout = std::chrono::seconds(1);
    auto channel = TrustingChannel(server.Url(), limits);
    int idleCalls = 0;
    channel->SetIdleCallback([&] { ++idleCalls; });
    const auto error = Raised<EROWinInetHttpException>([&] { channel->Post("x"); });
    *released = true;
    const std::string text = error.what();
    EXPECT_EQ(text.rfind("The service call did not end within ServiceTimeout=1 seconds of the "
                         "settings and was stopped: ",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find("timed out"), std::string::npos) << text;  // curl's own text follows
    EXPECT_EQ(error.ErrorCode(), 28);                              // CURLE_OPERATION_TIMEDOUT
    EXPECT_GT(idleCalls, 0);
  }
}

TEST(ServiceChannel, holds_each_call_to_the_settings_service_timeout) {
  config::Settings settings;
  EXPECT_EQ(settings.ServiceTimeout, 120);
  settings.ServiceTimeout = 1;
  LoopbackServer server;
  server.Script([](const httplib::Request&, httplib::Response& res) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    res.set_content("<late/>", "text/xml");
  });
  settings.ServiceCAFile = testsupport::SharedTestCertificates().caFile.string();
  auto channel = ServiceChannel(settings);
  channel->SetTargetUrl(server.Url());
  const auto error = Raised<EROWinInetHttpException>([&] { channel->Post("x"); });
  EXPECT_NE(std::string(error.what()).find("ServiceTimeout=1 seconds"), std::string::npos)
      << error.what();
}

struct CertificateCase {
  const char* name;
  SimCertificate certificate;
  bool withTestCa;
};

class BadCertificate : public ::testing::TestWithParam<CertificateCase> {};

TEST_P(BadCertificate, fails_and_no_request_reaches_the_server) {
  ZARNO_SKIP_WITHOUT_HTTPS_SERVERS();
  LoopbackServer server(true, GetParam().certificate);
  server.Answer(200, "<ok/>");
  datahub::http::CurlHttpChannel channel(
      GetParam().withTestCa ? SharedTestCertificates().caFile.string() : "");
  channel.SetTargetUrl(server.Url());
  const auto error = Raised<EROWinInetHttpException>([&] { channel.Post("secret body"); });
  EXPECT_EQ(error.ErrorCode(), kPeerFailedVerification) << error.what();
  EXPECT_FALSE(std::string(error.what()).empty());
  EXPECT_NE(std::string(error.what()).back(), '\n');
  EXPECT_TRUE(server.Requests().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Certificates, BadCertificate,
    ::testing::Values(CertificateCase{"self_signed", SimCertificate::kSelfSigned, true},
                      CertificateCase{"wrong_host", SimCertificate::kWrongHost, true},
                      CertificateCase{"expired", SimCertificate::kExpired, true},
                      CertificateCase{"test_ca_not_in_system_store", SimCertificate::kTrusted,
                                      false}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(CurlHttpChannel, localhost_matches_the_certificate_name) {
  ZARNO_SKIP_WITHOUT_HTTPS_SERVERS();
  LoopbackServer server;
  server.Answer(200, "<ok/>");
  auto channel = TrustingChannel(server.Url());
  std::string url = server.Url();
  url.replace(url.find("127.0.0.1"), 9, "localhost");
  channel->SetTargetUrl(url);
  EXPECT_EQ(channel->Post("x"), "<ok/>");
}

TEST(CurlHttpChannel, targets_other_than_http_or_https_are_an_invalid_url) {
  for (const char* url : {"", "ftp://127.0.0.1/x", "file:///etc/passwd", "127.0.0.1:80/onboarding",
                          "gopher://127.0.0.1/", "http://"}) {
    SCOPED_TRACE(url);
    datahub::http::CurlHttpChannel channel;
    channel.SetTargetUrl(url);
    const auto error = Raised<EROException>([&] { channel.Post("x"); });
    EXPECT_EQ(std::string(error.what()), "Invalid URL format");
    EXPECT_STREQ(error.ClassName(), "EROException");
  }
}

TEST(CurlHttpChannel, an_unreachable_port_fails_with_the_transport_text) {
  // A port that was just free: a server listened there and has closed it.
  std::string closedUrl;
  {
    LoopbackServer gone(false);
    closedUrl = gone.Url("/x");
  }

  datahub::http::CurlHttpChannel channel;
  channel.SetTargetUrl(closedUrl);
  const auto error = Raised<EROWinInetHttpException>([&] { channel.Post("x"); });
  EXPECT_EQ(error.ErrorCode(), kCouldNotConnect);
  const std::string text = error.what();
  EXPECT_NE(text.find("Couldn't connect to server"), std::string::npos) << text;
  EXPECT_NE(text.back(), '\n');
}

// Every plain request is sent through http_proxy unless no_proxy matches, so a listener named
// there sees whatever plain request would leave this machine.
class ProxyListener {
 public:
  ProxyListener()
      : variable_("http_proxy", proxy_.Url("")),
        upperCaseVariable_("HTTP_PROXY", proxy_.Url("")),
        noProxy_("NO_PROXY", ""),
        noProxyLowerCase_("no_proxy", "") {
    proxy_.Answer(200, "<via-proxy/>");
  }
  std::vector<Received> Requests() const { return proxy_.Requests(); }

 private:
  LoopbackServer proxy_{false};
  test::ScopedEnvironment variable_;
  test::ScopedEnvironment upperCaseVariable_;
  test::ScopedEnvironment noProxy_;
  test::ScopedEnvironment noProxyLowerCase_;
};

TEST(CurlHttpChannel, plain_http_to_any_host_but_loopback_is_refused_in_every_spelling) {
  const ProxyListener proxy;
  // (libcurl reads "http://127.1" and "http://2130706433" as 127.0.0.1 and sends them there,
  // which is loopback.)
  for (const char* url :
       {"http://datahub.example/onboarding", "HTTP://datahub.example/x",
        "http:/datahub.example/onboarding", "http:///datahub.example/onboarding",
        "http://127.0.0.1.datahub.example/x", "http://datahub.example#@127.0.0.1/x",
        "http://127.0.0.1@datahub.example/", "http://localhost.example/x"}) {
    SCOPED_TRACE(url);
    datahub::http::CurlHttpChannel channel;
    channel.SetTargetUrl(url);
    const auto error = Raised<EROException>([&] { channel.Post("x"); });
    EXPECT_EQ(std::string(error.what()),
              "Plain http is only used to a loopback address, since the request carries secrets; "
              "use an https address.");
  }
  EXPECT_TRUE(proxy.Requests().empty());
}

TEST(CurlHttpChannel, loopback_targets_go_straight_to_this_machine_never_through_a_proxy) {
  LoopbackServer server(false);
  server.Answer(200, "<direct/>");
  const ProxyListener proxy;
  const std::string port = server.Url("").substr(server.Url("").rfind(':'));
  for (const std::string& url :
       {server.Url(), "HTTP://127.0.0.1" + port + "/onboarding",
        "http:/127.0.0.1" + port + "/onboarding", "http://localhost" + port + "/onboarding"}) {
    SCOPED_TRACE(url);
    datahub::http::CurlHttpChannel channel;
    channel.SetTargetUrl(url);
    EXPECT_EQ(channel.Post("x"), "<direct/>");
  }
  EXPECT_EQ(server.Requests().size(), 4u);
  EXPECT_TRUE(proxy.Requests().empty());
}

TEST(Gzip, round_trips_members_and_refuses_what_is_not_gzip) {
  const std::string text(100000, 'q');
  const GzipDecodeResult plain = GzipDecompress(GzipCompress(text), text.size());
  EXPECT_EQ(plain.status, GzipDecodeResult::Status::Decoded);
  EXPECT_EQ(plain.data, text);
  const GzipDecodeResult joined = GzipDecompress(GzipCompress("one ") + GzipCompress("two"), 100);
  EXPECT_EQ(joined.status, GzipDecodeResult::Status::Decoded);
  EXPECT_EQ(joined.data, "one two");
  EXPECT_EQ(datahub::http::GzipDecompress("<Envelope/>", 100).status,
            GzipDecodeResult::Status::NotGzip);
  EXPECT_EQ(
      datahub::http::GzipDecompress(datahub::http::GzipCompress(text).substr(0, 30), text.size())
          .status,
      GzipDecodeResult::Status::NotGzip);
  EXPECT_EQ(datahub::http::GzipDecompress("", 100).status, GzipDecodeResult::Status::NotGzip);
  EXPECT_EQ(
      datahub::http::GzipDecompress(datahub::http::GzipCompress(text), text.size() - 1).status,
      GzipDecodeResult::Status::TooLarge);
  EXPECT_EQ(datahub::http::GzipDecompress(datahub::http::GzipCompress(""), 0).status,
            GzipDecodeResult::Status::Decoded);
}

}  // namespace
}  // namespace zarno::datahub::http
