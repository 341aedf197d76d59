// The same text for the same tree, whichever parser built it: the compact tree against
// pugixml's tree under the reader's parse options. One line per node, indented by depth:
//   element: "<name a="v" b="w">" followed by "=text" when the element holds text
//   any other node pugixml keeps (text beside elements, CDATA): "#<type>=text"
#pragma once

#include <pugixml.hpp>
#include <string>
#include <string_view>

#include "datahub/soap/CompactXmlTree.h"

namespace zarno::datahub::testing {

inline void AppendDumpLine(std::string& out, int depth, std::string_view line) {
  out.append(static_cast<std::size_t>(depth) * 2, ' ').append(line).push_back('\n');
}

inline void DumpPugixml(pugi::xml_node node, int depth, std::string& out) {
  if (node.type() != pugi::node_element) {
    AppendDumpLine(out, depth,
                   "#" + std::to_string(static_cast<int>(node.type())) + "=" + node.value());
    return;
  }
  std::string line = std::string("<") + node.name();
  for (pugi::xml_attribute attribute : node.attributes()) {
    line.append(" ").append(attribute.name()).append("=\"").append(attribute.value()).append("\"");
  }
  line.append(">");
  if (*node.value() != '\0') line.append("=").append(node.value());
  AppendDumpLine(out, depth, line);
  for (pugi::xml_node child : node.children()) DumpPugixml(child, depth + 1, out);
}

inline std::string DumpPugixml(const pugi::xml_document& document) {
  std::string out;
  for (pugi::xml_node child : document.children()) DumpPugixml(child, 0, out);
  return out;
}

inline void DumpCompact(soap::CompactXmlTree::Node node, int depth, std::string& out) {
  std::string line = "<" + std::string(node.Name());
  for (auto attribute = node.FirstAttribute(); attribute.Present(); attribute = attribute.Next()) {
    line.append(" ").append(attribute.Name()).append("=\"").append(attribute.Value()).append("\"");
  }
  line.append(">");
  if (!node.Value().empty()) line.append("=").append(node.Value());
  AppendDumpLine(out, depth, line);
  for (auto child = node.FirstChild(); child.Present(); child = child.NextSibling()) {
    DumpCompact(child, depth + 1, out);
  }
}

inline std::string DumpCompact(const soap::CompactXmlTree& tree) {
  std::string out;
  if (tree.Root().Present()) DumpCompact(tree.Root(), 0, out);
  return out;
}

}  // namespace zarno::datahub::testing
