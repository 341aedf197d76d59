/*
 * Builds XML text in one output string as elements are started and ended. A start tag stays
 * unclosed after StartElement so that attributes can follow; the first child, non-empty text or
 * raw XML closes it. Attributes must therefore come before any content. The stack of open names
 * supplies the end tags.
 */
#include "datahub/soap/SoapXmlWriter.h"

namespace zarno::datahub::soap {
namespace {

constexpr std::string_view kCDataOpen = "<![CDATA[";
constexpr std::string_view kCDataClose = "]]>";

void AppendEscaped(std::string& output, std::string_view text, bool inAttribute) {
  std::size_t plainStart = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::string_view entity;
    switch (text[i]) {
      case '&':
        entity = "&amp;";
        break;
      case '<':
        entity = "&lt;";
        break;
      case '>':
        entity = "&gt;";
        break;
      case '"':
        if (inAttribute) entity = "&quot;";
        break;
      default:
        break;
    }
    // Characters without an entity stay in the pending run, which is copied in one piece: "a<b"
    // appends "a", "&lt;" and then "b".
    if (entity.empty()) continue;
    output.append(text.substr(plainStart, i - plainStart));
    output.append(entity);
    plainStart = i + 1;
  }
  output.append(text.substr(plainStart));
}

// A section ends at the first "]]>", so content holding that marker is split over two
// sections between "]]" and ">" to arrive unchanged.
void AppendCData(std::string& output, std::string_view content) {
  output.append(kCDataOpen);
  // "a]]>b" comes out as "<![CDATA[a]]]]><![CDATA[>b]]>".
  for (std::size_t end; (end = content.find(kCDataClose)) != std::string_view::npos;) {
    output.append(content.substr(0, end + 2));
    output.append("]]><![CDATA[");
    content.remove_prefix(end + 2);
  }
  output.append(content);
  output.append(kCDataClose);
}

}  // namespace

bool IsCDataText(std::string_view text) {
  // The shortest match is the empty section "<![CDATA[]]>", 12 characters, from which Text takes
  // content of length 0.
  return text.size() >= kCDataOpen.size() + kCDataClose.size() && text.starts_with(kCDataOpen) &&
         text.ends_with(kCDataClose);
}

void SoapXmlWriter::StartElement(std::string_view qualifiedName) {
  CloseStartTag();
  output_.push_back('<');
  output_.append(qualifiedName);
  open_.emplace_back(qualifiedName);
  startTagOpen_ = true;
}

void SoapXmlWriter::Attribute(std::string_view qualifiedName, std::string_view value) {
  output_.push_back(' ');
  output_.append(qualifiedName);
  output_.append("=\"");
  AppendEscaped(output_, value, true);
  output_.push_back('"');
}

void SoapXmlWriter::Text(std::string_view text) {
  // Empty text leaves the start tag open, so the element can still end as "/>".
  if (text.empty()) return;
  CloseStartTag();
  // Text that arrives already wrapped is unwrapped and wrapped again, so that a "]]>" inside its
  // content gets split.
  if (IsCDataText(text)) {
    AppendCData(output_, text.substr(kCDataOpen.size(),
                                     text.size() - kCDataOpen.size() - kCDataClose.size()));
  } else {
    AppendEscaped(output_, text, false);
  }
}

// Needs an element still open, since back() and pop_back() are undefined on an empty stack.
void SoapXmlWriter::EndElement() {
  if (startTagOpen_) {
    output_.append("/>");
    startTagOpen_ = false;
  } else {
    output_.append("</");
    output_.append(open_.back());
    output_.push_back('>');
  }
  open_.pop_back();
}

// The XML goes in unescaped, so the caller must pass well-formed markup. Even an empty string
// closes the start tag.
void SoapXmlWriter::Raw(std::string_view xml) {
  CloseStartTag();
  output_.append(xml);
}

void SoapXmlWriter::CloseStartTag() {
  if (!startTagOpen_) return;
  output_.push_back('>');
  startTagOpen_ = false;
}

}  // namespace zarno::datahub::soap
