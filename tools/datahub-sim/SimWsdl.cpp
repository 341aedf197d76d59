/*
 * Builds the service's WSDL 1.1 text as a pugixml tree and returns it serialized. ServiceWsdl adds
 * the sections top down: schema, messages, portType, binding, service. The record and list types
 * come from the runtime type descriptors: ElementsOf has an instance of each type write itself
 * into an ElementRecorder, which keeps names and kinds instead of values. Operations and their
 * parameters come from the operation table. Both routes yield SchemaElement lists, which
 * AddSequence turns into xs:sequence content. Sections refer to each other by "tns:" names, so a
 * name built in one place must match its uses elsewhere.
 */
#include "tools/datahub-sim/SimWsdl.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <pugixml.hpp>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "datahub/ROArray.h"
#include "datahub/ROComplexType.h"
#include "datahub/ROSerializer.h"
#include "datahub/ROTypeInfo.h"
#include "datahub/TVXDataHUB_Intf.h"
#include "datahub/soap/ITVXDataHUB.h"
#include "tools/datahub-sim/SimSoap.h"

namespace tvx::sim {
namespace {

using datahub::TROTypeInfo;

constexpr const char* kWsdlNamespace = "http://schemas.xmlsoap.org/wsdl/";
constexpr const char* kWsdlSoapNamespace = "http://schemas.xmlsoap.org/wsdl/soap/";
// Identifies the transport in soap:binding; unlike the two above, it is not bound to a prefix.
constexpr const char* kSoapOverHttp = "http://schemas.xmlsoap.org/soap/http";

// One element of a sequence in the schema.
struct SchemaElement {
  std::string name;
  std::string type;       // "xs:string", "tns:TFiles", ...
  bool optional = false;  // minOccurs="0": a record or list that is none is left out
  bool nillable = false;  // xsi:nil: a record or list that is none, an empty slot of a list
  bool repeated = false;  // maxOccurs="unbounded": the items of a list
};

// The prefix resolves because ServiceWsdl binds xmlns:tns to the namespace that is also the
// schema's targetNamespace.
std::string TypeReference(const TROTypeInfo& type) {
  return "tns:" + std::string(type.Name());
}

// Texts and numbers are always written, empty or not. (A peer's empty text sent as xsi:nil reads
// as empty text; marking texts nillable would only make generated clients hold each by pointer.)
SchemaElement ScalarElement(std::string_view name, const char* type) {
  return {std::string(name), type, false, false, false};
}
// Being both optional and nillable, the element may be absent or present with xsi:nil; a
// schema-based reader has to accept either form.
SchemaElement ComplexElement(std::string_view name, const TROTypeInfo& type) {
  return {std::string(name), TypeReference(type), true, true, false};
}

// Takes down the elements a record or list writes, in the order it writes them (its descriptor
// table in declaration order, the wire order), and their kinds; writes nothing.
class ElementRecorder final : public datahub::ROSerializer {
 public:
  // Grows in call order, which becomes the xs:sequence order. It is never cleared, so each type
  // needs a fresh recorder.
  std::vector<SchemaElement> elements;

  bool GetRecordStrictOrder() const override { return true; }
  void ChangeClass(const TROTypeInfo&) override {}
  void WriteUnicodeString(std::string_view name, const std::string&) override {
    elements.push_back(ScalarElement(name, "xs:string"));
  }
  void WriteInteger(std::string_view name, std::int32_t) override {
    elements.push_back(ScalarElement(name, "xs:int"));
  }
  void WriteInt64(std::string_view name, std::int64_t) override {
    elements.push_back(ScalarElement(name, "xs:long"));
  }
  void WriteDateTime(std::string_view name, datahub::TDateTime) override {
    elements.push_back(ScalarElement(name, "xs:dateTime"));
  }
  // The pointer is ignored, so a list that is none in a freshly created record is still recorded.
  // Only a reference to its type is taken; the contents are not walked, as the type has its own
  // complexType.
  void WriteArray(std::string_view name, const datahub::TROArray*,
                  const TROTypeInfo& listType) override {
    elements.push_back(ComplexElement(name, listType));
  }
  void WriteStruct(std::string_view name, const datahub::TROComplexType*,
                   const TROTypeInfo& recordType) override {
    elements.push_back(ComplexElement(name, recordType));
  }

 protected:
  // Being noreturn, it lets DoReadStruct below have no return statement although it must return a
  // pointer.
  [[noreturn]] static void WritesOnly() {
    throw std::logic_error("the element recorder reads nothing");
  }
  void DoReadUnicodeString(std::string_view, std::string&, int) override { WritesOnly(); }
  void DoReadInteger(std::string_view, std::int32_t&, int) override { WritesOnly(); }
  void DoReadInt64(std::string_view, std::int64_t&, int) override { WritesOnly(); }
  void DoReadDateTime(std::string_view, datahub::TDateTime&, int) override { WritesOnly(); }
  void DoReadArray(std::string_view, const TROTypeInfo&, std::unique_ptr<datahub::TROArray>&,
                   int) override {
    WritesOnly();
  }
  std::unique_ptr<datahub::TROComplexType> DoReadStruct(std::string_view, const TROTypeInfo&,
                                                        int) override {
    WritesOnly();
  }
};

// A record's fields; a list's one item element, which repeats.
std::vector<SchemaElement> ElementsOf(const TROTypeInfo& type) {
  ElementRecorder recorder;
  if (type.IsList()) {
    const std::unique_ptr<datahub::TROArray> list = type.CreateArray();
    // An empty list would write no item, and the item's element name and type would stay unknown.
    // The value in the slot does not matter.
    list->Resize(1);
    list->WriteComplex(recorder);
    // Also protects front() below, which is undefined on an empty vector.
    if (recorder.elements.size() != 1) {
      throw std::logic_error("a list of one item wrote " +
                             std::to_string(recorder.elements.size()) + " elements");
    }
    SchemaElement& item = recorder.elements.front();
    item.optional = item.repeated = true;
    // Assigned rather than combined, so it replaces what the recorder set. A list of texts gets
    // minOccurs="0" maxOccurs="unbounded"; a list of records gets nillable="true" as well.
    item.nillable = type.ItemType()->Kind() != datahub::TROTypeKind::Text;
  } else {
    type.Create()->WriteComplex(recorder);
  }
  // The move is written out because a member of a local variable is not moved implicitly on
  // return; without it the vector would be copied.
  return std::move(recorder.elements);
}

// Scalars return inside the switch, so parameter.type() is called just for records and lists.
// There is no default case, which lets compilers warn when a new kind is not handled.
SchemaElement ParameterElement(const datahub::soap::TVXParameter& parameter) {
  switch (parameter.kind) {
    case datahub::soap::TVXParameterKind::String:
      return ScalarElement(parameter.name, "xs:string");
    case datahub::soap::TVXParameterKind::DateTime:
      return ScalarElement(parameter.name, "xs:dateTime");
    case datahub::soap::TVXParameterKind::Record:
    case datahub::soap::TVXParameterKind::List:
      break;
  }
  return ComplexElement(parameter.name, parameter.type());
}

using Attributes = std::initializer_list<std::pair<const char*, std::string>>;

// pugixml copies names and values into the document, so temporary strings may be passed. The
// returned node is a light handle into the tree and is valid only while the document lives.
pugi::xml_node Add(pugi::xml_node parent, const char* name, Attributes attributes = {}) {
  pugi::xml_node node = parent.append_child(name);
  for (const auto& [attribute, value] : attributes) {
    node.append_attribute(attribute).set_value(value.c_str());
  }
  return node;
}

// Attributes are written only where they differ from the XML Schema defaults (exactly one
// occurrence, not nillable). An empty list of elements gives an empty xs:sequence, which is how an
// operation without parameters appears.
void AddSequence(pugi::xml_node complexType, const std::vector<SchemaElement>& elements) {
  pugi::xml_node sequence = Add(complexType, "xs:sequence");
  for (const SchemaElement& element : elements) {
    pugi::xml_node node =
        Add(sequence, "xs:element", {{"name", element.name}, {"type", element.type}});
    if (element.optional) node.append_attribute("minOccurs").set_value("0");
    if (element.repeated) node.append_attribute("maxOccurs").set_value("unbounded");
    if (element.nillable) node.append_attribute("nillable").set_value("true");
  }
}

// A global element with an anonymous type: an operation's wrapper or the header entry.
void AddWrapperElement(pugi::xml_node schema, const std::string& name,
                       const std::vector<SchemaElement>& elements) {
  AddSequence(Add(Add(schema, "xs:element", {{"name", name}}), "xs:complexType"), elements);
}

// Keeps the table's order, since an xs:sequence fixes the order of the parameters in the message.
std::vector<SchemaElement> ParameterElements(
    std::span<const datahub::soap::TVXParameter> parameters) {
  std::vector<SchemaElement> elements;
  for (const datahub::soap::TVXParameter& parameter : parameters) {
    elements.push_back(ParameterElement(parameter));
  }
  return elements;
}

// Used for input and output alike, so the client identifier header is described in both
// directions. The message and part named here must be the ones ServiceWsdl adds under
// kClientIdHeader.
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
  const std::string wrapperPrefix = interfaceName + "___";
  const std::string headerName(kClientIdHeader);

  pugi::xml_document document;
  // The XML declaration has to come before the root element. Without this node pugixml would write
  // a default one that names no encoding.
  pugi::xml_node declaration = document.append_child(pugi::node_declaration);
  declaration.append_attribute("version").set_value("1.0");
  declaration.append_attribute("encoding").set_value("utf-8");
  // pugixml treats prefixes as plain text, so the bindings used below must be spelled out here.
  // The default xmlns puts unprefixed elements such as "message" and "portType" in the WSDL
  // namespace.
  pugi::xml_node definitions = Add(document, "definitions",
                                   {{"name", interfaceName},
                                    {"targetNamespace", ns},
                                    {"xmlns", kWsdlNamespace},
                                    {"xmlns:soap", kWsdlSoapNamespace},
                                    {"xmlns:xs", std::string(kXmlSchemaNamespace)},
                                    {"xmlns:tns", ns}});

  // With "qualified", the fields inside records and wrappers belong to the target namespace too,
  // not just the global elements.
  pugi::xml_node schema = Add(Add(definitions, "types"), "xs:schema",
                              {{"targetNamespace", ns}, {"elementFormDefault", "qualified"}});
  // Any record or list type that a field or parameter refers to must be in this table, or its
  // "tns:" reference would point nowhere. The order is free, as XML Schema allows forward
  // references.
  for (const TROTypeInfo* type : datahub::TVXDataHUBTypes()) {
    AddSequence(Add(schema, "xs:complexType", {{"name", std::string(type->Name())}}),
                ElementsOf(*type));
  }
  AddWrapperElement(
      schema, headerName,
      {ScalarElement(kClientIdElement, "xs:string")});  // "{GUID}", the client's identifier
  const auto operations = datahub::soap::TVXDataHUBOperations();
  // An operation Foo gets the elements TVXDataHUB___Foo for its in-parameters and
  // TVXDataHUB___FooResponse for its out-parameters.
  for (const datahub::soap::TVXOperation& operation : operations) {
    const std::string wrapper = wrapperPrefix + std::string(operation.name);
    AddWrapperElement(schema, wrapper, ParameterElements(operation.in));
    AddWrapperElement(schema, wrapper + "Response", ParameterElements(operation.out));
  }

  // The message can share its name with the header element because WSDL messages and schema
  // elements are separate symbol spaces.
  Add(Add(definitions, "message", {{"name", headerName}}), "part",
      {{"name", headerName}, {"element", "tns:" + headerName}});
  // Message names leave out the wrapper prefix: Foo gives FooRequest and FooResponse, and the
  // portType below refers to these. The prefixed name appears only in the part's element
  // reference.
  for (const datahub::soap::TVXOperation& operation : operations) {
    const std::string name(operation.name);
    const std::string wrapper = "tns:" + wrapperPrefix + name;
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
  // Operation names must equal those in the portType, as that is how a binding is matched to its
  // interface. The soapAction is the shared prefix followed by the name, such as
  // urn:TVXDataHUB-TVXDataHUB#Foo.
  for (const datahub::soap::TVXOperation& operation : operations) {
    const std::string name(operation.name);
    pugi::xml_node node = Add(binding, "operation", {{"name", name}});
    Add(node, "soap:operation",
        {{"soapAction", std::string(kSoapActionPrefix) + name}, {"style", "document"}});
    AddSoapBodyAndHeader(Add(node, "input"));
    AddSoapBodyAndHeader(Add(node, "output"));
  }

  // The location is used only here; pugixml escapes characters such as "&" in it when saving.
  pugi::xml_node service = Add(definitions, "service", {{"name", interfaceName + "Service"}});
  Add(Add(service, "port", {{"name", interfaceName + "Port"}, {"binding", "tns:" + bindingName}}),
      "soap:address", {{"location", std::string(location)}});

  std::ostringstream out;
  // The encoding is passed explicitly because pugixml does not take it from the declaration node;
  // the two have to agree.
  document.save(out, "  ", pugi::format_indent, pugi::encoding_utf8);
  return out.str();
}

}  // namespace tvx::sim
