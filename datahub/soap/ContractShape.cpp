#include "datahub/soap/ContractShape.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <utility>

#include "datahub/ROArray.h"
#include "datahub/ROComplexType.h"
#include "datahub/ROSerializer.h"

namespace zarno::datahub::soap {
namespace {

std::string TypeReference(const TROTypeInfo& type) {
  return "tns:" + std::string(type.Name());
}

// Texts and numbers are always written, empty or not. (A peer's empty text sent as xsi:nil reads
// as empty text; marking texts nillable would only make generated clients hold each by pointer.)
ContractElement ScalarElement(std::string_view name, const char* type) {
  return {std::string(name), type, false, false, false};
}
ContractElement ComplexElement(std::string_view name, const TROTypeInfo& type) {
  return {std::string(name), TypeReference(type), true, true, false};
}

// Takes down the elements a record or list writes, in the order it writes them (its descriptor
// table in declaration order, the wire order), and their kinds; writes nothing.
class ElementRecorder final : public ROSerializer {
 public:
  std::vector<ContractElement> elements;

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
  void WriteDateTime(std::string_view name, TDateTime) override {
    elements.push_back(ScalarElement(name, "xs:dateTime"));
  }
  void WriteArray(std::string_view name, const TROArray*, const TROTypeInfo& listType) override {
    elements.push_back(ComplexElement(name, listType));
  }
  void WriteStruct(std::string_view name, const TROComplexType*,
                   const TROTypeInfo& recordType) override {
    elements.push_back(ComplexElement(name, recordType));
  }

 protected:
  [[noreturn]] static void WritesOnly() {
    throw std::logic_error("the element recorder reads nothing");
  }
  void DoReadUnicodeString(std::string_view, std::string&, int) override { WritesOnly(); }
  void DoReadInteger(std::string_view, std::int32_t&, int) override { WritesOnly(); }
  void DoReadInt64(std::string_view, std::int64_t&, int) override { WritesOnly(); }
  void DoReadDateTime(std::string_view, TDateTime&, int) override { WritesOnly(); }
  void DoReadArray(std::string_view, const TROTypeInfo&, std::unique_ptr<TROArray>&, int) override {
    WritesOnly();
  }
  std::unique_ptr<TROComplexType> DoReadStruct(std::string_view, const TROTypeInfo&, int) override {
    WritesOnly();
  }
};

ContractElement ParameterElement(const TVXParameter& parameter) {
  switch (parameter.kind) {
    case TVXParameterKind::String:
      return ScalarElement(parameter.name, "xs:string");
    case TVXParameterKind::DateTime:
      return ScalarElement(parameter.name, "xs:dateTime");
    case TVXParameterKind::Record:
    case TVXParameterKind::List:
      break;
  }
  return ComplexElement(parameter.name, parameter.type());
}

}  // namespace

std::vector<ContractElement> ContractElementsOf(const TROTypeInfo& type) {
  ElementRecorder recorder;
  if (type.IsList()) {
    const std::unique_ptr<TROArray> list = type.CreateArray();
    list->Resize(1);
    list->WriteComplex(recorder);
    if (recorder.elements.size() != 1) {
      throw std::logic_error("a list of one item wrote " +
                             std::to_string(recorder.elements.size()) + " elements");
    }
    ContractElement& item = recorder.elements.front();
    item.optional = item.repeated = true;
    item.nillable = type.ItemType()->Kind() != TROTypeKind::Text;
  } else {
    type.Create()->WriteComplex(recorder);
  }
  return std::move(recorder.elements);
}

std::vector<ContractElement> ContractParameterElements(std::span<const TVXParameter> parameters) {
  std::vector<ContractElement> elements;
  for (const TVXParameter& parameter : parameters) elements.push_back(ParameterElement(parameter));
  return elements;
}

std::string ContractWrapperName(std::string_view operation) {
  return "TVXDataHUB___" + std::string(operation);
}

}  // namespace zarno::datahub::soap
