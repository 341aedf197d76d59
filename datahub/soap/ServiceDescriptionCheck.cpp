#include "datahub/soap/ServiceDescriptionCheck.h"

#include <algorithm>
#include <map>
#include <pugixml.hpp>
#include <set>
#include <tuple>
#include <utility>

#include "datahub/TVXDataHUB_Intf.h"
#include "datahub/soap/ContractShape.h"
#include "datahub/soap/ITVXDataHUB.h"

namespace zarno::datahub::soap {
namespace {

constexpr std::string_view kXmlSchemaNamespace = "http://www.w3.org/2001/XMLSchema";
constexpr std::string_view kRunOperation = "GetOnboardingInfo";
constexpr const char* kContractFix =
    "the service and this client disagree on the contract: ask the service's operator which "
    "version of the TVXDataHUB contract it serves, and use a zarno-onboarding built for it";

// An element of a sequence as the description gives it: its name and its type as "xs:" or
// "tns:" + local name, the same form as ContractElement::type.
struct DescribedElement {
  std::string name;
  std::string type;
};
using Sequence = std::vector<DescribedElement>;

std::string_view LocalName(const char* name) {
  const std::string_view text(name);
  const std::size_t colon = text.find(':');
  return colon == std::string_view::npos ? text : text.substr(colon + 1);
}

// The namespace a prefix stands for where `node` is; empty when it is declared nowhere.
std::string_view NamespaceOf(pugi::xml_node node, std::string_view prefix) {
  const std::string attribute = prefix.empty() ? "xmlns" : "xmlns:" + std::string(prefix);
  for (; node; node = node.parent()) {
    if (const pugi::xml_attribute declared = node.attribute(attribute.c_str())) {
      return declared.value();
    }
  }
  return {};
}

std::string TypeOf(pugi::xml_node element) {
  const std::string_view type = element.attribute("type").value();
  const std::size_t colon = type.find(':');
  const std::string_view prefix = colon == std::string_view::npos ? "" : type.substr(0, colon);
  const std::string_view local = colon == std::string_view::npos ? type : type.substr(colon + 1);
  const bool schemaType = NamespaceOf(element, prefix) == kXmlSchemaNamespace;
  return std::string(schemaType ? "xs:" : "tns:") + std::string(local);
}

Sequence SequenceOf(pugi::xml_node complexType) {
  Sequence sequence;
  for (pugi::xml_node child : complexType.children()) {
    if (LocalName(child.name()) != "sequence") continue;
    for (pugi::xml_node element : child.children()) {
      if (LocalName(element.name()) != "element") continue;
      sequence.push_back({element.attribute("name").value(), TypeOf(element)});
    }
  }
  return sequence;
}

pugi::xml_node ChildNamed(pugi::xml_node parent, std::string_view localName) {
  for (pugi::xml_node child : parent.children()) {
    if (LocalName(child.name()) == localName) return child;
  }
  return {};
}

struct Description {
  std::map<std::string, Sequence, std::less<>> types;     // named complex types
  std::map<std::string, Sequence, std::less<>> elements;  // global elements (the wrappers)
  std::set<std::string, std::less<>> operations;          // of every port type
};

void Collect(pugi::xml_node definitions, Description& description) {
  for (pugi::xml_node part : definitions.children()) {
    const std::string_view name = LocalName(part.name());
    if (name == "types") {
      for (pugi::xml_node schema : part.children()) {
        if (LocalName(schema.name()) != "schema") continue;
        for (pugi::xml_node item : schema.children()) {
          const std::string_view kind = LocalName(item.name());
          const std::string itemName = item.attribute("name").value();
          if (kind == "complexType") {
            description.types[itemName] = SequenceOf(item);
          } else if (kind == "element") {
            description.elements[itemName] = SequenceOf(ChildNamed(item, "complexType"));
          }
        }
      }
    } else if (name == "portType") {
      for (pugi::xml_node operation : part.children()) {
        if (LocalName(operation.name()) == "operation")
          description.operations.insert(operation.attribute("name").value());
      }
    }
  }
}

// A kind as the operator reads it: the contract's names for the scalar kinds, a type's name.
std::string KindName(std::string_view type) {
  if (type == "xs:string") return "string";
  if (type == "xs:int") return "Integer";
  if (type == "xs:long") return "Int64";
  if (type == "xs:dateTime") return "DateTime";
  const std::size_t colon = type.find(':');
  return std::string(colon == std::string_view::npos ? type : type.substr(colon + 1));
}

std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

class Comparison {
 public:
  explicit Comparison(DescriptionCheck& check) : check_(check) {}

  void Add(bool breaksRun, std::string subject, std::string finding) {
    check_.findings.push_back({breaksRun, std::move(subject), std::move(finding), kContractFix});
  }

  // A sequence of the contract against the described one: missing, extra and reordered fields,
  // and fields of another kind. A missing field or one of another kind breaks the run where the
  // run uses the sequence; an extra one is left unread and the order is not read.
  void Sequences(bool usedByRun, const std::string& subject,
                 const std::vector<ContractElement>& expected, const Sequence& described) {
    const auto find = [&](const std::string& name) {
      return std::find_if(described.begin(), described.end(),
                          [&](const DescribedElement& element) { return element.name == name; });
    };
    std::vector<std::string> commonInContractOrder;
    for (const ContractElement& field : expected) {
      const auto match = find(field.name);
      if (match == described.end()) {
        Add(usedByRun, subject,
            "field " + field.name + " (" + KindName(field.type) + ") is missing from the service");
        continue;
      }
      commonInContractOrder.push_back(field.name);
      if (match->type != field.type) {
        Add(usedByRun, subject,
            "field " + field.name + " is " + KindName(match->type) + " at the service, " +
                KindName(field.type) + " in this client");
      }
    }
    std::vector<std::string> commonInServiceOrder;
    for (const DescribedElement& element : described) {
      const bool known =
          std::any_of(expected.begin(), expected.end(),
                      [&](const ContractElement& f) { return f.name == element.name; });
      if (known) {
        commonInServiceOrder.push_back(element.name);
      } else {
        Add(false, subject,
            "field " + element.name + " (" + KindName(element.type) +
                ") is at the service only; this client leaves it out");
      }
    }
    if (commonInServiceOrder != commonInContractOrder) {
      Add(false, subject,
          "fields in another order at the service: " + Joined(commonInServiceOrder) +
              " (this client: " + Joined(commonInContractOrder) + ")");
    }
  }

  // A list's items are read by position whatever their element's name: only their kind counts.
  void ListItems(bool usedByRun, const std::string& subject, const ContractElement& item,
                 const Sequence& described) {
    if (described.empty()) {
      Add(usedByRun, subject,
          "the service describes no items (this client: " + KindName(item.type) + ")");
      return;
    }
    if (described.front().type != item.type) {
      Add(usedByRun, subject,
          "items are " + KindName(described.front().type) + " at the service, " +
              KindName(item.type) + " in this client");
    }
    for (std::size_t i = 1; i < described.size(); ++i) {
      Add(false, subject,
          "field " + described[i].name + " (" + KindName(described[i].type) +
              ") is at the service only; this client leaves it out");
    }
  }

 private:
  DescriptionCheck& check_;
};

// The types the onboarding run reads or writes: those GetOnboardingInfo's parameters reach.
std::set<std::string, std::less<>> TypesOfTheRun() {
  std::set<std::string, std::less<>> types;
  std::vector<ContractElement> pending;
  const TVXOperation& operation = TVXDataHUBOperation(kRunOperation);
  for (auto parameters : {operation.in, operation.out}) {
    for (const ContractElement& element : ContractParameterElements(parameters))
      pending.push_back(element);
  }
  while (!pending.empty()) {
    const ContractElement element = pending.back();
    pending.pop_back();
    if (!element.type.starts_with("tns:")) continue;
    const std::string name = element.type.substr(4);
    if (!types.insert(name).second) continue;
    for (const TROTypeInfo* type : TVXDataHUBTypes()) {
      if (type->Name() != name) continue;
      for (const ContractElement& field : ContractElementsOf(*type)) pending.push_back(field);
    }
  }
  return types;
}

}  // namespace

DescriptionCheck CheckServiceDescription(std::string_view wsdl) {
  DescriptionCheck check;
  pugi::xml_document document;
  const pugi::xml_parse_result parsed =
      document.load_buffer(wsdl.data(), wsdl.size(), pugi::parse_default);
  if (!parsed) {
    check.problem = std::string("not XML: ") + parsed.description() + " at byte " +
                    std::to_string(parsed.offset);
    return check;
  }
  const pugi::xml_node definitions = document.document_element();
  if (LocalName(definitions.name()) != "definitions") {
    check.problem = "not a WSDL document: its root element is \"" +
                    std::string(definitions.name()) + "\", not \"definitions\"";
    return check;
  }
  check.readable = true;
  check.targetNamespace = definitions.attribute("targetNamespace").value();
  Description description;
  Collect(definitions, description);

  Comparison compare(check);
  const auto runTypes = TypesOfTheRun();
  for (const TVXOperation& operation : TVXDataHUBOperations()) {
    ++check.operationsCompared;
    const bool usedByRun = operation.name == kRunOperation;
    const std::string name(operation.name);
    const std::string subject = "operation " + name;
    if (!description.operations.contains(operation.name)) {
      compare.Add(usedByRun, subject, "not published by the service");
      continue;
    }
    const std::string wrapper = ContractWrapperName(operation.name);
    for (const auto& [suffix, parameters, what] :
         {std::tuple{"", operation.in, "request"},
          std::tuple{"Response", operation.out, "response"}}) {
      const auto described = description.elements.find(wrapper + suffix);
      if (described == description.elements.end()) {
        compare.Add(
            usedByRun, subject,
            std::string("the service describes no ") + what + " element " + wrapper + suffix);
        continue;
      }
      compare.Sequences(usedByRun, subject + " (" + what + ")",
                        ContractParameterElements(parameters), described->second);
    }
  }
  for (const TROTypeInfo* type : TVXDataHUBTypes()) {
    ++check.typesCompared;
    const std::string name(type->Name());
    const bool usedByRun = runTypes.contains(name);
    const std::string subject = std::string(type->IsList() ? "list " : "record ") + name;
    const auto described = description.types.find(name);
    if (described == description.types.end()) {
      compare.Add(usedByRun, subject, "not described by the service");
      continue;
    }
    if (type->IsList()) {
      compare.ListItems(usedByRun, subject, ContractElementsOf(*type).front(), described->second);
    } else {
      compare.Sequences(usedByRun, subject, ContractElementsOf(*type), described->second);
    }
  }
  return check;
}

}  // namespace zarno::datahub::soap
