/*
 * Converts text between UTF-8 and the wide characters of Windows, and words system error codes for
 * people to read. Both converters call the system twice, once to measure and once to fill.
 * SystemErrorText fetches the message, trims it, fills its inserts and hands it back as UTF-8.
 */
#include "platform/windows/WindowsText.h"

#include <windows.h>

#include <cwctype>

namespace zarno::platform {

std::wstring WideFromUtf8(std::string_view text) {
  // The system call treats a length of zero as an error, so empty text is answered here.
  if (text.empty()) return {};
  // With the length passed, the view needs no closing null and none is counted: the two bytes of
  // "é" give a size of 1.
  const int size =
      ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

std::string Utf8FromWide(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), size,
                        nullptr, nullptr);
  return narrow;
}

namespace {

// The system's message with its inserts (%1, %2!s!, ...) filled with `subject`: the text comes
// without them filled (FORMAT_MESSAGE_IGNORE_INSERTS, since the caller cannot know how many a
// message has), and a raw "%1" would reach the operator.
std::wstring FillInserts(const std::wstring& text, const std::wstring& subject) {
  std::wstring filled;
  for (std::size_t at = 0; at < text.size();) {
    // Only %1 to %9 start an insert; "%%", "%0" and a percent sign at the end are copied as they
    // are.
    const bool insert =
        text[at] == L'%' && at + 1 < text.size() && text[at + 1] >= L'1' && text[at + 1] <= L'9';
    if (!insert) {
      filled += text[at++];
      continue;
    }
    at += 2;  // %1 to %99
    if (at < text.size() && std::iswdigit(text[at])) ++at;
    // "%1!s! is in use" with the subject a.txt becomes "a.txt is in use". Without a second
    // exclamation mark the first is kept as text.
    if (at < text.size() && text[at] == L'!') {  // a printf format of the insert: %1!s!
      const std::size_t end = text.find(L'!', at + 1);
      if (end != std::wstring::npos) at = end + 1;
    }
    filled += subject;
  }
  return filled;
}

}  // namespace

std::string SystemErrorText(unsigned long code, std::string_view subject) {
  // The system allocates the message and stores its address here, hence the cast below; it is
  // copied before LocalFree.
  wchar_t* buffer = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = length > 0 && buffer ? std::wstring(buffer, length) : std::wstring();
  if (buffer) ::LocalFree(buffer);
  // System messages end in a line break, which would split the sentence they are put into.
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
    text.pop_back();
  // A code without a message still gives its number, such as "system error 12345".
  if (text.empty()) return "system error " + std::to_string(code);
  return Utf8FromWide(FillInserts(text, subject.empty() ? L"it" : WideFromUtf8(subject)));
}

}  // namespace zarno::platform
