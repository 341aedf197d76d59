// libFuzzer target: the raw command-line splitter. Parameters are never empty and never hold
// a character with code 32 or below unless it came from inside quotes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "config/TVXConst.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const auto parameters = zarno::config::SplitCommandLine(line);
  const bool quoted = line.find('"') != std::string_view::npos;
  std::size_t total = 0;
  for (const auto& parameter : parameters) {
    if (parameter.empty()) __builtin_trap();
    total += parameter.size();
    if (!quoted)
      for (char c : parameter)
        if (static_cast<unsigned char>(c) <= 32) __builtin_trap();
  }
  if (total > size) __builtin_trap();
  for (const auto& parameter : parameters) zarno::config::IsAcceptedOption(parameter);
  return 0;
}
