// The reader/writer interface through which the service records and lists write themselves
// to a message and read themselves back, field by field. One object serves as reader or writer;
// the SOAP message implements it.
//
// Writers implement the Write* operations, ChangeClass and GetRecordStrictOrder. Readers
// implement the protected DoRead* operations; the public Read* operations wrap each of them in
// the field-read guard, which turns any failure into
//   EROException("Exception \"<kind>\" with message \"<message>\" happens during reading
//                 field \"<name>\".")
// with the class name of the failure (ExceptionClassName). A failure inside a nested record or
// list is therefore wrapped once more at each enclosing level. A message that reads its
// out-parameters through ReadArray/ReadStruct wraps them once more under the parameter name.
//
// Element names: every element operation takes the element name; reads also take an index,
// -1 for the elements of a record and the item's index for the items of a list.
//
// How a reader builds what it hands back (nothing of this is the records' business):
//   Record (DoReadStruct): element missing or nil -> return nullptr. Otherwise
//     auto record = type.Create();         // a new record of the expected type or a descendant
//     record->ReadComplex(*this);          // reads every field through the Read* operations
//     return record;                       // a failure frees it on the way out
//   List (DoReadArray): element missing or nil -> list.reset(). Otherwise
//     std::unique_ptr<TROArray> fresh = type.CreateArray();
//     fresh->IntResize(itemElementCount, /*AllocItems=*/false);   // every slot starts empty
//     fresh->ReadComplex(*this);           // asks GetArrayElementName, then ReadStruct or
//                                          // ReadUnicodeString for item i with index i
//     list = std::move(fresh);             // frees the list the field held before
//   A record list (TRORecordArray) may instead be read with ReadItemsWhile, which reads the items
//   the same way while the reader says another one follows, without counting them first.
//   On failure leave `list` as it was; the record keeps its current list.
//
// Items of a list: WriteComplex/ReadComplex of a list ask GetArrayElementName(itemType, item)
// for the element name of each item; the default gives the record's own type name, or the
// item type's name when the slot is empty or holds a text ("string" for TCompanies).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace zarno::datahub {

// A date and time of day: days since 30 December 1899, midnight, the fraction being the time of
// day (0 is that day, midnight; 1.5 is 31 December 1899, 12:00).
using TDateTime = double;

class TROTypeInfo;
class TROComplexType;
class TROArray;
class ROPlainTextReader;

// One slot of a list as GetItemRef hands it out, to look at: the record in a slot of a record
// list (possibly none), or the address of the text slot of TCompanies.
struct TROItemRef {
  const TROComplexType* record = nullptr;
  const std::string* text = nullptr;
};

class ROSerializer {
 public:
  virtual ~ROSerializer() = default;

  // True: fields in declaration order; false: in alphabetical order of their names, ignoring
  // case.
  virtual bool GetRecordStrictOrder() const = 0;

  // Names the record or list type whose elements follow. Called on writers only.
  virtual void ChangeClass(const TROTypeInfo& type) = 0;

  virtual void WriteUnicodeString(std::string_view name, const std::string& value) = 0;
  virtual void WriteInteger(std::string_view name, std::int32_t value) = 0;
  virtual void WriteInt64(std::string_view name, std::int64_t value) = 0;
  virtual void WriteDateTime(std::string_view name, TDateTime value) = 0;
  // A nested list element; `list` is nullptr when absent. `listType` is the declared list type.
  virtual void WriteArray(std::string_view name, const TROArray* list,
                          const TROTypeInfo& listType) = 0;
  // One record (a list item, or a record parameter); `record` is nullptr when absent.
  virtual void WriteStruct(std::string_view name, const TROComplexType* record,
                           const TROTypeInfo& recordType) = 0;

  // Guarded reads. `value` holds the current value on entry; a reader that finds nothing to
  // read may leave it as it is.
  void ReadUnicodeString(std::string_view name, std::string& value, int index);
  void ReadInteger(std::string_view name, std::int32_t& value, int index);
  void ReadInt64(std::string_view name, std::int64_t& value, int index);
  void ReadDateTime(std::string_view name, TDateTime& value, int index);
  // `list` holds the current list (possibly none) on entry and the list to keep on return: the
  // reader hands back a new list or none, freeing the current one by replacing it.
  void ReadArray(std::string_view name, const TROTypeInfo& listType,
                 std::unique_ptr<TROArray>& list, int index);
  // A new record of `recordType` (or a descendant), or nullptr for none.
  std::unique_ptr<TROComplexType> ReadStruct(std::string_view name, const TROTypeInfo& recordType,
                                             int index);

  // The element name of one list item.
  virtual std::string GetArrayElementName(const TROTypeInfo& itemType, TROItemRef item) const;

  // The reader's shortcut for the plain text fields of a record (ROPlainTextReader.h), or none
  // (the default): records then read every field through the Read* operations.
  virtual ROPlainTextReader* PlainTextReader() noexcept { return nullptr; }

 protected:
  virtual void DoReadUnicodeString(std::string_view name, std::string& value, int index) = 0;
  virtual void DoReadInteger(std::string_view name, std::int32_t& value, int index) = 0;
  virtual void DoReadInt64(std::string_view name, std::int64_t& value, int index) = 0;
  virtual void DoReadDateTime(std::string_view name, TDateTime& value, int index) = 0;
  virtual void DoReadArray(std::string_view name, const TROTypeInfo& listType,
                           std::unique_ptr<TROArray>& list, int index) = 0;
  virtual std::unique_ptr<TROComplexType> DoReadStruct(std::string_view name,
                                                       const TROTypeInfo& recordType,
                                                       int index) = 0;
};

}  // namespace zarno::datahub
