// The transport a SOAP message is dispatched through: one HTTP POST per call.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace zarno::datahub {

class ROTransportChannel {
 public:
  virtual ~ROTransportChannel() = default;

  // The target address (http or https URL). Changing it forgets what the server accepts.
  virtual void SetTargetUrl(const std::string& url) = 0;
  virtual const std::string& TargetUrl() const = 0;

  // Per-call request headers the message sets ("SOAPAction", "Content-Type") and removes
  // again when the call ends.
  virtual void SetHeader(const std::string& name, const std::string& value) = 0;
  virtual void UnsetHeaders() = 0;

  // One exchange: posts `body` to the target and returns the response body (gzip decoded).
  // A status of 500 returns its body (a SOAP fault). Throws EROException kinds: "Invalid URL
  // format", EROWinInetHttpException for transport errors and HTTP statuses, EROChannelBusy
  // when called while an exchange runs.
  virtual std::string Post(std::string_view body) = 0;

  // Called about every 50 ms on the calling thread while an exchange waits, so a window can
  // keep painting. Empty: no callback.
  virtual void SetIdleCallback(std::function<void()> callback) = 0;
};

}  // namespace zarno::datahub
