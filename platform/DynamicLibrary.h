// A shared library loaded at run time (dlopen on POSIX, LoadLibrary on Windows), closed when the
// object goes.
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace zarno::platform {

class DynamicLibraryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class DynamicLibrary {
 public:
  // Whether the library's code goes from memory when the object goes. Never: for a library that
  // starts threads or exit handlers of its own, which must not lose their code.
  enum class Unloading { OnClose, Never };
  // When the library's calls into other libraries are bound. AtLoad: all of them while it loads,
  // so that a missing one fails the load. AtFirstCall: each when it is first made (POSIX only;
  // Windows binds at load), for a library with a large tree of its own whose most calls are
  // never made; a missing one then ends the process at that call.
  enum class Binding { AtLoad, AtFirstCall };

  // Loads the library; throws DynamicLibraryError with the loader's text when it cannot.
  static DynamicLibrary Open(const std::string& path) {
    std::string error;
    std::optional<DynamicLibrary> library = TryOpen(path, &error);
    if (!library) throw DynamicLibraryError(error);
    return std::move(*library);
  }
  // Loads the library, or gives nothing and the loader's text in *error.
  static std::optional<DynamicLibrary> TryOpen(const std::string& path,
                                               std::string* error = nullptr,
                                               Unloading unloading = Unloading::OnClose,
                                               Binding binding = Binding::AtLoad);

  // The address of an exported symbol, or nullptr with the loader's text in *error.
  void* FindSymbol(const std::string& name, std::string* error = nullptr) const;

  const std::string& Path() const { return path_; }

 private:
  struct Closer {
    void operator()(void* handle) const;
  };
  DynamicLibrary(void* handle, std::string path) : handle_(handle), path_(std::move(path)) {}

  std::unique_ptr<void, Closer> handle_;
  std::string path_;
};

}  // namespace zarno::platform
