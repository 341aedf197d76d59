// libFuzzer target: the settings reader on arbitrary text. It either gives settings or a
// SettingsError, and every alias it accepts names an embedded database file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "config/Settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const zarno::config::Settings settings = zarno::config::ParseSettings(text, "fuzz.ini");
    for (const auto& alias : settings.EmbeddedAliases())
      if (!settings.EmbeddedDatabaseFile(alias)) __builtin_trap();
  } catch (const zarno::config::SettingsError&) {
  }
  return 0;
}
