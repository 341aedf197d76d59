// zarno-onboard service onboarding-info: one GetOnboardingInfo call, its answer printed with
// the secrets masked.
#include <charconv>
#include <memory>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

#include "base/ControlCharacters.h"
#include "cli/BufferedOutput.h"
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/JsonWriter.h"
#include "cli/ToolEnvironment.h"
#include "datahub/OnboardInfoSecrets.h"
#include "datahub/ROExceptions.h"
#include "datahub/TVXDataHUB_Intf.h"
#include "datahub/http/CurlHttpChannel.h"
#include "datahub/soap/TVXDataHUBConnector.h"
#include "onboarding/RunLogTexts.h"
#include "platform/Environment.h"

namespace zarno::cli {
namespace {

using datahub::TOnboardInfo;

struct EntryField {
  constexpr EntryField(std::string_view fieldName,
                       const std::string& (TOnboardInfo::*reader)() const)
      : name(fieldName), read(reader), secret(datahub::IsOnboardInfoSecret(fieldName)) {}
  std::string_view name;
  const std::string& (TOnboardInfo::*read)() const;
  bool secret;
};

// The elements of TOnboardInfo in declaration order.
const EntryField kEntryFields[] = {
    {"CompanyID", &TOnboardInfo::CompanyID},
    {"VendorID", &TOnboardInfo::VendorID},
    {"VendorName", &TOnboardInfo::VendorName},
    {"CompanyMessageQueue", &TOnboardInfo::CompanyMessageQueue},
    {"CompanyEMailAddress", &TOnboardInfo::CompanyEMailAddress},
    {"ContractorMessageQueue", &TOnboardInfo::ContractorMessageQueue},
    {"MessageQueueUserID", &TOnboardInfo::MessageQueueUserID},
    {"MessageQueuePassword", &TOnboardInfo::MessageQueuePassword},
    {"ZIPPassword", &TOnboardInfo::ZIPPassword},
    {"EMailPin", &TOnboardInfo::EMailPin},
    {"OnboardKey", &TOnboardInfo::OnboardKey},
    {"OnboardPIN", &TOnboardInfo::OnboardPIN},
};

struct CallFailure {
  std::string kind;
  std::string message;
};

struct CallResult {
  std::unique_ptr<datahub::TOnboardingList> OnboardingInfo;
  std::unique_ptr<datahub::TReturnCode> ReturnCode;
  std::optional<CallFailure> failure;
};

std::string_view ShownValue(const TOnboardInfo& entry, const EntryField& field, bool showSecrets) {
  const std::string& text = (entry.*field.read)();
  return field.secret && !showSecrets ? datahub::MaskedSecret(text) : std::string_view(text);
}

// The listing collected in a text and handed to the buffer in blocks: a listing of many entries
// is mostly short pieces, and appending to a text is the cheapest way to join them.
class TextListing {
 public:
  explicit TextListing(std::streambuf& out) : out_(out) { text_.reserve(kBlockBytes + 4096); }
  ~TextListing() { HandOver(); }
  TextListing(const TextListing&) = delete;
  TextListing& operator=(const TextListing&) = delete;

  TextListing& operator<<(std::string_view piece) {
    text_.append(piece);
    return *this;
  }
  TextListing& operator<<(long long number) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    text_.append(digits, end);
    return *this;
  }
  // A text from outside, as Shown shows it.
  TextListing& Outside(std::string_view text) {
    AppendShown(text_, text);
    return *this;
  }
  // Called between entries: hands the text over once a block is full.
  void HandOverWhenFull() {
    if (text_.size() >= kBlockBytes) HandOver();
  }

 private:
  static constexpr std::size_t kBlockBytes = 64 * 1024;
  void HandOver() {
    out_.sputn(text_.data(), static_cast<std::streamsize>(text_.size()));
    text_.clear();
  }

  std::streambuf& out_;
  std::string text_;
};

void PrintText(const CallResult& result, bool showSecrets, std::streambuf& buffer) {
  TextListing out(buffer);
  if (result.ReturnCode) {
    out << "ReturnCode: " << static_cast<long long>(result.ReturnCode->ReturnCode())
        << "\nReturnText: ";
    out.Outside(result.ReturnCode->ReturnText()) << "\n";
  } else {
    out << "ReturnCode: (none)\n";
  }
  if (!result.OnboardingInfo) {
    out << "Entries: (none)\n";
    return;
  }
  const datahub::TOnboardingList& list = *result.OnboardingInfo;
  out << "Entries: " << static_cast<long long>(list.Count()) << "\n";
  for (int i = 0; i < list.Count(); ++i) {
    out << "\nEntry " << static_cast<long long>(i + 1) << "\n";
    const TOnboardInfo* entry = list.Items(i);
    if (entry == nullptr) {
      out << "  (none)\n";
      continue;
    }
    for (const EntryField& field : kEntryFields) {
      out << "  " << field.name << ": ";
      out.Outside(ShownValue(*entry, field, showSecrets)) << "\n";
    }
    out.HandOverWhenFull();
  }
}

// Written as the list is walked: the keys in this order, as a JSON document of them would have.
void PrintJson(const CallResult& result, bool showSecrets, std::ostream& out) {
  BufferedOutput buffered(out);
  JsonWriter json(buffered.Buffer());
  json.BeginObject().Key("error");
  if (result.failure)
    json.BeginObject()
        .Key("kind")
        .String(result.failure->kind)
        .Key("message")
        .String(result.failure->message)
        .EndObject();
  else
    json.Null();
  json.Key("OnboardingInfo");
  if (result.OnboardingInfo) {
    json.BeginArray();
    for (int i = 0; i < result.OnboardingInfo->Count(); ++i) {
      const TOnboardInfo* entry = result.OnboardingInfo->Items(i);
      if (entry == nullptr) {
        json.Null();
        continue;
      }
      json.BeginObject();
      for (const EntryField& field : kEntryFields)
        json.Key(field.name).String(ShownValue(*entry, field, showSecrets));
      json.EndObject();
    }
    json.EndArray();
  } else {
    json.Null();
  }
  json.Key("ReturnCode");
  if (result.ReturnCode)
    json.BeginObject()
        .Key("ReturnCode")
        .Integer(result.ReturnCode->ReturnCode())
        .Key("ReturnText")
        .String(result.ReturnCode->ReturnText())
        .EndObject();
  else
    json.Null();
  json.EndObject();
  buffered.Buffer().sputc('\n');
}

CallResult CallOnboardingInfo(const config::Settings& settings, const std::string& key,
                              const std::string& pin) {
  CallResult result;
  try {
    datahub::soap::TDataHUBConnectorForm connector(datahub::http::ServiceChannel(settings),
                                                   settings);
    connector.GetOnboardingInfo(key, pin, result.OnboardingInfo, result.ReturnCode);
  } catch (const std::exception& error) {
    result.failure = CallFailure{datahub::ExceptionClassName(error), error.what()};
  }
  return result;
}

int OnboardingInfo(const ParsedArguments& parsed, Streams& streams) {
  const bool json = parsed.Flag("json");
  const bool showSecrets = parsed.Flag("show-secrets");
  auto key = parsed.Value("key");
  if (!key) key = platform::EnvironmentValue(kKeyVariable);
  if (!key) throw UsageError(std::string("no onboarding key: give --key or set ") + kKeyVariable);
  const std::string pin = SecretInput(streams.in).Read(kPinVariable, "onboarding PIN");
  // Either would make the request ill-formed; the service is not asked.
  if (!base::IsPrintableUtf8(*key) || !base::IsPrintableUtf8(pin))
    throw UsageError(std::string(onboarding::kKeyOrPinInvalidMessage));

  ToolEnvironment tool;
  config::Settings settings;
  try {
    settings = tool.CurrentSettings();
  } catch (const config::SettingsError& error) {
    if (!json) throw;
    CallResult refused;
    refused.failure = CallFailure{"SettingsError", error.what()};
    PrintJson(refused, showSecrets, streams.out);
    return kExitUsage;
  }
  if (auto url = parsed.Value("url")) settings.OnboardingServiceURL = *url;
  if (auto variable = parsed.Value("api-key-env")) {
    auto apiKey = platform::EnvironmentValue(variable->c_str());
    if (!apiKey)
      throw UsageError("the variable " + *variable + " named by --api-key-env is not set");
    settings.ServiceAPIKey = *apiKey;
  }

  const CallResult result = CallOnboardingInfo(settings, *key, pin);
  if (json) {
    PrintJson(result, showSecrets, streams.out);
  } else {
    if (!result.failure || result.ReturnCode || result.OnboardingInfo) {
      BufferedOutput buffered(streams.out);
      PrintText(result, showSecrets, buffered.Buffer());
    }
    if (result.failure)
      streams.err << "zarno-onboard: " << result.failure->kind << ": "
                  << Shown(result.failure->message) << '\n';
  }
  return result.failure ? kExitServiceFailure : kExitOk;
}

int ServiceHandler(const std::vector<std::string>& arguments, Streams& streams) {
  static constexpr KnownOption kOptions[] = {{"key", true},
                                             {"url", true},
                                             {"api-key-env", true},
                                             {"show-secrets", false},
                                             {"json", false}};
  const ParsedArguments parsed = ParseArguments(arguments, kOptions);
  ExpectPositionalCount(parsed, 1, 1);
  if (parsed.positional.front() != "onboarding-info")
    throw UsageError("unknown service operation '" + parsed.positional.front() + "'");
  return OnboardingInfo(parsed, streams);
}

}  // namespace

Command ServiceCommand() {
  return {"service",
          "service onboarding-info [--key KEY] [--url URL] [--api-key-env VAR]\n"
          "                    [--show-secrets] [--json]",
          "one GetOnboardingInfo call: the return code, its text and the entries, with the\n"
          "      passwords and PINs masked. The key comes from --key or ZARNO_ONBOARDING_KEY, the\n"
          "      PIN from ZARNO_ONBOARDING_PIN or stdin; --url and --api-key-env replace the\n"
          "      settings' service address and API key for this call; --json prints one line.\n"
          "      Exit status 0 when the call returned, 1 when it failed",
          ServiceHandler};
}

}  // namespace zarno::cli
