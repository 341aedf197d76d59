#include "RecordingSerializer.h"

#include <charconv>
#include <stdexcept>

#include "datahub/ROArray.h"
#include "datahub/ROExceptions.h"

namespace zarno::datahub::testing {
namespace {

std::string Named(const char* kind, std::string_view name) {
  return std::string(kind) + " " + std::string(name);
}

}  // namespace

void RecordingWriter::Unused() {
  throw std::logic_error("RecordingWriter does not read");
}

void RecordingWriter::ChangeClass(const TROTypeInfo& type) {
  lines.push_back("ChangeClass " + std::string(type.Name()));
}

void RecordingWriter::WriteUnicodeString(std::string_view name, const std::string& value) {
  lines.push_back(Named("String", name) + "=" + value);
}

void RecordingWriter::WriteInteger(std::string_view name, std::int32_t value) {
  lines.push_back(Named("Integer", name) + "=" + std::to_string(value));
}

void RecordingWriter::WriteInt64(std::string_view name, std::int64_t value) {
  lines.push_back(Named("Int64", name) + "=" + std::to_string(value));
}

void RecordingWriter::WriteDateTime(std::string_view name, TDateTime value) {
  std::string text = std::to_string(value);
  text.erase(text.find_last_not_of('0') + 1);
  if (text.ends_with('.')) text.pop_back();
  lines.push_back(Named("DateTime", name) + "=" + text);
}

void RecordingWriter::WriteArray(std::string_view name, const TROArray* list,
                                 const TROTypeInfo& listType) {
  lines.push_back(Named("Array", name) + ":" + std::string(listType.Name()) +
                  (list == nullptr ? " absent" : ""));
  if (list != nullptr) list->WriteComplex(*this);
}

void RecordingWriter::WriteStruct(std::string_view name, const TROComplexType* record,
                                  const TROTypeInfo& recordType) {
  lines.push_back(Named("Struct", name) + ":" + std::string(recordType.Name()) +
                  (record == nullptr ? " absent" : ""));
  if (record != nullptr) record->WriteComplex(*this);
}

std::vector<std::string> RecordingWriter::ElementNames() const {
  std::vector<std::string> names;
  for (const std::string& line : lines) {
    if (line.starts_with("ChangeClass")) continue;
    const std::size_t start = line.find(' ') + 1;
    names.push_back(line.substr(start, line.find_first_of("=:", start) - start));
  }
  return names;
}

Element Text(std::string text) {
  Element element;
  element.text = std::move(text);
  return element;
}

Element Record(std::map<std::string, Element, std::less<>> children) {
  Element element;
  element.children = std::move(children);
  return element;
}

Element List(std::vector<std::shared_ptr<Element>> items) {
  Element element;
  element.items = std::move(items);
  element.isList = true;
  return element;
}

std::shared_ptr<Element> Item(Element element) {
  return std::make_shared<Element>(std::move(element));
}

const Element* TreeReader::Find(std::string_view name, int index) {
  requested.emplace_back(name);
  const Element& current = *stack_.back();
  if (index >= 0) {
    return static_cast<std::size_t>(index) < current.items.size() ? current.items[index].get()
                                                                  : nullptr;
  }
  const auto found = current.children.find(name);
  return found == current.children.end() ? nullptr : &found->second;
}

std::int64_t TreeReader::ParseInteger(const std::string& text) const {
  std::int64_t result = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), result);
  if (error != std::errc() || end != text.data() + text.size()) {
    throw EConvertError("'" + text + "' is not a valid integer value");
  }
  return result;
}

void TreeReader::DoReadUnicodeString(std::string_view name, std::string& value, int index) {
  if (const Element* element = Find(name, index)) {
    if (element->text == "!fail") throw EROException("unreadable text");
    value = element->text;
  }
}

void TreeReader::DoReadInteger(std::string_view name, std::int32_t& value, int index) {
  if (const Element* element = Find(name, index)) {
    value = static_cast<std::int32_t>(ParseInteger(element->text));
  }
}

void TreeReader::DoReadInt64(std::string_view name, std::int64_t& value, int index) {
  if (const Element* element = Find(name, index)) value = ParseInteger(element->text);
}

void TreeReader::DoReadDateTime(std::string_view name, TDateTime& value, int index) {
  if (const Element* element = Find(name, index)) value = std::stod(element->text);
}

void TreeReader::DoReadArray(std::string_view name, const TROTypeInfo& listType,
                             std::unique_ptr<TROArray>& list, int index) {
  const Element* element = Find(name, index);
  if (element == nullptr) {
    list.reset();
    return;
  }
  std::unique_ptr<TROArray> fresh = listType.CreateArray();
  fresh->IntResize(static_cast<int>(element->items.size()), false);
  stack_.push_back(element);
  try {
    fresh->ReadComplex(*this);
  } catch (...) {
    stack_.pop_back();
    throw;
  }
  stack_.pop_back();
  list = std::move(fresh);
}

std::unique_ptr<TROComplexType> TreeReader::DoReadStruct(std::string_view name,
                                                         const TROTypeInfo& recordType, int index) {
  const Element* element = Find(name, index);
  if (element == nullptr) return nullptr;
  std::unique_ptr<TROComplexType> record = recordType.Create();
  stack_.push_back(element);
  try {
    record->ReadComplex(*this);
  } catch (...) {
    stack_.pop_back();
    throw;
  }
  stack_.pop_back();
  return record;
}

}  // namespace zarno::datahub::testing
