#include "tools/datahub-sim/SimFixture.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tools/datahub-sim/SimOperations.h"

namespace zarno::sim {
namespace {

[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error("datahub-sim fixture: " + what);
}

std::string Text(const Json& object, const char* name, const std::string& where,
                 std::string fallback = {}) {
  if (!object.contains(name)) return fallback;
  const Json& value = object.at(name);
  if (!value.is_string()) Fail(where + "." + name + " must be a text");
  return value.get<std::string>();
}

ResponseStyle StyleFrom(const std::string& name, const std::string& where) {
  if (name == "standard") return ResponseStyle::kStandard;
  if (name == "reordered") return ResponseStyle::kReordered;
  if (name == "prefixed") return ResponseStyle::kPrefixed;
  if (name == "nil") return ResponseStyle::kNil;
  Fail(where + ".style must be standard, reordered, prefixed or nil");
}

SimBehaviour BehaviourFrom(const Json& owner, const std::string& where) {
  SimBehaviour behaviour;
  if (!owner.contains("behaviour")) return behaviour;
  const Json& b = owner.at("behaviour");
  const std::string at = where + ".behaviour";
  if (!b.is_object()) Fail(at + " must be an object");
  for (const auto& [name, value] : b.items()) {
    if (name == "fault") {
      behaviour.fault = Text(b, "fault", at);
    } else if (name == "faultCode") {
      behaviour.faultCode = Text(b, "faultCode", at);
    } else if (name == "httpStatus") {
      if (!value.is_number_integer() || value.get<int>() < 100 || value.get<int>() > 599) {
        Fail(at + ".httpStatus must be a status from 100 to 599");
      }
      behaviour.httpStatus = value.get<int>();
    } else if (name == "gzip" || name == "falseGzip" || name == "prepared") {
      if (!value.is_boolean()) Fail(at + "." + name + " must be true or false");
      (name == "gzip"       ? behaviour.gzip
       : name == "prepared" ? behaviour.prepared
                            : behaviour.falseGzip) = value.get<bool>();
    } else if (name == "delayMs") {
      if (!value.is_number_integer() || value.get<long long>() < 0 ||
          value.get<long long>() > kMaxDelay.count()) {
        Fail(at + ".delayMs must be from 0 to " + std::to_string(kMaxDelay.count()));
      }
      behaviour.delay = std::chrono::milliseconds(value.get<long long>());
    } else if (name == "style") {
      behaviour.style = StyleFrom(Text(b, "style", at), at);
    } else if (name == "padBytes") {
      if (!value.is_number_unsigned()) Fail(at + ".padBytes must be a count of bytes");
      behaviour.padBytes = value.get<std::size_t>();
    } else {
      Fail(at + " has no setting \"" + name + "\"");
    }
  }
  if (behaviour.gzip && behaviour.falseGzip) Fail(at + " cannot have both gzip and falseGzip");
  return behaviour;
}

SimOnboarding OnboardingFrom(const Json& item, const std::string& where) {
  if (!item.is_object()) Fail(where + " must be an object");
  if (!item.contains("key") || !item.contains("pin")) Fail(where + " needs \"key\" and \"pin\"");
  SimOnboarding onboarding;
  onboarding.key = Text(item, "key", where);
  onboarding.pin = Text(item, "pin", where);
  if (item.contains("returnCode")) {
    if (!item.at("returnCode").is_number_integer()) Fail(where + ".returnCode must be a number");
    onboarding.returnCode = item.at("returnCode").get<int>();
  }
  onboarding.returnText = Text(item, "returnText", where);
  if (item.contains("entries")) {
    const Json& entries = item.at("entries");
    if (!entries.is_null() && !entries.is_array()) {
      Fail(where + ".entries must be a list or null");
    }
    if (entries.is_array()) {
      for (const Json& entry : entries) {
        if (!entry.is_null() && !entry.is_object()) {
          Fail(where + ".entries holds something that is neither an object nor null");
        }
      }
    }
    onboarding.entries = entries;
  }
  if (item.contains("omit")) {
    for (const Json& name : item.at("omit")) {
      if (!name.is_string()) Fail(where + ".omit must list element names");
      onboarding.omit.insert(name.get<std::string>());
    }
  }
  onboarding.behaviour = BehaviourFrom(item, where);
  return onboarding;
}

}  // namespace

SimFixture ParseSimFixture(std::string_view jsonText) {
  Json root;
  try {
    root = Json::parse(jsonText);
  } catch (const Json::parse_error& error) {
    Fail(std::string("not valid JSON: ") + error.what());
  }
  if (!root.is_object()) Fail("the top level must be an object");
  SimFixture fixture;
  fixture.targetNamespace = Text(root, "namespace", "fixture", fixture.targetNamespace);
  if (root.contains("apiKeys")) {
    for (const Json& key : root.at("apiKeys")) {
      if (!key.is_string()) Fail("apiKeys must list texts");
      fixture.apiKeys.push_back(key.get<std::string>());
    }
  }
  if (root.contains("texts")) {
    const Json& texts = root.at("texts");
    fixture.unknownEntryText = Text(texts, "unknownEntry", "texts", fixture.unknownEntryText);
    fixture.wrongApiKeyText = Text(texts, "wrongApiKey", "texts", fixture.wrongApiKeyText);
  }
  if (root.contains("onboardings")) {
    const Json& list = root.at("onboardings");
    if (!list.is_array()) Fail("onboardings must be a list");
    for (std::size_t i = 0; i < list.size(); ++i) {
      fixture.onboardings.push_back(
          OnboardingFrom(list[i], "onboardings[" + std::to_string(i) + "]"));
    }
  }
  if (root.contains("operations")) {
    for (const auto& [name, value] : root.at("operations").items()) {
      const std::string where = "operations." + name;
      if (FindSimOperation(name) == nullptr) Fail(where + ": the contract has no such operation");
      if (!value.is_object()) Fail(where + " must be an object");
      SimCannedOperation canned;
      canned.behaviour = BehaviourFrom(value, where);
      if (canned.behaviour.prepared) Fail(where + ".behaviour.prepared is for onboardings only");
      for (const auto& [param, answer] : value.items()) {
        if (param != "behaviour") canned.outParams[param] = answer;
      }
      fixture.operations.emplace(name, std::move(canned));
    }
  }
  return fixture;
}

SimFixture LoadSimFixture(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) Fail("cannot open " + file.string());
  std::ostringstream text;
  text << in.rdbuf();
  return ParseSimFixture(text.str());
}

}  // namespace zarno::sim
