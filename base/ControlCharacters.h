// Text from outside (the service, the database, the settings) made safe to show on a terminal
// or in the run log, and the check of texts that must hold no control character at all.
#pragma once

#include <string>
#include <string_view>

namespace tvx::base {

// Shows every C0 control character (U+0000..U+001F, the line break included) and every C1
// control character (U+0080..U+009F) as "\xHH" of its code point, and every byte that is not
// part of valid UTF-8 as "\xHH" of the byte; everything else stays as it is.
std::string EscapeControlCharacters(std::string_view text);

// True when text is valid UTF-8 and holds no C0 control character but the tab, no DEL and no
// C1 control character: what an XML text carries unchanged.
bool IsPrintableUtf8(std::string_view text);

}  // namespace tvx::base
