// The service description of the TVXDataHUB operations: a WSDL 1.1 document (document/literal,
// SOAP 1.1 over HTTP) for other SOAP tooling. It is made from the contract's own tables, the
// client's: each record's descriptor table (walked through the record's own writer, in wire
// order), each list's item type and the operation table with its in- and out-parameters.
#pragma once

#include <string>
#include <string_view>

namespace zarno::sim {

// The WSDL with every type, element and message in `targetNamespace` and the service's port at
// `location`.
std::string ServiceWsdl(std::string_view targetNamespace, std::string_view location);

}  // namespace zarno::sim
