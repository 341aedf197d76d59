// What every command reads from its command line and its environment: GNU-style options and
// positional arguments, and the secrets that never stand on a command line.
#pragma once

#include <iosfwd>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Environment.h"

namespace zarno::cli {

// Environment variables of the secrets (platform/Environment.h lists them) and the onboarding
// key.
using platform::kPasswordVariable;
using platform::kPinVariable;
inline constexpr char kKeyVariable[] = "ZARNO_ONBOARDING_KEY";

struct KnownOption {
  std::string_view name;  // without the leading "--"
  bool takesValue;
};

struct ParsedArguments {
  std::vector<std::string> positional;
  std::map<std::string, std::string, std::less<>> values;  // the last one given wins
  std::set<std::string, std::less<>> flags;

  std::optional<std::string> Value(std::string_view name) const;
  bool Flag(std::string_view name) const { return flags.contains(name); }
};

// Reads "--name value", "--name=value" and flags in any order among the positional arguments;
// "--" ends the options. Throws UsageError for an unknown option, a missing value, a value
// that starts with "--" (an option where its value was forgotten) or a value given to a flag.
ParsedArguments ParseArguments(const std::vector<std::string>& arguments,
                               std::span<const KnownOption> options);

// Throws UsageError unless the number of positional arguments lies within [least, most].
void ExpectPositionalCount(const ParsedArguments& parsed, std::size_t least, std::size_t most);

// A tenant number as a command line gives it: decimal digits, 1 or more; else UsageError.
int TenantNumberArgument(std::string_view text, std::string_view what);

// Secrets come from their environment variable or, in the order they are asked for, from the
// lines of stdin (the line break and a trailing carriage return removed, blanks kept).
// When stdin is the process's terminal, each line is asked for on that terminal (not on stderr)
// and typed without echo.
// A line longer than kMaxSecretLineLength is refused, so an endless stdin cannot exhaust memory.
inline constexpr std::size_t kMaxSecretLineLength = 4096;

class SecretInput {
 public:
  explicit SecretInput(std::istream& in);
  // The variable's value when set, else the next line of stdin. Throws UsageError naming the
  // variable when neither is there, and when the line is longer than kMaxSecretLineLength.
  std::string Read(const char* variable, std::string_view what);

 private:
  // The next line without its line break; false at the end of stdin before any character.
  bool ReadLine(std::string& line, std::string_view what);

  std::istream& in_;
  bool terminal_;
};

}  // namespace zarno::cli
