// Reading the client's SOAP requests and writing the service's responses, on the server side.
// Written independently of the client's message code, so that each checks the other.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/datahub-sim/SimFixture.h"
#include "tools/datahub-sim/SimOperations.h"

namespace zarno::sim {

inline constexpr std::string_view kSoapEnvelopeNamespace =
    "http://schemas.xmlsoap.org/soap/envelope/";
inline constexpr std::string_view kXmlSchemaNamespace = "http://www.w3.org/2001/XMLSchema";
inline constexpr std::string_view kXmlSchemaInstanceNamespace =
    "http://www.w3.org/2001/XMLSchema-instance";

inline constexpr std::string_view kInterfaceName = "TVXDataHUB";
inline constexpr std::string_view kSoapActionPrefix = "urn:TVXDataHUB-TVXDataHUB#";
inline constexpr std::string_view kSoapContentType = "text/xml; charset=utf-8";
// The header entry that carries the client identifier, and its one child.
inline constexpr std::string_view kClientIdHeader = "ROClientIDHeader";
inline constexpr std::string_view kClientIdElement = "ID";

// How closely a request is checked.
//   kRelaxed: any well-formed SOAP 1.1 request for an operation, as standard SOAP tooling
//     writes it: XML declaration and Header optional, any prefixes, other header entries
//     ignored, SOAPAction quoted or not (empty: the Body names the operation), Content-Type
//     text/xml with or without a UTF-8 charset, type attributes ignored.
//   kStrict: exactly the form this project's client writes, byte for byte where it matters.
// Both keep what the contract says: the operation, its namespace, its parameters in order (a
// record or list parameter that is none left out).
enum class RequestForm { kRelaxed, kStrict };

// ASCII letters compared without regard to case (protocol names and values).
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

// A request that does not have the shape the contract gives it.
class SimRequestError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct SimSoapRequest {
  const SimOperation* operation = nullptr;
  std::string clientId;  // "{...}" from the ROClientIDHeader; empty when the request has none
  // In-parameters in call order: strings and dates as text, records as objects, lists as arrays.
  std::vector<std::pair<std::string, Json>> params;
  const Json& Param(std::string_view name) const;
};

// Checks SOAPAction, Content-Type, envelope, header, operation element and parameters in the
// given form. Throws SimRequestError with the reason.
SimSoapRequest ParseSoapRequest(std::string_view soapAction, std::string_view contentType,
                                std::string_view body, const std::string& targetNamespace,
                                RequestForm form);

// The response element "TVXDataHUB___<operation>Response" holding `outParams` (name -> value,
// written in the operation's order; a name missing from outParams is left out, a null is
// written nil).
std::string WriteSoapResponse(const SimOperation& operation, const Json& outParams,
                              const std::string& targetNamespace, const std::string& clientId,
                              ResponseStyle style, std::size_t padBytes);

std::string WriteSoapFault(const std::string& faultCode, const std::string& faultString,
                           std::size_t padBytes);

}  // namespace zarno::sim
