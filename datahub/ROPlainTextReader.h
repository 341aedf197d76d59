// A shortcut a reader may offer beside the field-by-field reads of ROSerializer: the plain text
// fields of a record read as one run. The SOAP message offers it, since copying texts straight
// from the response is most of what reading a long onboarding list costs; a reader that offers
// none is read field by field, which gives the same record.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace zarno::datahub {

class ROPlainTextReader {
 public:
  // One text field of a record: its element name and the field itself.
  struct TextField {
    std::string_view name;
    std::string* value;
  };
  // Reads a leading part of `fields`, a run of consecutive text fields of one record, exactly
  // as ROSerializer::ReadUnicodeString(name, *value, -1) would, each field changed only once
  // its value is read, and returns how many it read. The caller reads the field after them
  // the usual way.
  virtual std::size_t ReadPlainTextFields(std::span<const TextField> fields) = 0;

 protected:
  ~ROPlainTextReader() = default;
};

}  // namespace zarno::datahub
