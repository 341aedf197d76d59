// Text forms of the scalar kinds on the SOAP wire: Integer, Int64 and DateTime.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "datahub/ROExceptions.h"

namespace zarno::datahub::soap {

// Failures raise EConvertError (datahub/ROExceptions.h), whose kind the field-read error quotes.

// Decimal digits with a leading "-" when negative.
std::string IntegerToSoapText(std::int64_t value);

// Text without surrounding blanks as a decimal integer; empty text is 0. Throws
// EConvertError "'%s' is not a valid integer value" for anything else, including values
// outside the kind's range.
std::int32_t SoapTextToInteger(std::string_view text);
std::int64_t SoapTextToInt64(std::string_view text);

// A DateTime is a count of days with fraction since 30 December 1899.
// "yyyy-mm-ddThh:nn:ss" plus ".zzz" when the milliseconds are not 0; no zone. 0 gives "".
std::string DateTimeToSoapText(double value);

// Reads a date, a time or both, with an optional zone ("Z", "+hh", "+hh:mm", "+hhmm"); a
// value with a zone is converted to UTC. Empty text and the all-zero forms give 0. Throws
// EConvertError for text that does not convert, including text too short for its fields.
double SoapTextToDateTime(std::string_view text);

}  // namespace zarno::datahub::soap
