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

namespace tvx::sim {

inline constexpr std::string_view kSoapEnvelopeNamespace =
    "http://schemas.xmlsoap.org/soap/envelope/";
inline constexpr std::string_view kXmlSchemaNamespace = "http://www.w3.org/2001/XMLSchema";
inline constexpr std::string_view kXmlSchemaInstanceNamespace =
    "http://www.w3.org/2001/XMLSchema-instance";

// A request that does not have the shape the contract gives it.
class SimRequestError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct SimSoapRequest {
  const SimOperation* operation = nullptr;
  std::string clientId;  // "{...}" from the ROClientIDHeader
  // In-parameters in call order: strings and dates as text, records as objects, lists as arrays.
  std::vector<std::pair<std::string, Json>> params;
  const Json& Param(std::string_view name) const;
};

// Checks SOAPAction, Content-Type, envelope, header, operation element and parameters.
// Throws SimRequestError with the reason.
SimSoapRequest ParseSoapRequest(std::string_view soapAction, std::string_view contentType,
                                std::string_view body, const std::string& targetNamespace);

// The response element "TVXDataHUB___<operation>Response" holding `outParams` (name -> value,
// written in the operation's order; a name missing from outParams is left out, a null is
// written nil).
std::string WriteSoapResponse(const SimOperation& operation, const Json& outParams,
                              const std::string& targetNamespace, const std::string& clientId,
                              ResponseStyle style, std::size_t padBytes);

std::string WriteSoapFault(const std::string& faultCode, const std::string& faultString,
                           std::size_t padBytes);

}  // namespace tvx::sim
