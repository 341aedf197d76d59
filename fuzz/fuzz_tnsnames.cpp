// libFuzzer target: the tnsnames.ora reader on arbitrary text. It must never fail, and every
// name it finds is a non-empty word without the characters that separate words.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "db/tnsnames/TnsNames.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const zarno::db::tnsnames::TnsNamesContent content = zarno::db::tnsnames::ParseTnsNames(text);
  for (const auto& name : content.names) {
    if (name.empty() || name.find_first_of("()=,# \t\r\n") != std::string_view::npos) {
      __builtin_trap();
    }
  }
  zarno::db::tnsnames::MergeAliasLists(content.names, content.includes);
  return 0;
}
