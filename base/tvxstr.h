// Small string and message helpers shared by every module. Texts are UTF-8; lengths and
// positions count code points.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tvx::base {

// One value of a TVXFormat argument list: a text, an integer or a floating-point number.
class FormatValue {
 public:
  using Storage = std::variant<std::string, std::int64_t, double>;
  FormatValue(const char* text) : storage_(std::string(text)) {}
  FormatValue(std::string text) : storage_(std::move(text)) {}
  FormatValue(std::string_view text) : storage_(std::string(text)) {}
  FormatValue(int number) : storage_(std::int64_t{number}) {}
  FormatValue(long number) : storage_(std::int64_t{number}) {}
  FormatValue(long long number) : storage_(std::int64_t{number}) {}
  FormatValue(unsigned number) : storage_(std::int64_t{number}) {}
  FormatValue(double number) : storage_(number) {}
  const Storage& storage() const { return storage_; }

 private:
  Storage storage_;
};

using FormatValues = std::vector<FormatValue>;

// printf-style formatting ("%s", "%d", "%x", "%f", width, precision, "%0:s" indexes, "%%").
// A placeholder is "%" [index ":"] ["-"] [width] ["." precision] type, with the types d u x
// (integers; x in upper case), e f g n (floating point) and s (text). Width pads with blanks;
// there is no "0" flag: "%.4d" gives "0007", "%04d" gives "   7".
// Throws FormatError when a placeholder does not fit its value or is malformed.
std::string Format(std::string_view format, const FormatValues& values);

class FormatError : public std::exception {
 public:
  explicit FormatError(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// Format, then the escapes \0 \n \r \t when the format holds a backslash; never throws: any
// failure gives "** Error in String: " + format.
std::string TVXFormat(std::string_view ThisFormat, const FormatValues& values);

// Pads text on the left with ch up to len code points; a longer text is kept whole.
std::string LeftPadCh(std::string_view text, char ch, int len);

// Forgiving text-to-integer conversion: decimal or hexadecimal ("$", "x", "0x"); 0 on failure.
std::int32_t value(std::string_view text);

// The one Unicode-aware case mapping (simple case mapping: "jürgen" -> "JÜRGEN", "ß" stays).
std::string UpperCase(std::string_view text);
std::string LowerCase(std::string_view text);

// Trimming. Each variant removes the leading and trailing characters that it counts as blank
// and returns the rest as a view into `text`; the name says what counts as blank. Bytes of
// UTF-8 sequences (128 and above) are never blank.
namespace detail {
template <class IsBlank>
constexpr std::string_view TrimWhere(std::string_view text, IsBlank isBlank) noexcept {
  while (!text.empty() && isBlank(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && isBlank(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}
}  // namespace detail

// Code 32 and below: the space and the control characters before it (DEL stays). For texts a
// person typed and for XML values.
constexpr std::string_view TrimControlAndSpace(std::string_view text) noexcept {
  return detail::TrimWhere(text, [](unsigned char c) { return c <= ' '; });
}
// Space, tab, carriage return and line feed: around HTTP header fields and their line ends.
constexpr std::string_view TrimSpaceTabCrLf(std::string_view text) noexcept {
  return detail::TrimWhere(
      text, [](unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}
// Space and tab: around the parts of a settings line.
constexpr std::string_view TrimSpaceAndTab(std::string_view text) noexcept {
  return detail::TrimWhere(text, [](unsigned char c) { return c == ' ' || c == '\t'; });
}
// The space alone: around a number written as database text.
constexpr std::string_view TrimSpace(std::string_view text) noexcept {
  return detail::TrimWhere(text, [](unsigned char c) { return c == ' '; });
}
// TrimControlAndSpace as a text of its own.
std::string Trim(std::string_view text);

// Number of code points in a UTF-8 text.
std::size_t CodePointCount(std::string_view text);

// Whether two texts are equal when A-Z count as a-z; for protocol names and keywords (schemes,
// headers, XML attribute names), which are ASCII whatever the locale.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) noexcept;

enum class MsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// Buttons of a box, combined as a bit set.
enum MsgDlgBtn : unsigned {
  mbYes = 1u << 0,
  mbNo = 1u << 1,
  mbOK = 1u << 2,
  mbCancel = 1u << 3,
  mbAbort = 1u << 4,
  mbRetry = 1u << 5,
  mbIgnore = 1u << 6,
  mbAll = 1u << 7,
  mbNoToAll = 1u << 8,
  mbYesToAll = 1u << 9,
  mbHelp = 1u << 10,
  mbClose = 1u << 11,
};
using MsgDlgButtons = unsigned;

// Identifiers of the button that closed a box.
enum ModalResult : int {
  mrNone = 0,
  mrOk = 1,
  mrCancel = 2,
  mrAbort = 3,
  mrRetry = 4,
  mrIgnore = 5,
  mrYes = 6,
  mrNo = 7,
  mrClose = 8,
  mrHelp = 9,
  mrAll = 12,
  mrNoToAll = 13,
  mrYesToAll = 14,
};

struct MessageBoxRequest {
  std::string caption;
  std::string text;
  MsgDlgType type = MsgDlgType::mtCustom;
  MsgDlgButtons buttons = mbOK;
  int helpContext = 0;
};

// Shows modal boxes. The GUI installs a centred QMessageBox; tests install their own answers.
class MessagePresenter {
 public:
  virtual ~MessagePresenter() = default;
  // Returns the ModalResult of the button that closed the box.
  virtual int Present(const MessageBoxRequest& request) = 0;
};

// Installs the process's presenter (not owned) and returns the previous one. Without one,
// boxes are written to stderr and answered with their first button.
MessagePresenter* SetMessagePresenter(MessagePresenter* presenter);

// Shows a box through the installed presenter; returns the pressed button's ModalResult.
int PresentMessage(const MessageBoxRequest& request);

// A box with no icon and one OK button, captioned with ApplicationTitle().
void TVXShowMessage(std::string_view ThisString);

// A box of the given type and buttons, captioned with the type's standard title ("Warning").
int TVXMessageDlg(std::string_view message, MsgDlgType type, MsgDlgButtons buttons,
                  int helpContext);

// The executable's file name up to its first ".", every character after the first in lower
// case ("ZARNOOnboaringTool" -> "Zarnoonboaringtool").
std::string ApplicationTitle();
// The same rule for any program file path.
std::string ApplicationTitleOf(std::string_view programFile);

// Shell folder lookup: 5 = the user's Documents, 46 = the machine-wide documents folder; with
// ForceFolder the folder is created when missing. Unknown ids and failures give "".
std::string GetSpecialFolderPath(int csidl, bool ForceFolder);

}  // namespace tvx::base
