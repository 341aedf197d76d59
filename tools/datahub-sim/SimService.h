// What the simulated TVXDataHUB service answers to one HTTP request, apart from the HTTP server.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/datahub-sim/SimFixture.h"
#include "tools/datahub-sim/SimSoap.h"

namespace zarno::sim {

struct SimHttpRequest {
  std::string path;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;  // as decoded by the server (a gzip request arrives decoded)
  // The first header of that name, compared without regard to case; empty when absent.
  std::string Header(std::string_view name) const;
};

struct SimHttpResponse {
  int status = 200;
  std::string contentType = "text/xml; charset=utf-8";
  std::string body;
  // When set, sent instead of body: a prepared answer, shared by every call it answers.
  std::shared_ptr<const std::string> preparedBody;
  bool gzip = false;       // encode the body with gzip
  bool falseGzip = false;  // claim gzip without encoding
  std::chrono::milliseconds delay{0};
  std::string operation;        // empty when the request named none
  std::string rejectionReason;  // why the request was refused as malformed; empty otherwise
};

// Thread-safe: the HTTP server calls Handle from several threads.
class SimService {
 public:
  explicit SimService(SimFixture fixture, RequestForm form = RequestForm::kRelaxed);

  SimHttpResponse Handle(const SimHttpRequest& request);
  // Set when the service is made; the same for every request.
  const std::string& TargetNamespace() const { return fixture_.targetNamespace; }

 private:
  std::mutex mutex_;
  SimFixture fixture_;
  const RequestForm form_;
  std::mt19937_64 random_;
  // The responses kept for onboardings whose behaviour is "prepared", by their place in the
  // fixture.
  std::map<std::size_t, SimHttpResponse> preparedResponses_;
};

}  // namespace zarno::sim
