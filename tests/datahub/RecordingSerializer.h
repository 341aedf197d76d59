// Test doubles of the message: a writer that records every call as one text line, and a reader
// over a small element tree, so that the contract types can be driven without the SOAP message.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "datahub/ROSerializer.h"

namespace zarno::datahub::testing {

// Records "ChangeClass T", "String name=value", "Integer name=1", "Int64 name=1",
// "DateTime name=1.5", "Array name:T" (or "Array name:T absent"), "Struct name:T" (or
// "... absent"); nested contents follow their "Array"/"Struct" line.
class RecordingWriter : public ROSerializer {
 public:
  explicit RecordingWriter(bool strictOrder = true) : strictOrder_(strictOrder) {}

  std::vector<std::string> lines;

  bool GetRecordStrictOrder() const override { return strictOrder_; }
  void ChangeClass(const TROTypeInfo& type) override;
  void WriteUnicodeString(std::string_view name, const std::string& value) override;
  void WriteInteger(std::string_view name, std::int32_t value) override;
  void WriteInt64(std::string_view name, std::int64_t value) override;
  void WriteDateTime(std::string_view name, TDateTime value) override;
  void WriteArray(std::string_view name, const TROArray* list,
                  const TROTypeInfo& listType) override;
  void WriteStruct(std::string_view name, const TROComplexType* record,
                   const TROTypeInfo& recordType) override;

  // The element names written, in order (other lines left out).
  std::vector<std::string> ElementNames() const;

 protected:
  void DoReadUnicodeString(std::string_view, std::string&, int) override { Unused(); }
  void DoReadInteger(std::string_view, std::int32_t&, int) override { Unused(); }
  void DoReadInt64(std::string_view, std::int64_t&, int) override { Unused(); }
  void DoReadDateTime(std::string_view, TDateTime&, int) override { Unused(); }
  void DoReadArray(std::string_view, const TROTypeInfo&, std::unique_ptr<TROArray>&, int) override {
    Unused();
  }
  std::unique_ptr<TROComplexType> DoReadStruct(std::string_view, const TROTypeInfo&, int) override {
    Unused();
    return nullptr;
  }

 private:
  [[noreturn]] static void Unused();
  bool strictOrder_;
};

// One element of a document: text, named children, or items (read by position).
struct Element {
  std::string text;
  std::map<std::string, Element, std::less<>> children;
  std::vector<std::shared_ptr<Element>> items;  // nullptr: a nil item
  bool isList = false;
};

Element Text(std::string text);
Element Record(std::map<std::string, Element, std::less<>> children);
Element List(std::vector<std::shared_ptr<Element>> items);
std::shared_ptr<Element> Item(Element element);

// Reads from an Element tree: a missing element leaves the value as it is and gives no record
// or list; an Integer text that is no number raises EConvertError, the text "!fail"
// EROException.
class TreeReader : public ROSerializer {
 public:
  explicit TreeReader(Element root, bool strictOrder = true)
      : root_(std::move(root)), strictOrder_(strictOrder), stack_{&root_} {}

  // The element names asked for, in order.
  std::vector<std::string> requested;

  bool GetRecordStrictOrder() const override { return strictOrder_; }
  void ChangeClass(const TROTypeInfo&) override {}
  void WriteUnicodeString(std::string_view, const std::string&) override {}
  void WriteInteger(std::string_view, std::int32_t) override {}
  void WriteInt64(std::string_view, std::int64_t) override {}
  void WriteDateTime(std::string_view, TDateTime) override {}
  void WriteArray(std::string_view, const TROArray*, const TROTypeInfo&) override {}
  void WriteStruct(std::string_view, const TROComplexType*, const TROTypeInfo&) override {}

 protected:
  void DoReadUnicodeString(std::string_view name, std::string& value, int index) override;
  void DoReadInteger(std::string_view name, std::int32_t& value, int index) override;
  void DoReadInt64(std::string_view name, std::int64_t& value, int index) override;
  void DoReadDateTime(std::string_view name, TDateTime& value, int index) override;
  void DoReadArray(std::string_view name, const TROTypeInfo& listType,
                   std::unique_ptr<TROArray>& list, int index) override;
  std::unique_ptr<TROComplexType> DoReadStruct(std::string_view name, const TROTypeInfo& recordType,
                                               int index) override;

 private:
  // The element for `name` (index -1) or item `index` of the current element; nullptr when
  // missing or nil.
  const Element* Find(std::string_view name, int index);
  std::int64_t ParseInteger(const std::string& text) const;

  Element root_;
  bool strictOrder_;
  std::vector<const Element*> stack_;
};

}  // namespace zarno::datahub::testing
