#include "tools/datahub-sim/SimSoap.h"

#include <algorithm>
#include <cctype>
#include <pugixml.hpp>

namespace tvx::sim {
namespace {

constexpr std::string_view kInterfaceName = "TVXDataHUB";
constexpr std::string_view kSoapActionPrefix = "urn:TVXDataHUB-TVXDataHUB#";
constexpr std::string_view kContentType = "text/xml; charset=utf-8";

[[noreturn]] void Reject(const std::string& why) {
  throw SimRequestError(why);
}

std::string_view LocalName(std::string_view name) {
  const auto colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// The namespace URI bound to the node's prefix, looked up through its ancestors.
std::string NamespaceOf(const pugi::xml_node& node) {
  const std::string_view name = node.name();
  const auto colon = name.find(':');
  const std::string attribute =
      colon == std::string_view::npos ? "xmlns" : "xmlns:" + std::string(name.substr(0, colon));
  for (pugi::xml_node n = node; n; n = n.parent()) {
    if (const pugi::xml_attribute a = n.attribute(attribute.c_str())) return a.value();
  }
  return {};
}

std::vector<pugi::xml_node> ElementChildren(const pugi::xml_node& node) {
  std::vector<pugi::xml_node> children;
  for (const pugi::xml_node child : node.children()) {
    if (child.type() == pugi::node_element) children.push_back(child);
  }
  return children;
}

bool IsClientId(std::string_view id) {
  // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}, upper-case hexadecimal digits
  constexpr std::string_view kShape = "{........-....-....-....-............}";
  if (id.size() != kShape.size()) return false;
  for (std::size_t i = 0; i < id.size(); ++i) {
    if (kShape[i] == '.') {
      const char c = id[i];
      if (!std::isdigit(static_cast<unsigned char>(c)) && (c < 'A' || c > 'F')) return false;
    } else if (id[i] != kShape[i]) {
      return false;
    }
  }
  return true;
}

void RejectTypeAttributes(const pugi::xml_node& node) {
  for (const pugi::xml_attribute a : node.attributes()) {
    if (LocalName(a.name()) == "type") {
      Reject(std::string("untyped requests carry no type attribute, found one on ") + node.name());
    }
  }
  for (const pugi::xml_node child : ElementChildren(node)) RejectTypeAttributes(child);
}

Json ValueOf(const pugi::xml_node& element, ParamKind kind, std::string_view itemName);

Json RecordOf(const pugi::xml_node& element) {
  Json record = Json::object();
  for (const pugi::xml_node field : ElementChildren(element)) {
    const std::string name(LocalName(field.name()));
    const std::string_view item = NestedListItemName(name);
    const bool isList = item != "item";
    if (isList) {
      record[name] = ValueOf(field, ParamKind::kList, item);
    } else if (!ElementChildren(field).empty()) {
      record[name] = RecordOf(field);
    } else {
      record[name] = field.text().get();
    }
  }
  return record;
}

Json ValueOf(const pugi::xml_node& element, ParamKind kind, std::string_view itemName) {
  switch (kind) {
    case ParamKind::kString:
    case ParamKind::kDateTime:
      if (!ElementChildren(element).empty()) {
        Reject(std::string("parameter ") + element.name() + " must hold text");
      }
      return element.text().get();
    case ParamKind::kRecord:
      return RecordOf(element);
    case ParamKind::kList: {
      Json items = Json::array();
      for (const pugi::xml_node item : ElementChildren(element)) {
        if (LocalName(item.name()) != itemName) {
          Reject(std::string("items of ") + element.name() + " must be named " +
                 std::string(itemName) + ", found " + item.name());
        }
        items.push_back(itemName == "string" ? Json(item.text().get()) : RecordOf(item));
      }
      return items;
    }
  }
  return nullptr;
}

void CheckHeader(const pugi::xml_node& envelope, const std::string& targetNamespace,
                 std::string& clientId) {
  const auto children = ElementChildren(envelope);
  if (children.size() != 2 || LocalName(children[0].name()) != "Header" ||
      LocalName(children[1].name()) != "Body") {
    Reject("the envelope must hold Header and Body, in this order");
  }
  const auto headerItems = ElementChildren(children[0]);
  if (headerItems.size() != 1 || std::string_view(headerItems[0].name()) != "ROClientIDHeader") {
    Reject("the Header must hold one ROClientIDHeader");
  }
  const pugi::xml_node idHeader = headerItems[0];
  if (NamespaceOf(idHeader) != targetNamespace) {
    Reject("ROClientIDHeader is not in the target namespace " + targetNamespace);
  }
  const std::string mustUnderstand =
      std::string(envelope.name()).substr(0, std::string_view(envelope.name()).find(':')) +
      ":mustUnderstand";
  if (std::string_view(idHeader.attribute(mustUnderstand.c_str()).value()) != "0") {
    Reject("ROClientIDHeader must carry mustUnderstand=\"0\"");
  }
  clientId = idHeader.child("ID").text().get();
  if (!IsClientId(clientId)) {
    Reject("the client identifier \"" + clientId + "\" is not an upper-case GUID in braces");
  }
}

// Appends XML, optionally indented, with the escaping element content and attributes need.
class XmlOut {
 public:
  explicit XmlOut(bool pretty) : pretty_(pretty) {}

  void Raw(std::string_view text) { out_ += text; }

  void Open(std::string_view name,
            const std::vector<std::pair<std::string, std::string>>& attributes = {}) {
    StartTag(name, attributes);
    out_ += '>';
    open_.emplace_back(name);
    hadChildren_.push_back(false);
  }

  void Close() {
    if (hadChildren_.back()) NewLine(open_.size() - 1);
    out_ += "</" + open_.back() + ">";
    open_.pop_back();
    hadChildren_.pop_back();
  }

  void Leaf(std::string_view name, std::string_view text) {
    StartTag(name, {});
    out_ += '>';
    Escape(text, false);
    out_ += "</" + std::string(name) + ">";
  }

  void Empty(std::string_view name,
             const std::vector<std::pair<std::string, std::string>>& attributes) {
    StartTag(name, attributes);
    out_ += "/>";
  }

  void Comment(std::string_view text) {
    MarkChild();
    NewLine(open_.size());
    out_ += "<!--" + std::string(text) + "-->";
  }

  std::string Take() { return std::move(out_); }

 private:
  void MarkChild() {
    if (!hadChildren_.empty()) hadChildren_.back() = true;
  }
  void NewLine(std::size_t depth) {
    if (pretty_) out_ += "\n" + std::string(depth * 2, ' ');
  }
  void StartTag(std::string_view name,
                const std::vector<std::pair<std::string, std::string>>& attributes) {
    MarkChild();
    if (!open_.empty()) NewLine(open_.size());
    out_ += '<';
    out_ += name;
    for (const auto& [attribute, value] : attributes) {
      out_ += ' ' + attribute + "=\"";
      Escape(value, true);
      out_ += '"';
    }
  }
  void Escape(std::string_view text, bool attribute) {
    for (char c : text) {
      switch (c) {
        case '&':
          out_ += "&amp;";
          break;
        case '<':
          out_ += "&lt;";
          break;
        case '>':
          out_ += "&gt;";
          break;
        case '"':
          out_ += attribute ? "&quot;" : "\"";
          break;
        default:
          out_ += c;
      }
    }
  }

  bool pretty_;
  std::string out_;
  std::vector<std::string> open_;
  std::vector<bool> hadChildren_;
};

struct StyleNames {
  std::string env;      // envelope prefix
  std::string content;  // prefix of the response element and its content
  std::string xsi;      // prefix of the XML Schema instance namespace
  bool pretty = false;
  bool reversed = false;
  bool nilForEmpty = false;
};

StyleNames NamesFor(ResponseStyle style) {
  switch (style) {
    case ResponseStyle::kReordered:
      return {"SOAP-ENV", "v1", "xsi", false, true, false};
    case ResponseStyle::kPrefixed:
      return {"soapenv", "tns", "i", true, false, false};
    case ResponseStyle::kNil:
      return {"SOAP-ENV", "v1", "xsi", false, false, true};
    case ResponseStyle::kStandard:
      break;
  }
  return {"SOAP-ENV", "v1", "xsi", false, false, false};
}

void WriteValue(XmlOut& out, const StyleNames& names, const std::string& name, const Json& value,
                std::string_view itemName);

void WriteChildren(XmlOut& out, const StyleNames& names, const Json& record) {
  std::vector<std::pair<std::string, const Json*>> fields;
  for (const auto& [field, value] : record.items()) fields.emplace_back(field, &value);
  if (names.reversed) std::reverse(fields.begin(), fields.end());
  for (const auto& [field, value] : fields) {
    WriteValue(out, names, names.content + ":" + field, *value, NestedListItemName(field));
  }
}

void WriteValue(XmlOut& out, const StyleNames& names, const std::string& name, const Json& value,
                std::string_view itemName) {
  const std::pair<std::string, std::string> nil{names.xsi + ":nil", "true"};
  if (value.is_null()) {
    out.Empty(name, {nil});
  } else if (value.is_object()) {
    out.Open(name);
    WriteChildren(out, names, value);
    out.Close();
  } else if (value.is_array()) {
    out.Open(name);
    for (const Json& item : value) {
      WriteValue(out, names, names.content + ":" + std::string(itemName), item, "item");
    }
    out.Close();
  } else {
    const std::string text = value.is_string() ? value.get<std::string>() : value.dump();
    if (text.empty() && names.nilForEmpty) {
      out.Empty(name, {nil});
    } else {
      out.Leaf(name, text);
    }
  }
}

void WriteDeclaration(XmlOut& out, std::size_t padBytes) {
  out.Raw("<?xml version=\"1.0\" encoding=\"utf-8\"?>");
  if (padBytes > 0) out.Raw("<!--" + std::string(padBytes, 'x') + "-->");
}

}  // namespace

const Json& SimSoapRequest::Param(std::string_view name) const {
  static const Json kNone;
  for (const auto& [param, value] : params) {
    if (param == name) return value;
  }
  return kNone;
}

SimSoapRequest ParseSoapRequest(std::string_view soapAction, std::string_view contentType,
                                std::string_view body, const std::string& targetNamespace) {
  SimSoapRequest request;
  if (contentType != kContentType) {
    Reject("Content-Type must be \"" + std::string(kContentType) + "\", not \"" +
           std::string(contentType) + "\"");
  }
  if (soapAction.size() < 2 || soapAction.front() != '"' || soapAction.back() != '"') {
    Reject("SOAPAction must be enclosed in double quotes");
  }
  const std::string_view action = soapAction.substr(1, soapAction.size() - 2);
  if (!action.starts_with(kSoapActionPrefix)) {
    Reject("SOAPAction must begin with " + std::string(kSoapActionPrefix));
  }
  request.operation = FindSimOperation(action.substr(kSoapActionPrefix.size()));
  if (request.operation == nullptr) {
    Reject("SOAPAction names no operation of the contract: " + std::string(action));
  }
  const SimOperation& operation = *request.operation;

  pugi::xml_document document;
  const pugi::xml_parse_result parsed = document.load_buffer(
      body.data(), body.size(),
      pugi::parse_default | pugi::parse_ws_pcdata_single | pugi::parse_declaration,
      pugi::encoding_utf8);
  if (!parsed) Reject(std::string("the body is not XML: ") + parsed.description());
  const pugi::xml_node declaration = document.first_child();
  if (declaration.type() != pugi::node_declaration ||
      std::string_view(declaration.attribute("encoding").value()) != "utf-8") {
    Reject("the body must begin with an XML declaration with encoding utf-8");
  }
  const pugi::xml_node envelope = document.document_element();
  if (LocalName(envelope.name()) != "Envelope" || NamespaceOf(envelope) != kSoapEnvelopeNamespace) {
    Reject("the root element must be the SOAP 1.1 Envelope");
  }
  CheckHeader(envelope, targetNamespace, request.clientId);
  const pugi::xml_node bodyElement = ElementChildren(envelope)[1];
  const auto bodyItems = ElementChildren(bodyElement);
  const std::string elementName = std::string(kInterfaceName) + "___" + std::string(operation.name);
  if (bodyItems.size() != 1 || LocalName(bodyItems[0].name()) != elementName) {
    Reject("the Body must hold one element " + elementName);
  }
  const pugi::xml_node call = bodyItems[0];
  if (NamespaceOf(call) != targetNamespace) {
    Reject(elementName + " is not in the target namespace " + targetNamespace);
  }
  RejectTypeAttributes(envelope);

  const auto given = ElementChildren(call);
  std::string expected;
  for (const SimParam& param : operation.in) expected += " " + std::string(param.name);
  std::string found;
  for (const pugi::xml_node& param : given) found += " " + std::string(LocalName(param.name()));
  if (expected != found) {
    Reject(elementName + " must hold the parameters" + expected + " in this order, found" +
           (found.empty() ? " none" : found));
  }
  for (std::size_t i = 0; i < given.size(); ++i) {
    const SimParam& param = operation.in[i];
    if (NamespaceOf(given[i]) != targetNamespace) {
      Reject("parameter " + std::string(param.name) + " is not in the target namespace");
    }
    request.params.emplace_back(std::string(param.name),
                                ValueOf(given[i], param.kind, ListItemName(param.type)));
  }
  return request;
}

std::string WriteSoapResponse(const SimOperation& operation, const Json& outParams,
                              const std::string& targetNamespace, const std::string& clientId,
                              ResponseStyle style, std::size_t padBytes) {
  const StyleNames names = NamesFor(style);
  XmlOut out(names.pretty);
  WriteDeclaration(out, padBytes);
  const std::string responseElement = names.content + ":" + std::string(kInterfaceName) + "___" +
                                      std::string(operation.name) + "Response";
  if (style == ResponseStyle::kPrefixed) {
    // Every namespace declared once on the root, the client identifier in its short form.
    out.Open(names.env + ":Envelope",
             {{"xmlns:" + names.env, std::string(kSoapEnvelopeNamespace)},
              {"xmlns:" + names.xsi, std::string(kXmlSchemaInstanceNamespace)},
              {"xmlns:" + names.content, targetNamespace}});
    out.Open(names.env + ":Header");
    out.Leaf("ROClientID", clientId);
    out.Close();
    out.Open(names.env + ":Body");
    out.Open(responseElement);
    out.Comment(" written by datahub-sim ");
  } else {
    out.Open(names.env + ":Envelope",
             {{"xmlns:" + names.env, std::string(kSoapEnvelopeNamespace)},
              {"xmlns:xsd", std::string(kXmlSchemaNamespace)},
              {"xmlns:" + names.xsi, std::string(kXmlSchemaInstanceNamespace)},
              {"xmlns:HNS", targetNamespace}});
    out.Open(names.env + ":Header");
    out.Open("ROClientIDHeader",
             {{names.env + ":mustUnderstand", "0"}, {"xmlns", targetNamespace}});
    out.Leaf("ID", clientId);
    out.Close();
    out.Close();
    out.Open(names.env + ":Body", {{"xmlns:ro", targetNamespace}});
    out.Open(responseElement, {{"xmlns:" + names.content, targetNamespace}});
  }
  std::vector<const SimParam*> params;
  for (const SimParam& param : operation.out) params.push_back(&param);
  if (names.reversed) std::reverse(params.begin(), params.end());
  for (const SimParam* param : params) {
    const std::string name(param->name);
    if (!outParams.contains(name)) continue;
    WriteValue(out, names, names.content + ":" + name, outParams.at(name),
               ListItemName(param->type));
  }
  out.Close();
  out.Close();
  out.Close();
  return out.Take();
}

std::string WriteSoapFault(const std::string& faultCode, const std::string& faultString,
                           std::size_t padBytes) {
  XmlOut out(false);
  WriteDeclaration(out, padBytes);
  out.Open("SOAP-ENV:Envelope", {{"xmlns:SOAP-ENV", std::string(kSoapEnvelopeNamespace)},
                                 {"xmlns:xsd", std::string(kXmlSchemaNamespace)},
                                 {"xmlns:xsi", std::string(kXmlSchemaInstanceNamespace)}});
  out.Open("SOAP-ENV:Body");
  out.Open("SOAP-ENV:Fault");
  out.Leaf("faultcode", faultCode);
  out.Leaf("faultstring", faultString);
  out.Close();
  out.Close();
  out.Close();
  return out.Take();
}

}  // namespace tvx::sim
