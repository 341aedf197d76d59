// The fields of an onboarding entry (TOnboardInfo) that hold a secret: whatever shows an entry
// masks them. Without dependencies, so that the peer benchmark's client, built apart from the
// project, masks the same fields.
#pragma once

#include <algorithm>
#include <iterator>
#include <string_view>

namespace zarno::datahub {

inline constexpr std::string_view kOnboardInfoSecretFields[] = {
    "MessageQueuePassword", "ZIPPassword", "EMailPin", "OnboardPIN"};

constexpr bool IsOnboardInfoSecret(std::string_view field) {
  return std::find(std::begin(kOnboardInfoSecretFields), std::end(kOnboardInfoSecretFields),
                   field) != std::end(kOnboardInfoSecretFields);
}

// What shows of a secret: the mask; an empty secret stays empty, since that it is missing is worth
// seeing and gives nothing away.
constexpr std::string_view MaskedSecret(std::string_view secret) {
  return secret.empty() ? secret : std::string_view("****");
}

}  // namespace zarno::datahub
