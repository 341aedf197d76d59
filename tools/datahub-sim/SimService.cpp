/*
 * Turns one HTTP request into the answer of the simulated service, using a fixture held in memory.
 * Handle parses the SOAP call, picks a function by operation name and gets an Answer: output
 * parameters plus the scripted behaviour, which then decides between a bare status page, a fault
 * and a normal response. One mutex covers all of this, because calls share the fixture, the random
 * generator and the kept prepared responses. CreateOnBoarding adds to the fixture, so later calls
 * can find the new entry. Delay and gzip are only noted in the response; SimServer carries them
 * out after Handle returns.
 */
#include "tools/datahub-sim/SimService.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>

#include "tools/datahub-sim/SimSoap.h"

namespace zarno::sim {
namespace {

Json ReturnCode(int code, const std::string& text) {
  Json record = Json::object();
  record["ReturnCode"] = code;
  record["ReturnText"] = text;
  return record;
}

// A TOnboardInfo with all twelve fields in declaration order, then any extra ones the fixture
// gives; the key and PIN of the onboarding fill OnboardKey and OnboardPIN when not given.
Json OnboardInfo(const Json& entry, const SimOnboarding& owner) {
  if (entry.is_null()) return nullptr;
  Json item = Json::object();
  for (const std::string_view fieldName : OnboardInfoFields()) {
    const std::string field(fieldName);
    // Presence decides, not content: a field the fixture gives as empty or null is kept as it is.
    // For an entry with only CompanyID "7" and an extra field Note, the result has CompanyID "7",
    // the owner's key and PIN, nine empty texts, and then Note.
    if (entry.contains(field)) {
      item[field] = entry.at(field);
    } else if (field == "OnboardKey") {
      item[field] = owner.key;
    } else if (field == "OnboardPIN") {
      item[field] = owner.pin;
    } else {
      item[field] = "";
    }
  }
  for (const auto& [field, value] : entry.items()) {
    if (!item.contains(field)) item[field] = value;
  }
  return item;
}

Json OnboardingList(const SimOnboarding& onboarding) {
  // Null entries give a null list, which differs from an empty array and also from a parameter
  // left out through omit.
  if (onboarding.entries.is_null()) return nullptr;
  Json list = Json::array();
  for (const Json& entry : onboarding.entries) list.push_back(OnboardInfo(entry, onboarding));
  return list;
}

// An empty key list in the fixture switches the check off. Otherwise the key must be a string
// equal to one of the listed keys.
bool ApiKeyAccepted(const SimFixture& fixture, const SimSoapRequest& request) {
  if (!request.operation->takesApiKey() || fixture.apiKeys.empty()) return true;
  const Json& key = request.Param("APIKey");
  return key.is_string() && std::find(fixture.apiKeys.begin(), fixture.apiKeys.end(),
                                      key.get<std::string>()) != fixture.apiKeys.end();
}

// What an operation function hands back to Handle: the values to write, and how to deliver them. A
// default behaviour stands for a plain response.
struct Answer {
  Json outParams = Json::object();
  SimBehaviour behaviour;
};

// Reads two inputs that only GetOnboardingInfo has, so callers must have established that
// operation first. With duplicates the first one in the fixture wins. The iterator must not be
// kept across CreateOnBoarding, whose push_back can invalidate it.
std::vector<SimOnboarding>::const_iterator MatchingOnboarding(const SimFixture& fixture,
                                                              const SimSoapRequest& request) {
  const std::string key = request.Param("OnboardingKey").get<std::string>();
  const std::string pin = request.Param("OnboardingPin").get<std::string>();
  return std::find_if(fixture.onboardings.begin(), fixture.onboardings.end(),
                      [&](const SimOnboarding& onboarding) {
                        return onboarding.key == key && onboarding.pin == pin;
                      });
}

// The place in the fixture of the onboarding that answers an accepted GetOnboardingInfo call
// with a prepared response; none for any other call.
std::optional<std::size_t> PreparedOnboarding(const SimFixture& fixture,
                                              const SimSoapRequest& request) {
  if (request.operation->name != "GetOnboardingInfo" || !ApiKeyAccepted(fixture, request))
    return {};
  const auto match = MatchingOnboarding(fixture, request);
  if (match == fixture.onboardings.end() || !match->behaviour.prepared) return {};
  // A position rather than an iterator, since it serves as the key of the kept responses:
  // appending an onboarding leaves earlier positions unchanged.
  return static_cast<std::size_t>(match - fixture.onboardings.begin());
}

Answer GetOnboardingInfo(const SimFixture& fixture, const SimSoapRequest& request) {
  Answer answer;
  const auto match = MatchingOnboarding(fixture, request);
  // Taken before the key check, so a matching onboarding's scripted delay, status or fault also
  // applies when the API key is refused.
  if (match != fixture.onboardings.end()) answer.behaviour = match->behaviour;
  if (!ApiKeyAccepted(fixture, request)) {
    answer.outParams["ReturnCode"] = ReturnCode(kWrongApiKeyReturnCode, fixture.wrongApiKeyText);
  } else if (match == fixture.onboardings.end()) {
    answer.outParams["ReturnCode"] = ReturnCode(kUnknownEntryReturnCode, fixture.unknownEntryText);
  } else {
    // A name in omit keeps the parameter out of outParams altogether, so that a response lacking
    // it can be scripted.
    if (!match->omit.contains("OnboardingInfo"))
      answer.outParams["OnboardingInfo"] = OnboardingList(*match);
    if (!match->omit.contains("ReturnCode")) {
      answer.outParams["ReturnCode"] = ReturnCode(match->returnCode, match->returnText);
    }
  }
  return answer;
}

std::string RandomDigits(std::mt19937_64& random, int count, bool hex) {
  static constexpr std::string_view kDigits = "0123456789ABCDEF";
  // The bounds are inclusive: 0 to 15 reaches all sixteen characters, 0 to 9 only the decimal ones
  // at the front.
  std::uniform_int_distribution<int> pick(0, hex ? 15 : 9);
  std::string text;
  for (int i = 0; i < count; ++i) text += kDigits[static_cast<std::size_t>(pick(random))];
  return text;
}

Answer CreateOnBoarding(SimFixture& fixture, const SimSoapRequest& request,
                        std::mt19937_64& random) {
  Answer answer;
  SimOnboarding made;
  // The key has 16 characters, the prefix and 12 hex digits. The PIN is a text of 6 decimal
  // digits, so leading zeros stay, as in "004217".
  made.key = "SIM-" + RandomDigits(random, 12, true);
  made.pin = RandomDigits(random, 6, false);
  made.entries = request.Param("OnboardInfo");
  // Anything but an array becomes an empty one, so the new onboarding later yields an empty list
  // and ListOnboarding can walk it.
  if (!made.entries.is_array()) made.entries = Json::array();
  answer.outParams["OnboardKey"] = made.key;
  answer.outParams["OnboardPin"] = made.pin;
  answer.outParams["ReturnCode"] = ReturnCode(0, "");
  // Comes last, because the move empties made, whose key and PIN are copied into the answer above.
  fixture.onboardings.push_back(std::move(made));
  return answer;
}

Answer ListOnboarding(const SimFixture& fixture, const SimSoapRequest& request) {
  Answer answer;
  const Json& company = request.Param("MainCompanyID");
  Json list = Json::array();
  for (const SimOnboarding& onboarding : fixture.onboardings) {
    if (!onboarding.entries.is_array()) continue;
    for (const Json& entry : onboarding.entries) {
      // Null entries and those without CompanyID are passed over. A company that matches nothing
      // gets an empty list with return code 0, not an error.
      if (entry.is_object() && entry.contains("CompanyID") && entry.at("CompanyID") == company) {
        list.push_back(OnboardInfo(entry, onboarding));
      }
    }
  }
  answer.outParams["OnboardingList"] = std::move(list);
  answer.outParams["ReturnCode"] = ReturnCode(0, "");
  return answer;
}

// Every other operation: what the fixture gives for it, else empty texts and return code 0.
Answer FromFixture(const SimFixture& fixture, const SimSoapRequest& request) {
  Answer answer;
  const auto canned = fixture.operations.find(request.operation->name);
  if (canned != fixture.operations.end()) {
    answer.outParams = canned->second.outParams;
    answer.behaviour = canned->second.behaviour;
  }
  // Fills only the gaps, so fixture values win. ReturnCode is tested by name before the kind,
  // being a record. Without fixture data SendMessage answers an empty MessageIDCreated and code 0,
  // while ListMessages answers the code alone.
  for (const SimParam& param : request.operation->out) {
    const std::string name(param.name);
    if (answer.outParams.contains(name)) continue;
    if (name == "ReturnCode") {
      answer.outParams[name] = ReturnCode(0, "");
    } else if (param.kind == ParamKind::kString) {
      answer.outParams[name] = "";
    }
  }
  return answer;
}

// A client identifier for a request that brought none, as a server of this kind hands out.
std::string NewClientId(std::mt19937_64& random) {
  // Braces around hex groups of 8, 4, 4, 4 and 12 digits, 38 characters in all.
  return "{" + RandomDigits(random, 8, true) + "-" + RandomDigits(random, 4, true) + "-" +
         RandomDigits(random, 4, true) + "-" + RandomDigits(random, 4, true) + "-" +
         RandomDigits(random, 12, true) + "}";
}

std::string StatusBody(int status) {
  return "<html><body>HTTP status " + std::to_string(status) + "</body></html>";
}

}  // namespace

std::string SimHttpRequest::Header(std::string_view name) const {
  for (const auto& [header, value] : headers) {
    // HTTP header names are case-insensitive. The first match counts, and an absent header reads
    // the same as an empty one.
    if (EqualsIgnoringCase(header, name)) return value;
  }
  return {};
}

// Seeded anew for each service, so generated keys, PINs and client identifiers differ between
// runs; a test has to read them from the answer.
SimService::SimService(SimFixture fixture, RequestForm form)
    : fixture_(std::move(fixture)), form_(form), random_(std::random_device{}()) {}

SimHttpResponse SimService::Handle(const SimHttpRequest& request) {
  SimHttpResponse response;
  // Held until the return, but not during a scripted delay: SimServer waits after this call, so a
  // slow answer does not hold up other requests.
  std::lock_guard lock(mutex_);
  SimSoapRequest call;
  try {
    call = ParseSoapRequest(request.Header("SOAPAction"), request.Header("Content-Type"),
                            request.body, fixture_.targetNamespace, form_);
  } catch (const SimRequestError& error) {
    // No operation is known at this point, so response.operation stays empty; SimServer logs "-"
    // for it and keeps the reason for LastRejection().
    response.status = 500;
    response.rejectionReason = error.what();
    response.body =
        WriteSoapFault("EROException", std::string("Invalid request: ") + error.what(), 0);
    return response;
  }
  const SimOperation& operation = *call.operation;
  response.operation = operation.name;
  const std::optional<std::size_t> prepared = PreparedOnboarding(fixture_, call);
  if (prepared) {
    const auto kept = preparedResponses_.find(*prepared);
    // A repeated call ends here, before a client identifier is drawn or a body is built. The copy
    // shares the prepared body through its pointer.
    if (kept != preparedResponses_.end()) return kept->second;
  }
  if (call.clientId.empty()) call.clientId = NewClientId(random_);

  Answer answer;
  if (operation.name == "GetOnboardingInfo") {
    answer = GetOnboardingInfo(fixture_, call);
  } else if (!ApiKeyAccepted(fixture_, call)) {
    // The refusal comes before the dispatch below, so a wrong key neither adds an onboarding nor
    // triggers the behaviour scripted for the operation.
    answer.outParams["ReturnCode"] = ReturnCode(kWrongApiKeyReturnCode, fixture_.wrongApiKeyText);
  } else if (operation.name == "CreateOnBoarding") {
    answer = CreateOnBoarding(fixture_, call, random_);
  } else if (operation.name == "ListOnboarding") {
    answer = ListOnboarding(fixture_, call);
  } else {
    answer = FromFixture(fixture_, call);
  }

  const SimBehaviour& behaviour = answer.behaviour;
  response.delay = behaviour.delay;
  response.gzip = behaviour.gzip;
  response.falseGzip = behaviour.falseGzip;
  // A scripted HTTP status, with 0 meaning none, takes precedence over a fault, and a fault over
  // the normal response. Delay and gzip set above apply in all three cases.
  if (behaviour.httpStatus != 0) {
    response.status = behaviour.httpStatus;
    response.contentType = "text/html";
    response.body = StatusBody(behaviour.httpStatus);
  } else if (behaviour.fault) {
    response.status = 500;
    response.body = WriteSoapFault(behaviour.faultCode, *behaviour.fault, behaviour.padBytes);
  } else {
    response.body = WriteSoapResponse(operation, answer.outParams, fixture_.targetNamespace,
                                      call.clientId, behaviour.style, behaviour.padBytes);
  }
  if (prepared) {
    // The body moves into shared storage before the response is copied into the map, so the kept
    // response and the one returned here refer to the same text.
    response.preparedBody = std::make_shared<const std::string>(std::move(response.body));
    response.body.clear();
    preparedResponses_.emplace(*prepared, response);
  }
  return response;
}

}  // namespace zarno::sim
