// gsoap-onboarding-info: one GetOnboardingInfo call through the client gSOAP generates from the
// simulator's service description, printed as `zarno-onboard service onboarding-info [--json]`
// prints it (secrets masked), so that the peer benchmark compares like with like.
//
//   gsoap-onboarding-info --url URL --ca-file FILE --api-key-env VAR [--json]
//
// The onboarding key and PIN come from ZARNO_ONBOARDING_KEY and ZARNO_ONBOARDING_PIN, the API
// key from the variable VAR. The server's certificate is checked against FILE alone, and its
// host name. Exit status 0 when the call returned, 1 when it failed, 2 for a usage error.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include "TVXDataHUBBinding.nsmap"
#include "datahub/OnboardInfoSecrets.h"
#include "soapTVXDataHUBBindingProxy.h"

namespace {

using Request = _hub__TVXDataHUB_USCORE_USCORE_USCOREGetOnboardingInfo;
using Response = _hub__TVXDataHUB_USCORE_USCORE_USCOREGetOnboardingInfoResponse;
using Entry = hub__TOnboardInfo;

struct EntryField {
  constexpr EntryField(std::string_view fieldName, std::string Entry::*field)
      : name(fieldName), member(field), secret(zarno::datahub::IsOnboardInfoSecret(fieldName)) {}
  std::string_view name;
  std::string Entry::*member;
  bool secret;
};

// The elements of TOnboardInfo in declaration order.
const EntryField kEntryFields[] = {
    {"CompanyID", &Entry::CompanyID},
    {"VendorID", &Entry::VendorID},
    {"VendorName", &Entry::VendorName},
    {"CompanyMessageQueue", &Entry::CompanyMessageQueue},
    {"CompanyEMailAddress", &Entry::CompanyEMailAddress},
    {"ContractorMessageQueue", &Entry::ContractorMessageQueue},
    {"MessageQueueUserID", &Entry::MessageQueueUserID},
    {"MessageQueuePassword", &Entry::MessageQueuePassword},
    {"ZIPPassword", &Entry::ZIPPassword},
    {"EMailPin", &Entry::EMailPin},
    {"OnboardKey", &Entry::OnboardKey},
    {"OnboardPIN", &Entry::OnboardPIN},
};

std::string_view Shown(const Entry& entry, const EntryField& field) {
  const std::string& text = entry.*field.member;
  return field.secret ? zarno::datahub::MaskedSecret(text) : std::string_view(text);
}

// Output collected in one buffer and written in large blocks.
class Output {
 public:
  ~Output() { Flush(); }
  Output& operator<<(std::string_view text) {
    buffer_.append(text);
    FlushWhenFull();
    return *this;
  }
  Output& operator<<(char c) {
    buffer_.push_back(c);
    return *this;
  }
  Output& operator<<(long number) { return *this << std::string_view(std::to_string(number)); }
  void Flush() {
    if (!buffer_.empty()) std::fwrite(buffer_.data(), 1, buffer_.size(), stdout);
    buffer_.clear();
    std::fflush(stdout);
  }
  // For writers that append themselves; they call FlushWhenFull now and then.
  std::string& Buffer() { return buffer_; }
  void FlushWhenFull() {
    if (buffer_.size() >= kBlock) Flush();
  }

 private:
  static constexpr std::size_t kBlock = 1 << 16;
  std::string buffer_;
};

void PrintText(const Response& response, Output& out) {
  if (response.ReturnCode != nullptr) {
    out << "ReturnCode: " << static_cast<long>(response.ReturnCode->ReturnCode) << '\n'
        << "ReturnText: " << response.ReturnCode->ReturnText << '\n';
  } else {
    out << "ReturnCode: (none)\n";
  }
  if (response.OnboardingInfo == nullptr) {
    out << "Entries: (none)\n";
    return;
  }
  const auto& entries = response.OnboardingInfo->TOnboardInfo;
  out << "Entries: " << static_cast<long>(entries.size()) << '\n';
  for (std::size_t i = 0; i < entries.size(); ++i) {
    out << '\n' << "Entry " << static_cast<long>(i + 1) << '\n';
    if (entries[i] == nullptr) {
      out << "  (none)\n";
      continue;
    }
    for (const EntryField& field : kEntryFields)
      out << "  " << field.name << ": " << Shown(*entries[i], field) << '\n';
  }
}

// The length of the well-formed UTF-8 sequence that begins text[at], or 0 with `broken` the
// count of its bytes that were read before the first one that does not fit.
std::size_t Utf8Sequence(std::string_view text, std::size_t at, std::size_t& broken) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    broken = 1;
    return 0;
  }
  for (std::size_t k = 1; k < length; ++k) {
    if (at + k >= text.size() || byte(at + k) < low || byte(at + k) > high) {
      broken = k;
      return 0;
    }
    low = 0x80;
    high = 0xBF;
  }
  return length;
}

// A JSON string in our command's form: UTF-8 kept (ensure_ascii off), bad UTF-8 replaced by
// U+FFFD, the C1 controls U+0080 to U+009F escaped.
void JsonString(std::string_view text, std::string& out) {
  out.push_back('"');
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      switch (c) {
        case '"':
          out.append("\\\"");
          break;
        case '\\':
          out.append("\\\\");
          break;
        case '\b':
          out.append("\\b");
          break;
        case '\f':
          out.append("\\f");
          break;
        case '\n':
          out.append("\\n");
          break;
        case '\r':
          out.append("\\r");
          break;
        case '\t':
          out.append("\\t");
          break;
        default:
          if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out.append(escaped);
          } else {
            out.push_back(static_cast<char>(c));
          }
      }
      ++i;
      continue;
    }
    std::size_t broken = 0;
    const std::size_t length = Utf8Sequence(text, i, broken);
    if (length == 0) {
      out.append("\xEF\xBF\xBD");
      i += broken;
    } else if (c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) {  // C1 control
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(text[i + 1]));
      out.append(escaped);
      i += length;
    } else {
      out.append(text.substr(i, length));
      i += length;
    }
  }
  out.push_back('"');
}

void PrintJson(const Response* response, const std::string* failure, Output& out) {
  std::string& json = out.Buffer();
  json.append("{\"error\":");
  if (failure != nullptr) {
    json.append("{\"kind\":\"SoapFault\",\"message\":");
    JsonString(*failure, json);
    json.push_back('}');
  } else {
    json.append("null");
  }
  json.append(",\"OnboardingInfo\":");
  if (response == nullptr || response->OnboardingInfo == nullptr) {
    json.append("null");
  } else {
    json.push_back('[');
    bool first = true;
    for (const Entry* entry : response->OnboardingInfo->TOnboardInfo) {
      if (!first) json.push_back(',');
      first = false;
      if (entry == nullptr) {
        json.append("null");
        continue;
      }
      char separator = '{';
      for (const EntryField& field : kEntryFields) {
        json.push_back(separator);
        separator = ',';
        JsonString(field.name, json);
        json.push_back(':');
        JsonString(Shown(*entry, field), json);
      }
      json.push_back('}');
      out.FlushWhenFull();
    }
    json.push_back(']');
  }
  json.append(",\"ReturnCode\":");
  if (response == nullptr || response->ReturnCode == nullptr) {
    json.append("null");
  } else {
    json.append("{\"ReturnCode\":").append(std::to_string(response->ReturnCode->ReturnCode));
    json.append(",\"ReturnText\":");
    JsonString(response->ReturnCode->ReturnText, json);
    json.push_back('}');
  }
  json.append("}\n");
}

const char* Variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) {
    std::cerr << "gsoap-onboarding-info: " << name << " is not set\n";
    std::exit(2);
  }
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  std::string url;
  std::string caFile;
  const char* apiKeyVariable = nullptr;
  bool json = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    const bool hasValue = i + 1 < argc;
    if (option == "--url" && hasValue) {
      url = argv[++i];
    } else if (option == "--ca-file" && hasValue) {
      caFile = argv[++i];
    } else if (option == "--api-key-env" && hasValue) {
      apiKeyVariable = argv[++i];
    } else if (option == "--json") {
      json = true;
    } else {
      std::cerr << "usage: gsoap-onboarding-info --url URL --ca-file FILE --api-key-env VAR "
                   "[--json]\n";
      return 2;
    }
  }
  if (url.empty() || caFile.empty() || apiKeyVariable == nullptr) {
    std::cerr << "gsoap-onboarding-info: --url, --ca-file and --api-key-env are required\n";
    return 2;
  }

  Request request;
  request.APIKey = Variable(apiKeyVariable);
  request.OnboardingKey = Variable("ZARNO_ONBOARDING_KEY");
  request.OnboardingPin = Variable("ZARNO_ONBOARDING_PIN");

  // Texts are UTF-8 both ways, as the service sends them.
  TVXDataHUBBindingProxy proxy(SOAP_C_UTFSTRING);
  soap_ssl_init();
  // Only the given CA is trusted, as our client trusts only its ServiceCAFile (without
  // SOAP_SSL_NO_DEFAULT_CA_PATH gSOAP would load the system's store as well).
  if (soap_ssl_client_context(proxy.soap, SOAP_SSL_DEFAULT | SOAP_SSL_NO_DEFAULT_CA_PATH, nullptr,
                              nullptr, caFile.c_str(), nullptr, nullptr) != SOAP_OK) {
    proxy.soap_stream_fault(std::cerr);
    return 1;
  }
  Response response;
  const int status = proxy.GetOnboardingInfo(url.c_str(), nullptr, &request, response);
  Output out;
  if (status != SOAP_OK) {
    const char* text = proxy.soap_fault_string();
    const std::string failure = text != nullptr ? text : "SOAP error " + std::to_string(status);
    if (json) {
      PrintJson(nullptr, &failure, out);
    } else {
      std::cerr << "gsoap-onboarding-info: " << failure << '\n';
    }
    return 1;
  }
  if (json) {
    PrintJson(&response, nullptr, out);
  } else {
    PrintText(response, out);
  }
  return 0;
}
