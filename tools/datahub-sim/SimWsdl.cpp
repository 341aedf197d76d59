/*
 * Builds the WSDL as a pugixml tree and turns it into text once at the end, so the library does
 * the escaping and nesting. ServiceWsdl writes types, messages, port type, binding and service in
 * that order, and each part points by a tns: name at something declared before it. The operation
 * table is walked afresh for each part and the names are put together again each time, so the
 * Request, Response and wrapper forms must stay the same in all the loops.
 */
#include "tools/datahub-sim/SimWsdl.h"

#include <initializer_list>
#include <pugixml.hpp>
#include <span>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "datahub/ROTypeInfo.h"
#include "datahub/TVXDataHUB_Intf.h"
#include "datahub/soap/ContractShape.h"
#include "datahub/soap/ITVXDataHUB.h"
#include "tools/datahub-sim/SimSoap.h"

namespace zarno::sim {
namespace {

constexpr const char* kWsdlNamespace = "http://schemas.xmlsoap.org/wsdl/";
constexpr const char* kWsdlSoapNamespace = "http://schemas.xmlsoap.org/wsdl/soap/";
constexpr const char* kSoapOverHttp = "http://schemas.xmlsoap.org/soap/http";

using datahub::TROTypeInfo;
using datahub::soap::ContractElement;

// With all three flags false, AddSequence writes no occurrence or nillable attribute, which in XML
// Schema means exactly one element that may not be nil.
ContractElement ScalarElement(std::string_view name, const char* type) {
  return {std::string(name), type, false, false, false};
}

using Attributes = std::initializer_list<std::pair<const char*, std::string>>;

// A pugi::xml_node is a small handle into the document, so it goes by value and calls can nest:
// Add(Add(a, "x"), "y") puts y inside x. pugixml copies the attribute text, so the temporary
// strings in the list need not outlive the call.
pugi::xml_node Add(pugi::xml_node parent, const char* name, Attributes attributes = {}) {
  pugi::xml_node node = parent.append_child(name);
  for (const auto& [attribute, value] : attributes) {
    node.append_attribute(attribute).set_value(value.c_str());
  }
  return node;
}

// The elements keep the order of the vector, and xs:sequence makes that order binding for
// messages, so the vector must be in wire order.
void AddSequence(pugi::xml_node complexType, const std::vector<ContractElement>& elements) {
  pugi::xml_node sequence = Add(complexType, "xs:sequence");
  for (const ContractElement& element : elements) {
    pugi::xml_node node =
        Add(sequence, "xs:element", {{"name", element.name}, {"type", element.type}});
    // The attributes are written only where they differ from the schema's defaults of one
    // occurrence and not nillable. An element both optional and repeated gets minOccurs 0 and
    // maxOccurs unbounded, so zero or more.
    if (element.optional) node.append_attribute("minOccurs").set_value("0");
    if (element.repeated) node.append_attribute("maxOccurs").set_value("unbounded");
    if (element.nillable) node.append_attribute("nillable").set_value("true");
  }
}

// A global element with an anonymous type: an operation's wrapper or the header entry.
void AddWrapperElement(pugi::xml_node schema, const std::string& name,
                       const std::vector<ContractElement>& elements) {
  AddSequence(Add(Add(schema, "xs:element", {{"name", name}}), "xs:complexType"), elements);
}

// The header lives in a message of its own, so soap:header has to name both message and part. The
// message is a qualified name and takes the tns: prefix; the part is a plain name and does not.
void AddSoapBodyAndHeader(pugi::xml_node direction) {
  Add(direction, "soap:body", {{"use", "literal"}});
  Add(direction, "soap:header",
      {{"message", "tns:" + std::string(kClientIdHeader)},
       {"part", std::string(kClientIdHeader)},
       {"use", "literal"}});
}

}  // namespace

std::string ServiceWsdl(std::string_view targetNamespace, std::string_view location) {
  const std::string ns(targetNamespace);
  const std::string interfaceName(kInterfaceName);
  // For an operation X the request wrapper is the interface name, three underscores and X; the
  // response wrapper is the same with "Response" added.
  const std::string wrapperPrefix = interfaceName + "___";
  const std::string headerName(kClientIdHeader);

  pugi::xml_document document;
  pugi::xml_node declaration = document.append_child(pugi::node_declaration);
  declaration.append_attribute("version").set_value("1.0");
  declaration.append_attribute("encoding").set_value("utf-8");
  // The default xmlns puts unprefixed elements such as message and binding into the WSDL
  // namespace. tns is bound to the target namespace, so that every "tns:" reference below resolves
  // to a name declared in this document.
  pugi::xml_node definitions = Add(document, "definitions",
                                   {{"name", interfaceName},
                                    {"targetNamespace", ns},
                                    {"xmlns", kWsdlNamespace},
                                    {"xmlns:soap", kWsdlSoapNamespace},
                                    {"xmlns:xs", std::string(kXmlSchemaNamespace)},
                                    {"xmlns:tns", ns}});

  // "qualified" puts the elements inside the sequences into the target namespace too, not just the
  // global wrapper elements.
  pugi::xml_node schema = Add(Add(definitions, "types"), "xs:schema",
                              {{"targetNamespace", ns}, {"elementFormDefault", "qualified"}});
  // XML Schema allows a type to be referred to before it is declared, so the order of this table
  // does not matter.
  for (const TROTypeInfo* type : datahub::TVXDataHUBTypes()) {
    AddSequence(Add(schema, "xs:complexType", {{"name", std::string(type->Name())}}),
                datahub::soap::ContractElementsOf(*type));
  }
  AddWrapperElement(
      schema, headerName,
      {ScalarElement(kClientIdElement, "xs:string")});  // "{GUID}", the client's identifier
  const auto operations = datahub::soap::TVXDataHUBOperations();
  for (const datahub::soap::TVXOperation& operation : operations) {
    const std::string wrapper = wrapperPrefix + std::string(operation.name);
    AddWrapperElement(schema, wrapper, datahub::soap::ContractParameterElements(operation.in));
    AddWrapperElement(schema, wrapper + "Response",
                      datahub::soap::ContractParameterElements(operation.out));
  }

  // The header's message, part and element can share one name because WSDL and XML Schema keep
  // separate name spaces for them.
  Add(Add(definitions, "message", {{"name", headerName}}), "part",
      {{"name", headerName}, {"element", "tns:" + headerName}});
  for (const datahub::soap::TVXOperation& operation : operations) {
    const std::string name(operation.name);
    const std::string wrapper = "tns:" + wrapperPrefix + name;
    // A single part called "parameters" that points at a wrapper element is the usual sign of the
    // wrapped document/literal style, by which tooling turns the wrapper's children into the
    // operation's arguments.
    Add(Add(definitions, "message", {{"name", name + "Request"}}), "part",
        {{"name", "parameters"}, {"element", wrapper}});
    Add(Add(definitions, "message", {{"name", name + "Response"}}), "part",
        {{"name", "parameters"}, {"element", wrapper + "Response"}});
  }

  pugi::xml_node portType = Add(definitions, "portType", {{"name", interfaceName}});
  for (const datahub::soap::TVXOperation& operation : operations) {
    const std::string name(operation.name);
    pugi::xml_node node = Add(portType, "operation", {{"name", name}});
    Add(node, "input", {{"message", "tns:" + name + "Request"}});
    Add(node, "output", {{"message", "tns:" + name + "Response"}});
  }

  const std::string bindingName = interfaceName + "Binding";
  pugi::xml_node binding =
      Add(definitions, "binding", {{"name", bindingName}, {"type", "tns:" + interfaceName}});
  Add(binding, "soap:binding", {{"style", "document"}, {"transport", kSoapOverHttp}});
  for (const datahub::soap::TVXOperation& operation : operations) {
    const std::string name(operation.name);
    pugi::xml_node node = Add(binding, "operation", {{"name", name}});
    Add(node, "soap:operation",
        {{"soapAction", std::string(kSoapActionPrefix) + name}, {"style", "document"}});
    // Both directions declare the client id header, so a response is described as carrying it just
    // like a request.
    AddSoapBodyAndHeader(Add(node, "input"));
    AddSoapBodyAndHeader(Add(node, "output"));
  }

  pugi::xml_node service = Add(definitions, "service", {{"name", interfaceName + "Service"}});
  Add(Add(service, "port", {{"name", interfaceName + "Port"}, {"binding", "tns:" + bindingName}}),
      "soap:address", {{"location", std::string(location)}});

  std::ostringstream out;
  // The encoding given here must match the "utf-8" in the declaration node. As the document
  // already has that node, pugixml does not add a declaration of its own.
  document.save(out, "  ", pugi::format_indent, pugi::encoding_utf8);
  return out.str();
}

}  // namespace zarno::sim
