// Writes compact XML text (no whitespace between elements) for the SOAP request.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zarno::datahub::soap {

class SoapXmlWriter {
 public:
  // Starts an element; its attributes follow before any content. An element closed without
  // content is written in its short form ("<v1:Key/>").
  void StartElement(std::string_view qualifiedName);
  void Attribute(std::string_view qualifiedName, std::string_view value);
  // Element content: escaped text, or a CDATA section for "<![CDATA[...]]>" texts.
  void Text(std::string_view text);
  void EndElement();
  // Content that is already XML (a finished fragment of another writer).
  void Raw(std::string_view xml);
  // The text written so far (all elements must be closed).
  const std::string& Result() const { return output_; }
  std::string TakeResult() { return std::move(output_); }
  void Reserve(std::size_t bytes) { output_.reserve(bytes); }

 private:
  void CloseStartTag();

  std::string output_;
  std::vector<std::string> open_;
  bool startTagOpen_ = false;
};

// The CDATA rule: a text of at least 12 characters that begins with "<![CDATA[" and ends with
// "]]>" travels as a CDATA section holding what lies between the markers.
bool IsCDataText(std::string_view text);

}  // namespace zarno::datahub::soap
