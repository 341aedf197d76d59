// The files of the gateway's web root and of websockify's token plugin, built into the program
// (web/page/), so that an installed gateway needs no source tree.
#pragma once

#include <span>
#include <string_view>

namespace zarno::web {

struct WebPageFile {
  const char* folder;  // below the gateway's folder: "www" or "python"
  const char* name;
  std::string_view content;
};

std::span<const WebPageFile> WebPageFiles();

}  // namespace zarno::web
