#include "datahub/ROSerializer.h"

#include <exception>
#include <string>

#include "datahub/ROComplexType.h"
#include "datahub/ROExceptions.h"
#include "datahub/ROTypeInfo.h"

namespace zarno::datahub {
namespace {

// Runs one read; any failure becomes the field-read error naming the failure's kind, its
// message and the element.
template <class Read>
decltype(auto) GuardFieldRead(std::string_view name, Read&& read) {
  try {
    return read();
  } catch (const std::exception& error) {
    throw EROException("Exception \"" + std::string(ExceptionClassName(error)) +
                       "\" with message \"" + error.what() + "\" happens during reading field \"" +
                       std::string(name) + "\".");
  }
}

}  // namespace

void ROSerializer::ReadUnicodeString(std::string_view name, std::string& value, int index) {
  GuardFieldRead(name, [&] { DoReadUnicodeString(name, value, index); });
}

void ROSerializer::ReadInteger(std::string_view name, std::int32_t& value, int index) {
  GuardFieldRead(name, [&] { DoReadInteger(name, value, index); });
}

void ROSerializer::ReadInt64(std::string_view name, std::int64_t& value, int index) {
  GuardFieldRead(name, [&] { DoReadInt64(name, value, index); });
}

void ROSerializer::ReadDateTime(std::string_view name, TDateTime& value, int index) {
  GuardFieldRead(name, [&] { DoReadDateTime(name, value, index); });
}

void ROSerializer::ReadArray(std::string_view name, const TROTypeInfo& listType,
                             std::unique_ptr<TROArray>& list, int index) {
  GuardFieldRead(name, [&] { DoReadArray(name, listType, list, index); });
}

std::unique_ptr<TROComplexType> ROSerializer::ReadStruct(std::string_view name,
                                                         const TROTypeInfo& recordType, int index) {
  return GuardFieldRead(name, [&] { return DoReadStruct(name, recordType, index); });
}

std::string ROSerializer::GetArrayElementName(const TROTypeInfo& itemType, TROItemRef item) const {
  if (item.record != nullptr) return std::string(item.record->ClassName());
  return std::string(itemType.Name());
}

}  // namespace zarno::datahub
