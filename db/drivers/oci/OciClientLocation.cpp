// The loader's search for a shared library, followed without loading anything: the folders of
// LD_LIBRARY_PATH, the loader cache /etc/ld.so.cache, then the system's library folders.
#include "db/drivers/oci/OciClientLocation.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>

#include "platform/OracleClientFiles.h"
#include "platform/PathText.h"

namespace tvx::db::oci {

namespace {

namespace fs = std::filesystem;

constexpr const char* kLoaderCache = "/etc/ld.so.cache";
constexpr std::array<const char*, 4> kSystemLibraryFolders = {"/lib64", "/usr/lib64", "/lib",
                                                              "/usr/lib"};
// Bound for reading the loader cache, which is a few hundred KiB on a full system.
constexpr std::size_t kMaxCacheBytes = 64 * 1024 * 1024;

// What an ELF file's header says about the code it holds.
struct ElfIdentity {
  unsigned char elfClass = 0;  // 32 or 64 bit
  std::uint16_t machine = 0;
  bool operator==(const ElfIdentity&) const = default;
};

std::optional<ElfIdentity> ReadElfIdentity(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  unsigned char header[20] = {};
  if (!in.read(reinterpret_cast<char*>(header), sizeof header)) return std::nullopt;
  if (std::memcmp(header,
                  "\x7f"
                  "ELF",
                  4) != 0)
    return std::nullopt;
  const bool bigEndian = header[5] == 2;
  const auto machine = static_cast<std::uint16_t>(bigEndian ? (header[18] << 8) | header[19]
                                                            : (header[19] << 8) | header[18]);
  return ElfIdentity{header[4], machine};
}

// The loader passes over a file of another class or machine and searches on, so a library of
// the wrong kind is not "found".
bool IsLoadableLibrary(const fs::path& path) {
  static const std::optional<ElfIdentity> own = ReadElfIdentity("/proc/self/exe");
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return false;
  const std::optional<ElfIdentity> identity = ReadElfIdentity(path);
  return identity && (!own || *identity == *own);
}

std::uint32_t ReadU32(std::string_view data, std::size_t offset) {
  std::uint32_t value = 0;
  std::memcpy(&value, data.data() + offset, sizeof value);
  return value;
}

// The files the loader cache lists for `name`, in the cache's order. The cache is written by
// ldconfig in the machine's byte order: the format of glibc 2.32 and later, or the older one
// with that format appended.
std::vector<std::string> CachedLibraries(const std::string& name) {
  std::ifstream in(kLoaderCache, std::ios::binary);
  if (!in) return {};
  std::string data;
  char chunk[64 * 1024];
  while (data.size() < kMaxCacheBytes && in.read(chunk, sizeof chunk).gcount() > 0) {
    data.append(chunk, static_cast<std::size_t>(in.gcount()));
  }
  const std::string_view cache(data);

  constexpr std::string_view kOldMagic = "ld.so-1.7.0";
  constexpr std::string_view kNewMagic = "glibc-ld.so.cache1.1";
  constexpr std::size_t kOldHeader = 16, kOldEntry = 12;
  constexpr std::size_t kNewHeader = 48, kNewEntry = 24;
  std::size_t start = 0;
  if (cache.starts_with(kOldMagic)) {
    if (cache.size() < kOldHeader) return {};
    const std::size_t end = kOldHeader + std::size_t{ReadU32(cache, 12)} * kOldEntry;
    start = (end + 7) / 8 * 8;  // the newer format follows, aligned to eight bytes
  }
  if (start > cache.size() || !cache.substr(start).starts_with(kNewMagic)) return {};
  const std::string_view table = cache.substr(start);  // string offsets count from here
  if (table.size() < kNewHeader) return {};
  const std::size_t count = ReadU32(table, 20);
  if (count > (table.size() - kNewHeader) / kNewEntry) return {};

  const auto text = [&](std::uint32_t offset) -> std::string_view {
    if (offset >= table.size()) return {};
    const std::string_view rest = table.substr(offset);
    return rest.substr(0, rest.find('\0'));
  };
  std::vector<std::string> files;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t entry = kNewHeader + i * kNewEntry;
    if (text(ReadU32(table, entry + 4)) == name) {
      files.emplace_back(text(ReadU32(table, entry + 8)));
    }
  }
  return files;
}

std::optional<OciLibraryLocation> Search(const std::string& candidate) {
  const auto found = [&](const fs::path& path, const char* how) {
    return OciLibraryLocation{candidate, path.string(), how};
  };
  if (candidate.find('/') != std::string::npos) {
    if (IsLoadableLibrary(candidate)) return found(candidate, "path");
    return std::nullopt;
  }
  if (const char* libraryPath = std::getenv("LD_LIBRARY_PATH"); libraryPath != nullptr) {
    std::string_view folders(libraryPath);
    while (true) {
      const std::size_t end = folders.find_first_of(":;");
      const std::string_view folder = folders.substr(0, end);
      // An empty entry is the current folder, as for the loader.
      const fs::path path = fs::path(folder.empty() ? "." : std::string(folder)) / candidate;
      if (IsLoadableLibrary(path)) return found(path, "LD_LIBRARY_PATH");
      if (end == std::string_view::npos) break;
      folders.remove_prefix(end + 1);
    }
  }
  for (const std::string& file : CachedLibraries(candidate)) {
    if (IsLoadableLibrary(file)) return found(file, "ld.so.cache");
  }
  for (const char* folder : kSystemLibraryFolders) {
    const fs::path path = fs::path(folder) / candidate;
    if (IsLoadableLibrary(path)) return found(path, "system library folder");
  }
  return std::nullopt;
}

}  // namespace

const std::vector<std::string>& OciLibraryNames() {
  return platform::OracleClientLibraryNames();
}

std::vector<std::string> OciLibraryCandidates() {
  std::vector<std::string> homes;
  if (const char* home = std::getenv("ORACLE_HOME"); home != nullptr && *home != '\0')
    homes.emplace_back(home);
  for (const std::string& home : platform::RegisteredOracleHomes()) homes.push_back(home);
  std::vector<std::string> candidates;
  for (const std::string& home : homes) {
    const fs::path folder = platform::PathFromText(home) / platform::OracleHomeLibraryFolder();
    for (const std::string& name : OciLibraryNames())
      candidates.push_back(platform::PathText(folder / name));
  }
  for (const std::string& name : OciLibraryNames()) candidates.push_back(name);
  return candidates;
}

std::string OciLibraryLocation::Folder() const {
  return fs::path(path).parent_path().string();
}

std::optional<OciLibraryLocation> LocateOciLibrary(const std::vector<std::string>& candidates) {
  for (const std::string& candidate : candidates) {
    if (std::optional<OciLibraryLocation> location = Search(candidate)) return location;
  }
  return std::nullopt;
}

std::optional<OciLibraryLocation> LocateOciLibrary() {
  return LocateOciLibrary(OciLibraryCandidates());
}

}  // namespace tvx::db::oci
