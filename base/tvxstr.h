// The small helpers every module uses: formatting with escapes, left padding, the forgiving
// number conversion, the two message boxes and the shell folder lookup. Texts are UTF-8;
// lengths and positions count code points.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/Format.h"
#include "base/MessageBox.h"

namespace zarno::base {

// Format, then the escapes \0 \n \r \t when the format holds a backslash; never throws: any
// failure gives "** Error in String: " + format.
std::string TVXFormat(std::string_view ThisFormat, const FormatValues& values);

// Pads text on the left with ch up to len code points; a longer text is kept whole.
std::string LeftPadCh(std::string_view text, char ch, int len);

// Forgiving text-to-integer conversion: decimal or hexadecimal ("$", "x", "0x"); 0 on failure.
std::int32_t value(std::string_view text);

// A box with no icon and one OK button, captioned with ApplicationTitle().
void TVXShowMessage(std::string_view ThisString);

// A box of the given type and buttons, captioned with the type's standard title ("Warning").
int TVXMessageDlg(std::string_view message, MsgDlgType type, MsgDlgButtons buttons,
                  int helpContext);

// Shell folder lookup: 5 = the user's Documents, 46 = the machine-wide documents folder; with
// ForceFolder the folder is created when missing. Unknown ids and failures give "".
std::string GetSpecialFolderPath(int csidl, bool ForceFolder);

}  // namespace zarno::base
