// The client identifier a message sends in its header: a GUID in braces, upper-case hex.
#pragma once

#include <string>
#include <string_view>

namespace zarno::datahub::soap {

// A new random identifier, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
std::string NewClientID();
// The same form from a GUID text with or without braces, any case; throws EConvertError
// "'%s' is not a valid GUID value" for anything else.
std::string NormalizedClientID(std::string_view text);

}  // namespace zarno::datahub::soap
