#include "tools/datahub-sim/SimSoap.h"

#include <algorithm>
#include <cctype>
#include <pugixml.hpp>

namespace zarno::sim {
namespace {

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

// {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX} in hexadecimal digits, upper-case only when strict.
bool IsClientId(std::string_view id, RequestForm form) {
  constexpr std::string_view kShape = "{........-....-....-....-............}";
  if (id.size() != kShape.size()) return false;
  for (std::size_t i = 0; i < id.size(); ++i) {
    if (kShape[i] == '.') {
      const char c = id[i];
      const bool lower = c >= 'a' && c <= 'f';
      if (!std::isdigit(static_cast<unsigned char>(c)) && (c < 'A' || c > 'F') &&
          !(lower && form == RequestForm::kRelaxed)) {
        return false;
      }
    } else if (id[i] != kShape[i]) {
      return false;
    }
  }
  return true;
}

std::string_view Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string_view Unquoted(std::string_view text) {
  return text.size() >= 2 && text.front() == '"' && text.back() == '"'
             ? text.substr(1, text.size() - 2)
             : text;
}

void CheckContentType(std::string_view contentType, RequestForm form) {
  bool accepted = contentType == kSoapContentType;
  if (!accepted && form == RequestForm::kRelaxed) {
    // text/xml, parameters other than charset ignored, a charset naming UTF-8
    std::string_view rest = contentType;
    const auto next = [&rest] {
      const auto semicolon = rest.find(';');
      const std::string_view part = Trimmed(rest.substr(0, semicolon));
      rest = semicolon == std::string_view::npos ? std::string_view() : rest.substr(semicolon + 1);
      return part;
    };
    accepted = EqualsIgnoringCase(next(), "text/xml");
    while (accepted && !rest.empty()) {
      const std::string_view parameter = next();
      const auto equals = parameter.find('=');
      if (EqualsIgnoringCase(Trimmed(parameter.substr(0, equals)), "charset")) {
        accepted = equals != std::string_view::npos &&
                   EqualsIgnoringCase(Unquoted(Trimmed(parameter.substr(equals + 1))), "utf-8");
      }
    }
  }
  if (!accepted) {
    Reject("Content-Type must be \"" + std::string(kSoapContentType) + "\"" +
           (form == RequestForm::kRelaxed ? " or text/xml without a charset" : "") + ", not \"" +
           std::string(contentType) + "\"");
  }
}

// The operation SOAPAction names; none when a relaxed request leaves the action empty.
const SimOperation* OperationOfAction(std::string_view soapAction, RequestForm form) {
  const bool quoted =
      soapAction.size() >= 2 && soapAction.front() == '"' && soapAction.back() == '"';
  if (!quoted && form == RequestForm::kStrict) {
    Reject("SOAPAction must be enclosed in double quotes");
  }
  const std::string_view action = Unquoted(soapAction);
  if (action.empty() && form == RequestForm::kRelaxed) return nullptr;
  if (!action.starts_with(kSoapActionPrefix)) {
    Reject("SOAPAction must begin with " + std::string(kSoapActionPrefix));
  }
  const SimOperation* operation = FindSimOperation(action.substr(kSoapActionPrefix.size()));
  if (operation == nullptr) {
    Reject("SOAPAction names no operation of the contract: " + std::string(action));
  }
  return operation;
}

void CheckDeclaration(const pugi::xml_document& document, RequestForm form) {
  const pugi::xml_node declaration = document.first_child();
  const bool declared = declaration.type() == pugi::node_declaration;
  const std::string_view encoding = declaration.attribute("encoding").value();
  if (form == RequestForm::kStrict) {
    if (!declared || encoding != "utf-8") {
      Reject("the body must begin with an XML declaration with encoding utf-8");
    }
  } else if (declared && !encoding.empty() && !EqualsIgnoringCase(encoding, "utf-8")) {
    Reject("the body must be UTF-8, not " + std::string(encoding));
  }
}

struct EnvelopeParts {
  pugi::xml_node header;  // empty when a relaxed request has none
  pugi::xml_node body;
};

EnvelopeParts PartsOf(const pugi::xml_node& envelope, RequestForm form) {
  const auto children = ElementChildren(envelope);
  if (form == RequestForm::kStrict) {
    if (children.size() != 2 || LocalName(children[0].name()) != "Header" ||
        LocalName(children[1].name()) != "Body") {
      Reject("the envelope must hold Header and Body, in this order");
    }
    return {children[0], children[1]};
  }
  const auto is = [](const pugi::xml_node& node, std::string_view name) {
    return LocalName(node.name()) == name && NamespaceOf(node) == kSoapEnvelopeNamespace;
  };
  if (children.size() == 1 && is(children[0], "Body")) return {{}, children[0]};
  if (children.size() == 2 && is(children[0], "Header") && is(children[1], "Body")) {
    return {children[0], children[1]};
  }
  Reject("the envelope must hold an optional Header and the Body, in this order");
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

// The client identifier of the header. Strict: the header holds exactly the one entry our client
// writes. Relaxed: the entry may be missing or empty (then the identifier is empty) or stand
// among others.
std::string ClientIdOf(const pugi::xml_node& envelope, const pugi::xml_node& header,
                       const std::string& targetNamespace, RequestForm form) {
  pugi::xml_node idHeader;
  if (form == RequestForm::kStrict) {
    const auto headerItems = ElementChildren(header);
    if (headerItems.size() != 1 || std::string_view(headerItems[0].name()) != kClientIdHeader) {
      Reject("the Header must hold one ROClientIDHeader");
    }
    idHeader = headerItems[0];
    if (NamespaceOf(idHeader) != targetNamespace) {
      Reject("ROClientIDHeader is not in the target namespace " + targetNamespace);
    }
    const std::string mustUnderstand =
        std::string(envelope.name()).substr(0, std::string_view(envelope.name()).find(':')) +
        ":mustUnderstand";
    if (std::string_view(idHeader.attribute(mustUnderstand.c_str()).value()) != "0") {
      Reject("ROClientIDHeader must carry mustUnderstand=\"0\"");
    }
  } else {
    for (const pugi::xml_node& item : ElementChildren(header)) {
      if (LocalName(item.name()) == kClientIdHeader && NamespaceOf(item) == targetNamespace) {
        idHeader = item;
        break;
      }
    }
    if (!idHeader) return {};
  }
  pugi::xml_node id;
  for (const pugi::xml_node& child : ElementChildren(idHeader)) {
    if (form == RequestForm::kStrict ? std::string_view(child.name()) == kClientIdElement
                                     : LocalName(child.name()) == kClientIdElement) {
      id = child;
      break;
    }
  }
  std::string clientId = id.text().get();
  // An empty identifier, like a missing one, asks for a new one.
  if (form == RequestForm::kRelaxed && Trimmed(clientId).empty()) return {};
  if (!IsClientId(clientId, form)) {
    Reject("the client identifier \"" + clientId + "\" is not " +
           (form == RequestForm::kStrict ? "an upper-case GUID" : "a GUID") + " in braces");
  }
  return clientId;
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

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

const Json& SimSoapRequest::Param(std::string_view name) const {
  static const Json kNone;
  for (const auto& [param, value] : params) {
    if (param == name) return value;
  }
  return kNone;
}

SimSoapRequest ParseSoapRequest(std::string_view soapAction, std::string_view contentType,
                                std::string_view body, const std::string& targetNamespace,
                                RequestForm form) {
  SimSoapRequest request;
  CheckContentType(contentType, form);
  const SimOperation* named = OperationOfAction(soapAction, form);

  pugi::xml_document document;
  const pugi::xml_parse_result parsed = document.load_buffer(
      body.data(), body.size(),
      pugi::parse_default | pugi::parse_ws_pcdata_single | pugi::parse_declaration,
      pugi::encoding_utf8);
  if (!parsed) Reject(std::string("the body is not XML: ") + parsed.description());
  CheckDeclaration(document, form);
  const pugi::xml_node envelope = document.document_element();
  if (LocalName(envelope.name()) != "Envelope" || NamespaceOf(envelope) != kSoapEnvelopeNamespace) {
    Reject("the root element must be the SOAP 1.1 Envelope");
  }
  const EnvelopeParts parts = PartsOf(envelope, form);
  request.clientId = ClientIdOf(envelope, parts.header, targetNamespace, form);

  const auto bodyItems = ElementChildren(parts.body);
  const std::string operationPrefix = std::string(kInterfaceName) + "___";
  const std::string_view callName =
      bodyItems.size() == 1 ? LocalName(bodyItems[0].name()) : std::string_view();
  if (named == nullptr && callName.starts_with(operationPrefix)) {
    named = FindSimOperation(callName.substr(operationPrefix.size()));
  }
  const std::string elementName =
      operationPrefix + (named == nullptr ? "<operation>" : std::string(named->name));
  if (named == nullptr || callName != elementName) {
    Reject("the Body must hold one element " + elementName);
  }
  request.operation = named;
  const SimOperation& operation = *named;
  const pugi::xml_node call = bodyItems[0];
  if (NamespaceOf(call) != targetNamespace) {
    Reject(elementName + " is not in the target namespace " + targetNamespace);
  }
  if (form == RequestForm::kStrict) RejectTypeAttributes(envelope);

  // The parameters in the contract's order; a record or list that is none is left out (our
  // client does so, and the service description allows it).
  const auto given = ElementChildren(call);
  std::size_t next = 0;
  bool inOrder = true;
  for (const SimParam& param : operation.in) {
    if (next < given.size() && LocalName(given[next].name()) == param.name) {
      const pugi::xml_node& element = given[next++];
      if (NamespaceOf(element) != targetNamespace) {
        Reject("parameter " + std::string(param.name) + " is not in the target namespace");
      }
      request.params.emplace_back(std::string(param.name),
                                  ValueOf(element, param.kind, ListItemName(param.type)));
    } else if (param.kind != ParamKind::kRecord && param.kind != ParamKind::kList) {
      inOrder = false;
      break;
    }
  }
  if (!inOrder || next != given.size()) {
    std::string expected;
    for (const SimParam& param : operation.in) expected += " " + std::string(param.name);
    std::string found;
    for (const pugi::xml_node& param : given) found += " " + std::string(LocalName(param.name()));
    Reject(elementName + " must hold the parameters" + expected + " in this order, found" +
           (found.empty() ? " none" : found));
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
    out.Open(kClientIdHeader, {{names.env + ":mustUnderstand", "0"}, {"xmlns", targetNamespace}});
    out.Leaf(kClientIdElement, clientId);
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

}  // namespace zarno::sim
