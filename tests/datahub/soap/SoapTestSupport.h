// What the SOAP tests share: an in-memory transport channel and the protocol case files.
#pragma once

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "datahub/ROTransportChannel.h"

namespace zarno::datahub::testing {

// A channel that records each request with the headers in force and answers with canned bytes
// (or with whatever `respond` does, e.g. raise a transport error).
class MemoryChannel : public ROTransportChannel {
 public:
  struct Exchange {
    std::string url;
    std::map<std::string, std::string> headers;
    std::string body;
  };

  explicit MemoryChannel(std::string response = {}) : response_(std::move(response)) {}

  void SetTargetUrl(const std::string& url) override { url_ = url; }
  const std::string& TargetUrl() const override { return url_; }
  void SetHeader(const std::string& name, const std::string& value) override {
    headers_[name] = value;
  }
  void UnsetHeaders() override {
    headers_.clear();
    ++unsetCount_;
  }
  std::string Post(std::string_view body) override {
    exchanges_.push_back({url_, headers_, std::string(body)});
    if (respond_) return respond_(body);
    return response_;
  }
  void SetIdleCallback(std::function<void()> callback) override { idle_ = std::move(callback); }

  void SetResponse(std::string response) { response_ = std::move(response); }
  void SetResponder(std::function<std::string(std::string_view)> respond) {
    respond_ = std::move(respond);
  }
  const std::vector<Exchange>& Exchanges() const { return exchanges_; }
  const Exchange& LastExchange() const {
    if (exchanges_.empty()) throw std::logic_error("no request was posted");
    return exchanges_.back();
  }
  const std::map<std::string, std::string>& Headers() const { return headers_; }
  int UnsetCount() const { return unsetCount_; }

 private:
  std::string url_;
  std::map<std::string, std::string> headers_;
  std::string response_;
  std::function<std::string(std::string_view)> respond_;
  std::function<void()> idle_;
  std::vector<Exchange> exchanges_;
  int unsetCount_ = 0;
};

// A protocol case file of tests/data/soap; a final line break of the file is not part of it.
std::string SoapCase(std::string_view fileName);

// The request with its client identifier (the volatile part) replaced by "{CLIENT-ID}"; fails
// the test when the identifier is not "{8-4-4-4-12}" in upper-case hex.
std::string WithoutClientID(const std::string& request);

}  // namespace zarno::datahub::testing
