// The two trees a SOAP response is read over, seen through one interface: the compact tree for
// a document of the plain shape, pugixml's tree for any other. These files are the only ones
// that talk to pugixml. The reader (ROSOAPMessageRead.cpp) is written once against the
// interface of the compact tree's Node:
//   Present(), IsElement(), Name(), Value(), FirstChild(), NextSibling(), Parent(),
//   FirstAttribute() (Present(), Name(), Value(), Next()), operator==.
// Whitespace between elements is dropped and a value's text is kept in its element, in both.
#pragma once

#include <bit>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <type_traits>

#include "datahub/soap/CompactXmlTree.h"

namespace zarno::datahub::soap {

// pugixml's handles are one pointer to the node or attribute, null for none, and every member
// function of them is a call into the library. Reading a value element asks "is there one?"
// several times, so those tests look at the handle itself.
static_assert(sizeof(pugi::xml_node) == sizeof(const void*) &&
              std::is_trivially_copyable_v<pugi::xml_node>);
static_assert(sizeof(pugi::xml_attribute) == sizeof(const void*) &&
              std::is_trivially_copyable_v<pugi::xml_attribute>);

class PugiAttribute {
 public:
  PugiAttribute() = default;
  explicit PugiAttribute(pugi::xml_attribute attribute) : attribute_(attribute) {}
  bool Present() const noexcept { return std::bit_cast<const void*>(attribute_) != nullptr; }
  std::string_view Name() const { return attribute_.name(); }
  std::string_view Value() const { return attribute_.value(); }
  PugiAttribute Next() const { return PugiAttribute(attribute_.next_attribute()); }

 private:
  pugi::xml_attribute attribute_;
};

class PugiNode {
 public:
  PugiNode() = default;
  explicit PugiNode(pugi::xml_node node) : node_(node) {}
  bool Present() const noexcept { return std::bit_cast<const void*>(node_) != nullptr; }
  bool IsElement() const { return node_.type() == pugi::node_element; }
  std::string_view Name() const { return node_.name(); }
  std::string_view Value() const { return node_.value(); }
  PugiNode FirstChild() const { return PugiNode(node_.first_child()); }
  PugiNode NextSibling() const { return PugiNode(node_.next_sibling()); }
  PugiNode Parent() const { return PugiNode(node_.parent()); }
  PugiAttribute FirstAttribute() const { return PugiAttribute(node_.first_attribute()); }
  bool operator==(const PugiNode& other) const noexcept { return node_ == other.node_; }

 private:
  pugi::xml_node node_;
};

// A response parsed by pugixml, which owns the document its tree points into.
class PugiResponseTree {
 public:
  using Node = PugiNode;
  // Parses `document` with the response options; a malformed one raises EROException
  // "Cannot parse SOAP error: " and pugixml's description.
  explicit PugiResponseTree(std::string document);
  Node Root() const { return PugiNode(document_.document_element()); }

 private:
  std::string buffer_;
  pugi::xml_document document_;
};

// A response of the plain shape over the compact tree, which owns the document its tree points
// into.
class CompactResponseTree {
 public:
  using Node = CompactXmlTree::Node;
  // Builds the tree when `document` has the plain shape; otherwise hands the document back in
  // `document` and returns none.
  static std::unique_ptr<CompactResponseTree> Build(std::string& document);
  Node Root() const noexcept { return tree_.Root(); }

 private:
  explicit CompactResponseTree(std::string document) : buffer_(std::move(document)) {}
  std::string buffer_;  // before tree_, which points into it
  CompactXmlTree tree_;
};

}  // namespace zarno::datahub::soap
