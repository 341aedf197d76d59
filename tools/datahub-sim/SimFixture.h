// What the simulator answers, loaded from a JSON fixture.
//
//   {
//     "namespace": "http://tempuri.org/",          target namespace (optional)
//     "apiKeys": ["..."],                          accepted API keys (empty: any key)
//     "texts": {"unknownEntry": "...", "wrongApiKey": "..."},       return texts (optional)
//     "onboardings": [{
//        "key": "...", "pin": "...",               matched exactly, blanks included
//        "returnCode": 0, "returnText": "",        what GetOnboardingInfo returns
//        "entries": [{"CompanyID": "...", ...}, null],   TOnboardInfo items; null: a nil item;
//                                                  "entries": null gives a nil list
//        "omit": ["OnboardingInfo", "ReturnCode"], elements left out of the response
//        "behaviour": {...}                        see SimBehaviour
//     }],
//     "operations": {"ListOnboardingCompany": {"OnboardingCompanyList": [...],
//                    "ReturnCode": {...}, "behaviour": {...}}}
//   }
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zarno::sim {

using Json = nlohmann::ordered_json;

enum class ResponseStyle {
  kStandard,   // as a server of this kind writes it
  kReordered,  // out-parameters and record fields in reverse order
  kPrefixed,   // other prefixes, namespaces declared elsewhere, whitespace and comments
  kNil,        // empty texts written as xsi:nil="true"
};

// Scripted behaviour of one answer. "behaviour": {"fault": "Unknown onboarding entry",
// "faultCode": "EROException", "httpStatus": 404, "gzip": true, "falseGzip": true,
// "delayMs": 300, "style": "standard|reordered|prefixed|nil", "padBytes": 1048576,
// "prepared": true}
struct SimBehaviour {
  std::optional<std::string> fault;  // SOAP fault with HTTP 500 and this faultstring
  std::string faultCode = "EROException";
  int httpStatus = 0;      // non-zero: this status with a short text body instead
  bool gzip = false;       // gzip-encode the response
  bool falseGzip = false;  // claim gzip, send the body as it is
  std::chrono::milliseconds delay{0};
  ResponseStyle style = ResponseStyle::kStandard;
  std::size_t padBytes = 0;  // a comment of this size after the XML declaration
  // GetOnboardingInfo only: the response to the first accepted call is kept and sent again, byte
  // for byte, to every later accepted call (its client identifier included), so that a large
  // answer costs the server next to nothing; for benchmarks of clients.
  bool prepared = false;
};

struct SimOnboarding {
  std::string key;
  std::string pin;
  int returnCode = 0;
  std::string returnText;
  Json entries = Json::array();  // array of objects or nulls, or null for a nil list
  std::set<std::string> omit;
  SimBehaviour behaviour;
};

struct SimCannedOperation {
  Json outParams = Json::object();  // out-parameter name -> value
  SimBehaviour behaviour;
};

struct SimFixture {
  std::string targetNamespace = "http://tempuri.org/";
  std::vector<std::string> apiKeys;
  std::string unknownEntryText = "Onboarding key or PIN unknown";
  std::string wrongApiKeyText = "API key not accepted";
  std::vector<SimOnboarding> onboardings;
  std::map<std::string, SimCannedOperation, std::less<>> operations;
};

// Return codes the simulator gives for refused calls.
inline constexpr int kUnknownEntryReturnCode = 1;
inline constexpr int kWrongApiKeyReturnCode = 2;
// Longest scripted delay.
inline constexpr std::chrono::milliseconds kMaxDelay{600000};

// Throws std::runtime_error naming what is wrong.
SimFixture ParseSimFixture(std::string_view jsonText);
SimFixture LoadSimFixture(const std::filesystem::path& file);

}  // namespace zarno::sim
