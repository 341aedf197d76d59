// The reading side of the SOAP message: one reader, written once over either response tree
// (SoapResponseTrees.h), checks the envelope and reads parameters, records and lists back.
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/AsciiCase.h"
#include "base/Trim.h"
#include "datahub/ROArray.h"
#include "datahub/ROComplexType.h"
#include "datahub/ROExceptions.h"
#include "datahub/ROPlainTextReader.h"
#include "datahub/ROTypeInfo.h"
#include "datahub/ROTypeRegistry.h"
#include "datahub/soap/ClientID.h"
#include "datahub/soap/CompactXmlTree.h"
#include "datahub/soap/ROSOAPMessage.h"
#include "datahub/soap/SoapEncoding.h"
#include "datahub/soap/SoapResponseTrees.h"
#include "datahub/soap/SoapText.h"

namespace zarno::datahub::soap {
namespace {

constexpr std::string_view kXmlSchemaInstanceNamespace =
    "http://www.w3.org/2001/XMLSchema-instance";

std::string_view LocalName(std::string_view name) {
  const std::size_t colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Whether the local part of `qualifiedName` (after its last ":") is `name`, which holds no ":".
// The local part is `name` exactly when the qualified name ends with it and ":" or nothing
// stands before it.
bool LocalNameIs(std::string_view qualifiedName, std::string_view name) noexcept {
  if (qualifiedName.size() < name.size()) return false;
  const std::size_t start = qualifiedName.size() - name.size();
  return (start == 0 || qualifiedName[start - 1] == ':') &&
         soap::EqualBytes(qualifiedName.data() + start, name.data(), name.size());
}

// The first element among `node` and its following siblings; none when there is none.
template <class Node>
Node ElementFrom(Node node) {
  while (node.Present() && !node.IsElement()) node = node.NextSibling();
  return node;
}

template <class Node>
Node FirstElementChild(Node parent) {
  return ElementFrom(parent.FirstChild());
}

template <class Node>
Node NextElementSibling(Node node) {
  return ElementFrom(node.NextSibling());
}

template <class Node>
Node ChildByLocalName(Node parent, std::string_view name) {
  for (Node node = FirstElementChild(parent); node.Present(); node = NextElementSibling(node)) {
    if (LocalNameIs(node.Name(), name)) return node;
  }
  return {};
}

template <class Node>
int ElementChildCount(Node parent) {
  int count = 0;
  for (Node node = FirstElementChild(parent); node.Present(); node = NextElementSibling(node)) {
    ++count;
  }
  return count;
}

// All text below the element, in document order.
template <class Node>
std::string TextContent(Node element) {
  std::string text(element.Value());  // text stored in the element itself
  Node node = element.FirstChild();
  while (node.Present()) {
    text.append(node.Value());
    if (const Node child = node.FirstChild(); child.Present()) {
      node = child;
      continue;
    }
    while (!(node == element) && !node.NextSibling().Present()) node = node.Parent();
    if (node == element) break;
    node = node.NextSibling();
  }
  return text;
}

// The text below an element as a view. A value element holds its text in the node itself (one
// text part, embedded); only mixed content (CDATA beside text, comments, child elements) is
// gathered into `scratch`.
template <class Node>
std::string_view TextContentView(Node element, std::string& scratch) {
  if (!element.FirstChild().Present()) return element.Value();
  scratch = TextContent(element);
  return scratch;
}

// The value of the first attribute of `element` with this qualified name; none when it has none.
template <class Node>
std::optional<std::string_view> AttributeNamed(Node element, std::string_view name) {
  for (auto attribute = element.FirstAttribute(); attribute.Present();
       attribute = attribute.Next()) {
    if (attribute.Name() == name) return attribute.Value();
  }
  return std::nullopt;
}

// The namespace a prefix stands for at `element`.
template <class Node>
std::string_view PrefixNamespace(Node element, std::string_view prefix) {
  std::string declaration = "xmlns:";
  declaration.append(prefix);
  for (Node node = element; node.Present(); node = node.Parent()) {
    if (const auto value = AttributeNamed(node, declaration)) return *value;
  }
  return {};
}

// What the attributes of one value element say about it.
struct ValueAttributes {
  bool nil = false;
  std::optional<std::string_view> href;  // the id after "#"
  std::optional<std::string_view> type;
};

template <class Node>
ValueAttributes ReadValueAttributes(Node element) {
  ValueAttributes result;
  for (auto attribute = element.FirstAttribute(); attribute.Present();
       attribute = attribute.Next()) {
    const std::string_view name = attribute.Name();
    if (name.starts_with("xmlns:") || name == "xmlns") continue;
    const std::size_t colon = name.rfind(':');
    const std::string_view local = colon == std::string_view::npos ? name : name.substr(colon + 1);
    const std::string_view value = attribute.Value();
    if (colon != std::string_view::npos && local == "nil") {
      result.nil = result.nil ||
                   (value == "true" &&
                    PrefixNamespace(element, name.substr(0, colon)) == kXmlSchemaInstanceNamespace);
    } else if (name == "href" && value.starts_with('#')) {
      result.href = value.substr(1);
    } else if (base::EqualsIgnoringAsciiCase(local, "type")) {
      result.type = value;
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

template <class Node>
Node FaultPart(Node fault, std::string_view name, std::string_view soap12Name) {
  const Node part = ChildByLocalName(fault, name);
  return part.Present() ? part : ChildByLocalName(fault, soap12Name);
}

template <class Node>
[[noreturn]] void RaiseFault(Node fault) {
  const std::string code(
      base::TrimControlAndSpace(TextContent(FaultPart(fault, "faultcode", "Code"))));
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

// Where the types named by "type" attributes are looked up.
struct TypeLookup {
  const TROTypeRegistry& registry;
  std::span<const std::string> namespaces;
};

// The type a record or list element declares in its "type" attribute, checked against the
// expected type; the expected type when it declares none.
const TROTypeInfo& DeclaredType(const std::optional<std::string_view>& typeAttribute,
                                const TROTypeInfo& expected, const TypeLookup& types) {
  if (!typeAttribute) return expected;
  const std::string_view value = *typeAttribute;
  if (base::EqualsIgnoringAsciiCase(value, "SOAP-ENC:Array") ||
      base::EqualsIgnoringAsciiCase(value, "soapenc:Array")) {
    return expected;
  }
  const std::string_view name = LocalName(value);
  const TROTypeInfo* declared = types.registry.FindType(name, types.namespaces);
  if (declared == nullptr) {
    throw EROException("Unknown class \"" + std::string(name) + "\" found in stream.");
  }
  if (!declared->DerivesFrom(expected)) {
    throw EROException("Unexpected class found in stream; class \"" + std::string(name) +
                       "\" does not descend from \"" + std::string(expected.Name()) + "\".");
  }
  return *declared;
}

// A scalar of another kind from the text of its element; a missing or nil element gives the
// kind's zero.
template <class Node, class Convert>
auto Converted(Node element, bool hasContent, Convert convert) -> decltype(convert({})) {
  if (!hasContent) return {};
  std::string scratch;
  return convert(TextContentView(element, scratch));
}

}  // namespace

// A parsed response document, read through the message's read operations. It also reads the
// plain text fields of a record as one run, for the message's PlainTextReader.
class TROSOAPMessage::Response : public ROPlainTextReader {
 public:
  // Parses `body` and checks the envelope: over the compact tree when the document has the
  // plain shape, else with pugixml.
  static std::unique_ptr<Response> Parse(std::string body);

  virtual ~Response() = default;

  // The client identifier the header carries; empty when it carries none.
  virtual std::string HeaderClientID() const = 0;
  virtual bool IsFault() const = 0;
  [[noreturn]] virtual void RaiseItsFault() const = 0;

  virtual void ReadText(std::string_view name, std::string& value, int index) = 0;
  virtual void ReadInteger(std::string_view name, std::int32_t& value, int index) = 0;
  virtual void ReadInt64(std::string_view name, std::int64_t& value, int index) = 0;
  virtual void ReadDateTime(std::string_view name, TDateTime& value, int index) = 0;
  // Records and lists read their fields and items back through `reader`.
  virtual void ReadArray(ROSerializer& reader, const TypeLookup& types, std::string_view name,
                         const TROTypeInfo& listType, std::unique_ptr<TROArray>& list,
                         int index) = 0;
  virtual std::unique_ptr<TROComplexType> ReadStruct(ROSerializer& reader, const TypeLookup& types,
                                                     std::string_view name,
                                                     const TROTypeInfo& recordType, int index) = 0;
  // ReadPlainTextFields reads the leading fields of `fields` that follow in the innermost scope,
  // in this order, as elements without attributes whose content is their text alone. It stops
  // at the first field that asks for more (out of order, nil, a reference, a type, CDATA or
  // mixed content), which the caller reads the usual way.
};

namespace {

template <class Tree>
class TreeResponse final : public TROSOAPMessage::Response {
 public:
  using Node = typename Tree::Node;

  explicit TreeResponse(std::unique_ptr<Tree> tree) : tree_(std::move(tree)) {
    const Node root = tree_->Root();
    if (!root.Present() || LocalName(root.Name()) != "Envelope") {
      RaiseInvalidEnvelope("SOAP Envelope node missing or not root.");
    }
    header_ = ChildByLocalName(root, "Header");
    body_ = ChildByLocalName(root, "Body");
    if (!body_.Present()) RaiseInvalidEnvelope("SOAP envelope does not contain a Body.");
    responseElement_ = FirstElementChild(body_);
    if (!responseElement_.Present()) {
      RaiseInvalidEnvelope("SOAP Body does not contain a message nor a fault");
    }
    scopes_.push_back(Scope{responseElement_});
  }

  std::string HeaderClientID() const override {
    std::string clientID;
    for (Node node = FirstElementChild(header_); node.Present(); node = NextElementSibling(node)) {
      const std::string_view name = LocalName(node.Name());
      std::string text;
      if (name == "ROClientIDHeader") {
        text = TextContent(ChildByLocalName(node, "ID"));
      } else if (name == "ROClientID") {
        text = TextContent(node);
      }
      if (!base::TrimControlAndSpace(text).empty()) clientID = base::TrimControlAndSpace(text);
    }
    return clientID;
  }

  bool IsFault() const override { return LocalName(responseElement_.Name()) == "Fault"; }
  [[noreturn]] void RaiseItsFault() const override { RaiseFault(responseElement_); }

  void ReadText(std::string_view name, std::string& value, int index) override {
    const Value found = Locate(name, index);
    if (!found.HasContent()) {
      value.clear();
    } else if (!found.element.FirstChild().Present()) {
      value = std::string(found.element.Value());  // cheaper than assign() into the old value
    } else {
      value = TextContent(found.element);
    }
  }

  void ReadInteger(std::string_view name, std::int32_t& value, int index) override {
    const Value found = Locate(name, index);
    value = Converted(found.element, found.HasContent(), &soap::SoapTextToInteger);
  }

  void ReadInt64(std::string_view name, std::int64_t& value, int index) override {
    const Value found = Locate(name, index);
    value = Converted(found.element, found.HasContent(), &soap::SoapTextToInt64);
  }

  void ReadDateTime(std::string_view name, TDateTime& value, int index) override {
    const Value found = Locate(name, index);
    value = Converted(found.element, found.HasContent(), &soap::SoapTextToDateTime);
  }

  void ReadArray(ROSerializer& reader, const TypeLookup& types, std::string_view name,
                 const TROTypeInfo& listType, std::unique_ptr<TROArray>& list, int index) override {
    const Value found = Locate(name, index);
    if (!found.HasContent()) {
      list.reset();
      return;
    }
    std::unique_ptr<TROArray> fresh =
        DeclaredType(found.attributes.type, listType, types).CreateArray();
    if (auto* records = dynamic_cast<TRORecordArray*>(fresh.get())) {
      // Items are read while they are found: counting them first would walk a long list twice.
      const ScopeGuard scope(*this, found.element);
      records->ReadItemsWhile(reader, [&](int item) { return HasItemAt(item); });
    } else {
      fresh->IntResize(ElementChildCount(found.element), false);
      const ScopeGuard scope(*this, found.element);
      fresh->ReadComplex(reader);
    }
    list = std::move(fresh);
  }

  std::unique_ptr<TROComplexType> ReadStruct(ROSerializer& reader, const TypeLookup& types,
                                             std::string_view name, const TROTypeInfo& recordType,
                                             int index) override {
    const Value found = Locate(name, index);
    if (!found.HasContent()) return nullptr;
    std::unique_ptr<TROComplexType> record =
        DeclaredType(found.attributes.type, recordType, types).Create();
    if (record->GetTypeInfo().IsList()) {
      // A list read where a record is expected is laid out like a list.
      static_cast<TROArray&>(*record).IntResize(ElementChildCount(found.element), false);
    }
    const ScopeGuard scope(*this, found.element);
    record->ReadComplex(reader);
    return record;
  }

  std::size_t ReadPlainTextFields(std::span<const TextField> fields) override {
    Scope& scope = scopes_.back();
    std::size_t read = 0;
    try {
      for (const TextField& field : fields) {
        const Node element = scope.next;
        if (!element.Present() || !LocalNameIs(element.Name(), field.name) ||
            element.FirstAttribute().Present() || element.FirstChild().Present()) {
          break;
        }
        *field.value = std::string(element.Value());
        scope.next = element.NextSibling();
        ++read;
      }
    } catch (const std::exception&) {
      // Out of memory: the usual read of this field raises it as a failure of this field.
    }
    return read;
  }

 private:
  // The element a read names in the innermost scope, with references followed, and what its
  // attributes say. No element when there is none.
  struct Value {
    Node element;
    ValueAttributes attributes;
    // There is an element and it is not nil: the read takes its content.
    bool HasContent() const noexcept { return element.Present() && !attributes.nil; }
  };

  Value Locate(std::string_view name, int index) {
    Scope& scope = scopes_.back();
    Value value{index < 0 ? scope.ChildNamed(name) : scope.ChildAt(index), {}};
    // The common value element carries no attributes at all.
    if (value.element.Present() && value.element.FirstAttribute().Present()) {
      FollowAttributes(value);
    }
    return value;
  }

  // Whether the innermost scope has an element child at `index`.
  bool HasItemAt(int index) { return scopes_.back().ChildAt(index).Present(); }

  // Makes `element` the scope of the reads that follow until the guard ends.
  class ScopeGuard {
   public:
    ScopeGuard(TreeResponse& response, Node element) : response_(response) {
      response_.scopes_.push_back(Scope{element});
    }
    ~ScopeGuard() { response_.scopes_.pop_back(); }
    ScopeGuard(const ScopeGuard&) = delete;
    ScopeGuard& operator=(const ScopeGuard&) = delete;

   private:
    TreeResponse& response_;
  };

  // One element whose children are being read, with cursors that make reading in document
  // order linear.
  struct Scope {
    Node element;
    // Every element child before `next` has been returned by ChildNamed. Since the names read
    // in one scope differ, the name asked for next cannot lie before it. `next` may be a text
    // node between elements; it has no name, and no tree keeps other kinds of named nodes
    // (processing instructions, declarations), so a node whose name matches is an element.
    Node next = element.FirstChild();
    Node lastIndexed{};
    int lastIndex = -1;

    // Fields arrive in the order they are read: the next sibling is the first candidate.
    Node ChildNamed(std::string_view name) {
      if (next.Present() && LocalNameIs(next.Name(), name)) {
        const Node found = next;
        next = found.NextSibling();
        return found;
      }
      return ChildNamedOutOfOrder(name);
    }

    [[gnu::noinline]] Node ChildNamedOutOfOrder(std::string_view name) {
      next = ElementFrom(next);
      if (next.Present() && LocalNameIs(next.Name(), name)) {
        const Node found = next;
        next = found.NextSibling();
        return found;
      }
      return ChildByLocalName(element, name);
    }

    Node ChildAt(int index) {
      Node node = lastIndexed;
      int position = lastIndex;
      if (!node.Present() || index < position) {
        node = FirstElementChild(element);
        position = 0;
      }
      while (node.Present() && position < index) {
        node = NextElementSibling(node);
        ++position;
      }
      if (node.Present()) {
        lastIndexed = node;
        lastIndex = position;
      }
      return node;
    }
  };

  // Reads the attributes of a located element and follows its reference.
  [[gnu::noinline]] void FollowAttributes(Value& value) {
    value.attributes = ReadValueAttributes(value.element);
    if (value.attributes.href && !value.attributes.nil) {
      // One step only: a reference to a reference would otherwise be followed without end.
      const std::string_view id = *value.attributes.href;
      value.element = Referenced(id);
      value.attributes = ReadValueAttributes(value.element);
      if (value.attributes.href) {
        throw EROException("The element referenced as \"#" + std::string(id) +
                           "\" is itself a reference; a reference must name a value.");
      }
    }
  }

  Node Referenced(std::string_view id) {
    if (!idsIndexed_) {
      for (Node node = FirstElementChild(body_); node.Present(); node = NextElementSibling(node)) {
        if (const auto nodeID = AttributeNamed(node, "id")) {
          ids_.emplace(*nodeID, node);  // the first element of an id wins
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

  std::unique_ptr<Tree> tree_;
  Node header_;
  Node body_;
  Node responseElement_;
  std::vector<Scope> scopes_;
  std::unordered_map<std::string_view, Node> ids_;
  bool idsIndexed_ = false;
};

}  // namespace

std::unique_ptr<TROSOAPMessage::Response> TROSOAPMessage::Response::Parse(std::string body) {
  if (body.size() > kMaxSoapResponseBytes) {
    throw EROMessageTooLarge("The SOAP response of " + std::to_string(body.size()) +
                             " bytes exceeds the limit of " +
                             std::to_string(kMaxSoapResponseBytes) + " bytes.");
  }
  ConvertSoapBodyToUtf8(body);
  if (std::unique_ptr<CompactResponseTree> compact = CompactResponseTree::Build(body)) {
    return std::make_unique<TreeResponse<CompactResponseTree>>(std::move(compact));
  }
  return std::make_unique<TreeResponse<PugiResponseTree>>(
      std::make_unique<PugiResponseTree>(std::move(body)));
}

TROSOAPMessage::TROSOAPMessage(SoapMessageOptions options)
    : options_(std::move(options)), clientID_(soap::NewClientID()) {}

TROSOAPMessage::~TROSOAPMessage() = default;

void TROSOAPMessage::DropResponse() noexcept {
  response_.reset();
}

void TROSOAPMessage::ParseResponse(std::string body) {
  response_.reset();
  std::unique_ptr<Response> response = Response::Parse(std::move(body));
  const std::string headerClientID = response->HeaderClientID();
  if (!headerClientID.empty()) SetClientID(headerClientID);
  if (response->IsFault()) response->RaiseItsFault();
  response_ = std::move(response);
}

namespace {

// Where the types a response names are looked up for `message`.
TypeLookup TypesOf(const TROSOAPMessage& message) {
  const TROTypeRegistry* registry = message.Options().registry;
  return TypeLookup{registry != nullptr ? *registry : TROTypeRegistry::Global(),
                    message.LookupNamespaces()};
}

[[noreturn, gnu::noinline]] void RaiseNoResponse() {
  throw EROException("No response has been read on this message.");
}

}  // namespace

inline TROSOAPMessage::Response& TROSOAPMessage::CurrentResponse() {
  if (!response_) RaiseNoResponse();
  return *response_;
}

void TROSOAPMessage::DoReadUnicodeString(std::string_view name, std::string& value, int index) {
  CurrentResponse().ReadText(name, value, index);
}

void TROSOAPMessage::DoReadInteger(std::string_view name, std::int32_t& value, int index) {
  CurrentResponse().ReadInteger(name, value, index);
}

void TROSOAPMessage::DoReadInt64(std::string_view name, std::int64_t& value, int index) {
  CurrentResponse().ReadInt64(name, value, index);
}

void TROSOAPMessage::DoReadDateTime(std::string_view name, TDateTime& value, int index) {
  CurrentResponse().ReadDateTime(name, value, index);
}

void TROSOAPMessage::DoReadArray(std::string_view name, const TROTypeInfo& listType,
                                 std::unique_ptr<TROArray>& list, int index) {
  Response& response = CurrentResponse();
  const TypeLookup types = TypesOf(*this);
  response.ReadArray(*this, types, name, listType, list, index);
}

std::unique_ptr<TROComplexType> TROSOAPMessage::DoReadStruct(std::string_view name,
                                                             const TROTypeInfo& recordType,
                                                             int index) {
  Response& response = CurrentResponse();
  const TypeLookup types = TypesOf(*this);
  return response.ReadStruct(*this, types, name, recordType, index);
}

ROPlainTextReader* TROSOAPMessage::PlainTextReader() noexcept {
  return response_.get();
}

}  // namespace zarno::datahub::soap
