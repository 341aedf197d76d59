// The reading side of the SOAP message: the one file that talks to pugixml.
#include <bit>
#include <cstring>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "datahub/ROArray.h"
#include "datahub/ROComplexType.h"
#include "datahub/ROExceptions.h"
#include "datahub/ROTypeInfo.h"
#include "datahub/ROTypeRegistry.h"
#include "datahub/soap/ClientID.h"
#include "datahub/soap/ROSOAPMessage.h"
#include "datahub/soap/SoapText.h"

namespace tvx::datahub {
namespace {

constexpr std::string_view kXmlSchemaInstanceNamespace =
    "http://www.w3.org/2001/XMLSchema-instance";

// No DOCTYPE is kept and pugixml never expands entities beyond the five predefined ones and
// character references. Whitespace between elements is dropped; a whitespace-only value of an
// element is kept. Text goes into the element node itself, which saves a node per value.
constexpr unsigned kParseOptions = pugi::parse_cdata | pugi::parse_escapes | pugi::parse_eol |
                                   pugi::parse_wconv_attribute | pugi::parse_ws_pcdata_single |
                                   pugi::parse_embed_pcdata;
// The element cursors rely on elements being the only named nodes a response tree holds.
static_assert((kParseOptions & (pugi::parse_pi | pugi::parse_declaration | pugi::parse_doctype)) ==
              0);

std::string_view LocalName(const char* qualifiedName) {
  const std::string_view name(qualifiedName);
  const std::size_t colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// pugixml's handles are one pointer to the node or attribute, null for none, and every member
// function of them is a call into the shared library. Reading a value element asks "is there
// one?" several times, so those tests look at the handle itself.
static_assert(sizeof(pugi::xml_node) == sizeof(const void*) &&
              std::is_trivially_copyable_v<pugi::xml_node>);
static_assert(sizeof(pugi::xml_attribute) == sizeof(const void*) &&
              std::is_trivially_copyable_v<pugi::xml_attribute>);
bool Present(pugi::xml_node node) noexcept {
  return std::bit_cast<const void*>(node) != nullptr;
}
bool Present(pugi::xml_attribute attribute) noexcept {
  return std::bit_cast<const void*>(attribute) != nullptr;
}

// Whether the local part of `qualifiedName` (after its last ":") is `name`, which holds no ":".
// The local part is `name` exactly when the qualified name ends with it and ":" or nothing
// stands before it.
bool LocalNameIs(const char* qualifiedName, std::string_view name) noexcept {
  const std::size_t length = std::strlen(qualifiedName);
  if (length < name.size()) return false;
  const std::size_t start = length - name.size();
  return (start == 0 || qualifiedName[start - 1] == ':') &&
         std::memcmp(qualifiedName + start, name.data(), name.size()) == 0;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return text;
}

// The first element among `node` and its following siblings; none when there is none.
pugi::xml_node ElementFrom(pugi::xml_node node) {
  for (;;) {
    const pugi::xml_node_type type = node.type();  // node_null for none
    if (type == pugi::node_element || type == pugi::node_null) return node;
    node = node.next_sibling();
  }
}

pugi::xml_node FirstElementChild(pugi::xml_node parent) {
  return ElementFrom(parent.first_child());
}

pugi::xml_node NextElementSibling(pugi::xml_node node) {
  return ElementFrom(node.next_sibling());
}

pugi::xml_node ChildByLocalName(pugi::xml_node parent, std::string_view name) {
  for (pugi::xml_node node = FirstElementChild(parent); node; node = NextElementSibling(node)) {
    if (LocalNameIs(node.name(), name)) return node;
  }
  return {};
}

int ElementChildCount(pugi::xml_node parent) {
  int count = 0;
  for (pugi::xml_node node = FirstElementChild(parent); node; node = NextElementSibling(node)) {
    ++count;
  }
  return count;
}

// All text below the element, in document order.
std::string TextContent(pugi::xml_node element) {
  std::string text = element.value();  // text stored in the element itself
  if (!element.first_child()) return text;
  pugi::xml_node node = element.first_child();
  while (node) {
    if (node.type() != pugi::node_element || *node.value() != '\0') text.append(node.value());
    if (node.type() == pugi::node_element && node.first_child()) {
      node = node.first_child();
      continue;
    }
    while (node != element && !node.next_sibling()) node = node.parent();
    if (node == element) break;
    node = node.next_sibling();
  }
  return text;
}

// The text below an element as a view. A value element holds its text in the node itself (one
// text part, embedded); only mixed content (CDATA beside text, comments, child elements) is
// gathered into `scratch`.
std::string_view TextContentView(pugi::xml_node element, std::string& scratch) {
  if (!element.first_child()) return element.value();
  scratch = TextContent(element);
  return scratch;
}

// The namespace a prefix stands for at `element`.
std::string_view PrefixNamespace(pugi::xml_node element, std::string_view prefix) {
  std::string declaration = "xmlns:";
  declaration.append(prefix);
  for (pugi::xml_node node = element; node; node = node.parent()) {
    if (const pugi::xml_attribute attribute = node.attribute(declaration.c_str())) {
      return attribute.value();
    }
  }
  return {};
}

// What the attributes of one value element say about it.
struct ValueAttributes {
  bool nil = false;
  const char* href = nullptr;  // the id after "#"
  const char* type = nullptr;
};

ValueAttributes ReadValueAttributes(pugi::xml_node element) {
  ValueAttributes result;
  for (pugi::xml_attribute attribute = element.first_attribute(); attribute;
       attribute = attribute.next_attribute()) {
    const std::string_view name = attribute.name();
    if (name.starts_with("xmlns:") || name == "xmlns") continue;
    const std::size_t colon = name.rfind(':');
    const std::string_view local = colon == std::string_view::npos ? name : name.substr(colon + 1);
    if (colon != std::string_view::npos && local == "nil") {
      result.nil = result.nil ||
                   (std::strcmp(attribute.value(), "true") == 0 &&
                    PrefixNamespace(element, name.substr(0, colon)) == kXmlSchemaInstanceNamespace);
    } else if (name == "href" && attribute.value()[0] == '#') {
      result.href = attribute.value() + 1;
    } else if (EqualsIgnoringCase(local, "type")) {
      result.type = attribute.value();
    }
  }
  return result;
}

template <class Kind>
[[noreturn]] void RaiseAs(const std::string& message) {
  throw Kind(message);
}

// Exception kinds a fault code may name; any other code is an unregistered server exception.
struct FaultKind {
  std::string_view code;
  void (*raise)(const std::string& message);
};

constexpr FaultKind kFaultKinds[] = {
    {"EROUnknownType", &RaiseAs<EROUnknownType>},
    {"EROMessageTooLarge", &RaiseAs<EROMessageTooLarge>},
    {"EROSessionNotFound", &RaiseAs<EROSessionNotFound>},
    {"EROSessionExpired", &RaiseAs<EROSessionExpired>},
    {"SessionNotFoundException", &RaiseAs<SessionNotFoundException>},
    {"SessionDoesNotHaveRequiredRolesException",
     &RaiseAs<SessionDoesNotHaveRequiredRolesException>},
    {"EROUnknownServiceMethod", &RaiseAs<EROUnknownServiceMethod>},
    {"UnknownServiceMethodException", &RaiseAs<UnknownServiceMethodException>},
};

pugi::xml_node FaultPart(pugi::xml_node fault, std::string_view name, std::string_view soap12Name) {
  const pugi::xml_node part = ChildByLocalName(fault, name);
  return part ? part : ChildByLocalName(fault, soap12Name);
}

[[noreturn]] void RaiseFault(pugi::xml_node fault) {
  const std::string code(TrimBlanks(TextContent(FaultPart(fault, "faultcode", "Code"))));
  const std::string message = "An exception was raised on the server: " +
                              TextContent(FaultPart(fault, "faultstring", "Reason"));
  for (const FaultKind& kind : kFaultKinds) {
    if (kind.code == code) kind.raise(message);
  }
  throw EROUnregisteredServerException(message);
}

[[noreturn]] void RaiseInvalidEnvelope(std::string_view reason) {
  throw EROException("Invalid SOAP Envelope. " + std::string(reason));
}

}  // namespace

unsigned SoapResponseParseOptions() noexcept {
  return kParseOptions;
}

class TROSOAPMessage::Response {
 public:
  using TextField = ROSerializer::TextField;

  // Parses `body` and checks the envelope. The document points into `body`, kept here.
  explicit Response(std::string body) : buffer_(std::move(body)) {
    if (buffer_.size() > kMaxSoapResponseBytes) {
      throw EROMessageTooLarge("The SOAP response of " + std::to_string(buffer_.size()) +
                               " bytes exceeds the limit of " +
                               std::to_string(kMaxSoapResponseBytes) + " bytes.");
    }
    const pugi::xml_parse_result parsed = document_.load_buffer_inplace(
        buffer_.data(), buffer_.size(), kParseOptions, pugi::encoding_auto);
    if (!parsed)
      throw EROException(std::string("Cannot parse SOAP error: ") + parsed.description());
    const pugi::xml_node root = document_.document_element();
    if (!root || LocalName(root.name()) != "Envelope") {
      RaiseInvalidEnvelope("SOAP Envelope node missing or not root.");
    }
    header_ = ChildByLocalName(root, "Header");
    body_ = ChildByLocalName(root, "Body");
    if (!body_) RaiseInvalidEnvelope("SOAP envelope does not contain a Body.");
    responseElement_ = FirstElementChild(body_);
    if (!responseElement_) RaiseInvalidEnvelope("SOAP Body does not contain a message nor a fault");
    scopes_.push_back(Scope{responseElement_});
  }

  // The client identifier the header carries; empty when it carries none.
  std::string HeaderClientID() const {
    std::string clientID;
    for (pugi::xml_node node = FirstElementChild(header_); node; node = NextElementSibling(node)) {
      const std::string_view name = LocalName(node.name());
      std::string text;
      if (name == "ROClientIDHeader") {
        text = TextContent(ChildByLocalName(node, "ID"));
      } else if (name == "ROClientID") {
        text = TextContent(node);
      }
      if (!TrimBlanks(text).empty()) clientID = TrimBlanks(text);
    }
    return clientID;
  }

  bool IsFault() const { return LocalName(responseElement_.name()) == "Fault"; }
  [[noreturn]] void RaiseItsFault() const { RaiseFault(responseElement_); }

  // The element a read names in the innermost scope, with references followed; `nil` tells
  // whether it is marked nil. Null when there is none.
  struct Value {
    pugi::xml_node element;
    ValueAttributes attributes;
    bool present = false;  // element is not null (known without asking pugixml again)
    // There is an element and it is not nil: the read takes its content.
    bool HasContent() const noexcept { return present && !attributes.nil; }
  };
  Value Locate(std::string_view name, int index) {
    Scope& scope = scopes_.back();
    Value value{index < 0 ? scope.ChildNamed(name) : scope.ChildAt(index), {}};
    if (!Present(value.element)) return value;
    value.present = true;
    // The common value element carries no attributes at all.
    if (Present(value.element.first_attribute())) FollowAttributes(value);
    return value;
  }

  // The leading fields of `fields` that follow in the innermost scope, in this order, as
  // elements without attributes whose content is their text alone: their texts are read into
  // the fields. Stops at the first field that asks for more (out of order, nil, a reference,
  // a type, CDATA or mixed content), which the caller reads the usual way.
  std::size_t ReadPlainTexts(std::span<const TextField> fields) {
    Scope& scope = scopes_.back();
    std::size_t read = 0;
    try {
      for (const TextField& field : fields) {
        const pugi::xml_node element = scope.next;
        if (!Present(element) || !LocalNameIs(element.name(), field.name) ||
            Present(element.first_attribute()) || Present(element.first_child())) {
          break;
        }
        *field.value = std::string(element.value());
        scope.next = element.next_sibling();
        ++read;
      }
    } catch (const std::exception&) {
      // Out of memory: the usual read of this field raises it as a failure of this field.
    }
    return read;
  }

  // Whether the innermost scope has an element child at `index`.
  bool HasItemAt(int index) { return Present(scopes_.back().ChildAt(index)); }

  // Makes `element` the scope of the reads that follow until the returned guard ends.
  class ScopeGuard {
   public:
    ScopeGuard(Response& response, pugi::xml_node element) : response_(response) {
      response_.scopes_.push_back(Scope{element});
    }
    ~ScopeGuard() { response_.scopes_.pop_back(); }
    ScopeGuard(const ScopeGuard&) = delete;
    ScopeGuard& operator=(const ScopeGuard&) = delete;

   private:
    Response& response_;
  };

 private:
  // One element whose children are being read, with cursors that make reading in document
  // order linear.
  struct Scope {
    pugi::xml_node element;
    // Every element child before `next` has been returned by ChildNamed. Since the names read
    // in one scope differ, the name asked for next cannot lie before it. `next` may be a text
    // node between elements; it has no name, and the reader keeps no other kinds of named
    // nodes (processing instructions, declarations), so a node whose name matches is an element.
    pugi::xml_node next = element.first_child();
    pugi::xml_node lastIndexed{};
    int lastIndex = -1;

    // Fields arrive in the order they are read: the next sibling is the first candidate.
    pugi::xml_node ChildNamed(std::string_view name) {
      if (Present(next) && LocalNameIs(next.name(), name)) {
        const pugi::xml_node found = next;
        next = found.next_sibling();
        return found;
      }
      return ChildNamedOutOfOrder(name);
    }

    [[gnu::noinline]] pugi::xml_node ChildNamedOutOfOrder(std::string_view name) {
      next = ElementFrom(next);
      if (Present(next) && LocalNameIs(next.name(), name)) {
        const pugi::xml_node found = next;
        next = found.next_sibling();
        return found;
      }
      return ChildByLocalName(element, name);
    }

    pugi::xml_node ChildAt(int index) {
      pugi::xml_node node = lastIndexed;
      int position = lastIndex;
      if (!Present(node) || index < position) {
        node = FirstElementChild(element);
        position = 0;
      }
      while (Present(node) && position < index) {
        node = NextElementSibling(node);
        ++position;
      }
      if (Present(node)) {
        lastIndexed = node;
        lastIndex = position;
      }
      return node;
    }
  };

  // Reads the attributes of a located element and follows its reference.
  [[gnu::noinline]] void FollowAttributes(Value& value) {
    value.attributes = ReadValueAttributes(value.element);
    if (value.attributes.href != nullptr && !value.attributes.nil) {
      // One step only: a reference to a reference would otherwise be followed without end.
      const char* id = value.attributes.href;
      value.element = Referenced(id);
      value.attributes = ReadValueAttributes(value.element);
      if (value.attributes.href != nullptr) {
        throw EROException("The element referenced as \"#" + std::string(id) +
                           "\" is itself a reference; a reference must name a value.");
      }
    }
  }

  pugi::xml_node Referenced(const char* id) {
    if (!idsIndexed_) {
      for (pugi::xml_node node = FirstElementChild(body_); node; node = NextElementSibling(node)) {
        if (const pugi::xml_attribute attribute = node.attribute("id")) {
          ids_.emplace(attribute.value(), node);  // the first element of an id wins
        }
      }
      idsIndexed_ = true;
    }
    const auto found = ids_.find(id);
    if (found == ids_.end()) {
      throw EROException("The referenced element \"#" + std::string(id) +
                         "\" is not in the SOAP Body.");
    }
    return found->second;
  }

  std::string buffer_;
  pugi::xml_document document_;
  pugi::xml_node header_;
  pugi::xml_node body_;
  pugi::xml_node responseElement_;
  std::vector<Scope> scopes_;
  std::unordered_map<std::string_view, pugi::xml_node> ids_;
  bool idsIndexed_ = false;
};

TROSOAPMessage::TROSOAPMessage(SoapMessageOptions options)
    : options_(std::move(options)), clientID_(soap::NewClientID()) {}

TROSOAPMessage::~TROSOAPMessage() = default;

void TROSOAPMessage::DropResponse() noexcept {
  response_.reset();
}

void TROSOAPMessage::ParseResponse(std::string body) {
  response_.reset();
  auto response = std::make_unique<Response>(std::move(body));
  const std::string headerClientID = response->HeaderClientID();
  if (!headerClientID.empty()) SetClientID(headerClientID);
  if (response->IsFault()) response->RaiseItsFault();
  response_ = std::move(response);
}

namespace {

[[noreturn, gnu::noinline]] void RaiseNoResponse() {
  throw EROException("No response has been read on this message.");
}

}  // namespace

inline TROSOAPMessage::Response& TROSOAPMessage::CurrentResponse() {
  if (!response_) RaiseNoResponse();
  return *response_;
}

namespace {

// The type a record or list element declares in its "type" attribute, checked against the
// expected type; the expected type when it declares none.
const TROTypeInfo& DeclaredType(const char* typeAttribute, const TROTypeInfo& expected,
                                const TROTypeRegistry& registry,
                                std::span<const std::string> namespaces) {
  if (typeAttribute == nullptr) return expected;
  const std::string_view value = typeAttribute;
  if (EqualsIgnoringCase(value, "SOAP-ENC:Array") || EqualsIgnoringCase(value, "soapenc:Array")) {
    return expected;
  }
  const std::string_view name = LocalName(typeAttribute);
  const TROTypeInfo* declared = registry.FindType(name, namespaces);
  if (declared == nullptr) {
    throw EROException("Unknown class \"" + std::string(name) + "\" found in stream.");
  }
  if (!declared->DerivesFrom(expected)) {
    throw EROException("Unexpected class found in stream; class \"" + std::string(name) +
                       "\" does not descend from \"" + std::string(expected.Name()) + "\".");
  }
  return *declared;
}

}  // namespace

void TROSOAPMessage::DoReadUnicodeString(std::string_view name, std::string& value, int index) {
  const Response::Value found = CurrentResponse().Locate(name, index);
  if (!found.HasContent()) {
    value.clear();
  } else if (!Present(found.element.first_child())) {
    value = std::string(found.element.value());  // cheaper than assign() into the old value
  } else {
    value = TextContent(found.element);
  }
}

namespace {

// A scalar of another kind from the text of its element; a missing or nil element gives the
// kind's zero.
template <class Convert>
auto Converted(pugi::xml_node element, bool hasContent, Convert convert) -> decltype(convert({})) {
  if (!hasContent) return {};
  std::string scratch;
  return convert(TextContentView(element, scratch));
}

}  // namespace

void TROSOAPMessage::DoReadInteger(std::string_view name, std::int32_t& value, int index) {
  const Response::Value found = CurrentResponse().Locate(name, index);
  value = Converted(found.element, found.HasContent(), &soap::SoapTextToInteger);
}

void TROSOAPMessage::DoReadInt64(std::string_view name, std::int64_t& value, int index) {
  const Response::Value found = CurrentResponse().Locate(name, index);
  value = Converted(found.element, found.HasContent(), &soap::SoapTextToInt64);
}

void TROSOAPMessage::DoReadDateTime(std::string_view name, TDateTime& value, int index) {
  const Response::Value found = CurrentResponse().Locate(name, index);
  value = Converted(found.element, found.HasContent(), &soap::SoapTextToDateTime);
}

void TROSOAPMessage::DoReadArray(std::string_view name, const TROTypeInfo& listType,
                                 std::unique_ptr<TROArray>& list, int index) {
  Response& response = CurrentResponse();
  const Response::Value found = response.Locate(name, index);
  if (!found.HasContent()) {
    list.reset();
    return;
  }
  const TROTypeRegistry& registry =
      options_.registry != nullptr ? *options_.registry : TROTypeRegistry::Global();
  std::unique_ptr<TROArray> fresh =
      DeclaredType(found.attributes.type, listType, registry, LookupNamespaces()).CreateArray();
  if (auto* records = dynamic_cast<TRORecordArray*>(fresh.get())) {
    // Items are read while they are found: counting them first would walk a long list twice.
    const Response::ScopeGuard scope(response, found.element);
    records->ReadItemsWhile(*this, [&](int item) { return response.HasItemAt(item); });
  } else {
    fresh->IntResize(ElementChildCount(found.element), false);
    const Response::ScopeGuard scope(response, found.element);
    fresh->ReadComplex(*this);
  }
  list = std::move(fresh);
}

std::unique_ptr<TROComplexType> TROSOAPMessage::DoReadStruct(std::string_view name,
                                                             const TROTypeInfo& recordType,
                                                             int index) {
  Response& response = CurrentResponse();
  const Response::Value found = response.Locate(name, index);
  if (!found.HasContent()) return nullptr;
  const TROTypeRegistry& registry =
      options_.registry != nullptr ? *options_.registry : TROTypeRegistry::Global();
  std::unique_ptr<TROComplexType> record =
      DeclaredType(found.attributes.type, recordType, registry, LookupNamespaces()).Create();
  if (record->GetTypeInfo().IsList()) {
    // A list read where a record is expected is laid out like a list.
    static_cast<TROArray&>(*record).IntResize(ElementChildCount(found.element), false);
  }
  const Response::ScopeGuard scope(response, found.element);
  record->ReadComplex(*this);
  return record;
}

std::size_t TROSOAPMessage::ReadPlainTextFields(std::span<const TextField> fields) {
  return CurrentResponse().ReadPlainTexts(fields);
}

}  // namespace tvx::datahub
