// The two secrets of a browser session: the link's token and the display's X authority cookie.
#pragma once

#include <filesystem>
#include <string>

namespace zarno::web {

// 192 bits from the system's random source, as 32 characters of the URL-safe base64 alphabet.
std::string NewSessionToken();

// An X authority file (the format libXau reads) holding one MIT-MAGIC-COOKIE-1 entry for any
// address and display, with a new random cookie of 128 bits; written owner-only.
void WriteNewXAuthority(const std::filesystem::path& file);

// The bytes of such a file for `cookie`.
std::string XAuthorityEntry(const std::string& cookie);

}  // namespace zarno::web
