// The encoding a SOAP response declares: bodies in a single-byte encoding a Windows service may
// send are converted to UTF-8 before they are parsed, UTF-16 is left to the XML parser, and a
// body read as UTF-8 must be valid UTF-8, so every text a record receives is.
#pragma once

#include <string>

namespace zarno::datahub::soap {

// Converts `body` in place to UTF-8 when its XML declaration names windows-1252, ISO-8859-15 or
// ISO-8859-1 (the declaration then names UTF-8). Throws EROException "Cannot parse SOAP
// error: ..." for any other encoding but UTF-8 and UTF-16, and for a UTF-8 body that is not
// valid UTF-8.
void ConvertSoapBodyToUtf8(std::string& body);

}  // namespace zarno::datahub::soap
