// The service contract as it stands on the wire, taken from the client's own tables: each
// record's and list's elements in wire order with their kinds (the record's descriptor table,
// walked through the record's own writer) and each operation's wrapper elements. The service
// description the simulator publishes is written from it, and `doctor --service` holds a
// service's published description against it.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "datahub/ROTypeInfo.h"
#include "datahub/soap/ITVXDataHUB.h"

namespace zarno::datahub::soap {

// One element of a record's, a list's or an operation wrapper's sequence.
struct ContractElement {
  std::string name;
  std::string type;       // "xs:string", "xs:int", "xs:long", "xs:dateTime" or "tns:" + type name
  bool optional = false;  // minOccurs="0": a record or list that is none is left out
  bool nillable = false;  // xsi:nil: a record or list that is none, an empty slot of a list
  bool repeated = false;  // maxOccurs="unbounded": the items of a list
};

// A record's fields in wire order; a list's one item element, which repeats.
std::vector<ContractElement> ContractElementsOf(const TROTypeInfo& type);

// The elements of an operation's request or response wrapper: its parameters in call order.
std::vector<ContractElement> ContractParameterElements(std::span<const TVXParameter> parameters);

// The element name of an operation's request wrapper ("TVXDataHUB___GetOnboardingInfo"); the
// response's adds "Response".
std::string ContractWrapperName(std::string_view operation);

}  // namespace zarno::datahub::soap
