// The start step of the VirtualUI SDK: loads the Thinfinity VirtualUI runtime when installed.
#pragma once

#include <optional>
#include <string>

#include "app/StartTable.h"
#include "platform/DynamicLibrary.h"

namespace zarno::platform {
class Registry;
}

namespace zarno::app {

inline constexpr const char* kVirtualUILibrary = "Thinfinity.VirtualUI.dll";
inline constexpr const char* kVirtualUIKeys[] = {
    "\\SOFTWARE\\Wow6432Node\\Cybele Software\\Setups\\Thinfinity\\VirtualUI",
    "\\SOFTWARE\\Cybele Software\\Setups\\Thinfinity\\VirtualUI"};
inline constexpr const char* kVirtualUIFolderValue = "TargetDir_x86";

class VirtualUILoader {
 public:
  // registry must outlive the loader; programFolder ends with "/".
  VirtualUILoader(const platform::Registry& registry, std::string programFolder)
      : registry_(registry), programFolder_(std::move(programFolder)) {}

  // Where the runtime library is looked for: the folder of the first registry key that opens
  // (its TargetDir_x86 value; without one the bare library name), else the program's folder.
  std::string LibraryPath() const;

  // Loads the runtime once. A library that does not load is skipped silently. One that loads
  // without both entry points is unloaded and platform::EOSError (with the loader's text) is
  // thrown.
  void Load();

  // The stop step: releases the runtime's control object (this tool never creates one); the
  // library stays loaded.
  void Release() { controlObject_ = nullptr; }

  bool IsLoaded() const { return library_.has_value(); }

 private:
  const platform::Registry& registry_;
  std::string programFolder_;
  std::optional<platform::DynamicLibrary> library_;
  [[maybe_unused]] void* dllGetInstance_ = nullptr;
  [[maybe_unused]] void* dllCreateJSObject_ = nullptr;
  void* controlObject_ = nullptr;
};

// The row of the VirtualUI SDK module; loader must outlive the table.
StartRow VirtualUIRow(VirtualUILoader& loader);

}  // namespace zarno::app
