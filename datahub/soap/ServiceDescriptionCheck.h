// A service's published description (WSDL 1.1) held against the client's contract tables
// (ContractShape): the target namespace, the operations, and field for field the records,
// lists and operation wrappers. What the onboarding run uses (GetOnboardingInfo, its wrappers
// and the types they reach) breaks the run when it is missing or of another kind; everything
// else is worth a warning.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zarno::datahub::soap {

struct DescriptionFinding {
  bool breaksRun = false;  // the onboarding run would fail or lose data
  std::string subject;     // "operation GetOnboardingInfo", "record TOnboardInfo", ...
  std::string finding;
  std::string fix;  // empty when there is none to give
};

struct DescriptionCheck {
  bool readable = false;  // a WSDL document; else `problem` says why
  std::string problem;
  std::string targetNamespace;
  std::size_t operationsCompared = 0;
  std::size_t typesCompared = 0;
  std::vector<DescriptionFinding> findings;  // operations and types, in the contract's order
};

// Reads `wsdl` and compares it with the contract.
DescriptionCheck CheckServiceDescription(std::string_view wsdl);

}  // namespace zarno::datahub::soap
