// Loopback addresses, for the rule that plain http may go to this machine only: the request
// carries the API key, the onboarding key and the PIN.
#pragma once

#include <string_view>

namespace zarno::config {

// True for "localhost" (any case), a dotted-quad address in 127.0.0.0/8 (decimal parts without
// leading zeros, as the resolver reads them) and ::1 in any spelling, with or without brackets.
// Any other text is not loopback, including names that a resolver could map anywhere.
bool IsLoopbackHost(std::string_view host);

// True for an http or https URL (scheme in any case) whose host IsLoopbackHost; user
// information before "@" and the port are not part of the host. A URL that does not parse is not
// loopback.
bool IsLoopbackUrl(std::string_view url);

}  // namespace zarno::config
