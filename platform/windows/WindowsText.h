// UTF-8 inside the program, UTF-16 at the Windows calls: the two conversions, and the text of
// a system error code. Windows only; included by the Windows sources of this folder alone.
#pragma once

#include <string>
#include <string_view>

namespace zarno::platform {

std::wstring WideFromUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);
// The system's message for an error code (GetLastError), without the line break at its end; its
// inserts (the "%1" of "%1 is not a valid Win32 application.") name `subject`, or say "it".
std::string SystemErrorText(unsigned long code, std::string_view subject = {});

}  // namespace zarno::platform
