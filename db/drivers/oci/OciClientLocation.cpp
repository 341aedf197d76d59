// The loader's search for a shared library, followed without loading anything, in the steps
// platform::LibrarySearchSteps() gives: folders, and on Linux the loader cache /etc/ld.so.cache.
#include "db/drivers/oci/OciClientLocation.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>

#include "db/drivers/oci/OracleClientFiles.h"
#include "platform/Environment.h"
#include "platform/LibrarySearch.h"
#include "platform/PathText.h"
#include "platform/Process.h"
#include "platform/Registry.h"

namespace zarno::db::oci {

namespace {

namespace fs = std::filesystem;

// Bound for reading the loader cache, which is a few hundred KiB on a full system.
constexpr std::size_t kMaxCacheBytes = 64 * 1024 * 1024;

// What a library's or a program's header says about the code it holds: an ELF file (Linux) or
// a PE file (Windows), its machine and whether it is 32- or 64-bit code. Read from the header's
// own fields (the ELF class, the PE optional header's magic), so no machine needs a table entry.
struct BinaryIdentity {
  enum class Format { Elf, Pe };
  Format format = Format::Elf;
  std::uint16_t machine = 0;
  int bits = 0;
  bool operator==(const BinaryIdentity&) const = default;
};

std::uint16_t LittleEndian16(const unsigned char* bytes) {
  return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

std::uint32_t LittleEndian32(const unsigned char* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
         (static_cast<std::uint32_t>(bytes[2]) << 16) |
         (static_cast<std::uint32_t>(bytes[3]) << 24);
}

std::optional<BinaryIdentity> ElfIdentity(const unsigned char (&header)[64]) {
  const int bits = header[4] == 1 ? 32 : header[4] == 2 ? 64 : 0;
  if (bits == 0) return std::nullopt;
  const bool bigEndian = header[5] == 2;
  const auto machine = static_cast<std::uint16_t>(bigEndian ? (header[18] << 8) | header[19]
                                                            : (header[19] << 8) | header[18]);
  return BinaryIdentity{BinaryIdentity::Format::Elf, machine, bits};
}

// A PE file: the DOS header's "MZ", at the offset it gives the "PE\0\0" signature, then the
// COFF header (machine first) and the optional header, whose magic tells PE32 from PE32+.
std::optional<BinaryIdentity> PeIdentity(std::ifstream& in, const unsigned char (&header)[64]) {
  constexpr std::uint32_t kMaxHeaderOffset = 16 * 1024 * 1024;
  const std::uint32_t offset = LittleEndian32(header + 0x3c);
  if (offset > kMaxHeaderOffset) return std::nullopt;
  unsigned char pe[26] = {};
  in.clear();
  if (!in.seekg(offset) || !in.read(reinterpret_cast<char*>(pe), sizeof pe)) return std::nullopt;
  if (std::memcmp(pe, "PE\0\0", 4) != 0) return std::nullopt;
  const std::uint16_t magic = LittleEndian16(pe + 24);
  const int bits = magic == 0x10b ? 32 : magic == 0x20b ? 64 : 0;
  if (bits == 0) return std::nullopt;
  return BinaryIdentity{BinaryIdentity::Format::Pe, LittleEndian16(pe + 4), bits};
}

std::optional<BinaryIdentity> ReadBinaryIdentity(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  unsigned char header[64] = {};
  in.read(reinterpret_cast<char*>(header), sizeof header);
  if (in.gcount() >= 20 && std::memcmp(header,
                                       "\x7f"
                                       "ELF",
                                       4) == 0)
    return ElfIdentity(header);
  if (in.gcount() == sizeof header && std::memcmp(header, "MZ", 2) == 0)
    return PeIdentity(in, header);
  return std::nullopt;
}

// This program's own kind, which a library must have to load into it.
const std::optional<BinaryIdentity>& OwnIdentity() {
  static const std::optional<BinaryIdentity> own =
      ReadBinaryIdentity(platform::PathFromText(platform::ModuleFileName()));
  return own;
}

// The identity of a regular file that holds code; nothing for anything else.
std::optional<BinaryIdentity> LibraryIdentity(const fs::path& path) {
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return std::nullopt;
  return ReadBinaryIdentity(path);
}

std::uint32_t ReadU32(std::string_view data, std::size_t offset) {
  std::uint32_t value = 0;
  std::memcpy(&value, data.data() + offset, sizeof value);
  return value;
}

// The files the loader cache lists for `name`, in the cache's order. The cache is written by
// ldconfig in the machine's byte order: the format of glibc 2.32 and later, or the older one
// with that format appended.
std::vector<std::string> CachedLibraries(const std::string& cacheFile, const std::string& name) {
  std::ifstream in(platform::PathFromText(cacheFile), std::ios::binary);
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

// Follows the search for one candidate into `search`: true once a loadable library is found,
// with the files of the other bitness passed over on the way noted.
bool Search(const std::string& candidate, OciLibrarySearch& search) {
  // The loader loads a library of this program's kind, and passes over anything else and
  // searches on, so a library of the wrong kind is not "found".
  const auto consider = [&](const fs::path& path, const std::string& how) {
    const std::optional<BinaryIdentity> identity = LibraryIdentity(path);
    if (!identity) return false;
    const std::optional<BinaryIdentity>& own = OwnIdentity();
    if (!own || *identity == *own) {
      search.location = OciLibraryLocation{candidate, platform::PathText(path), how};
      return true;
    }
    if (identity->format == own->format && identity->bits != own->bits)
      search.otherBitness.push_back({platform::PathText(path), identity->bits, own->bits});
    return false;
  };
  const fs::path named = platform::PathFromText(candidate);
  if (named.has_parent_path()) return consider(named, "path");
  for (const platform::LibrarySearchStep& step : platform::LibrarySearchSteps()) {
    for (const std::string& folder : step.folders) {
      if (consider(platform::PathFromText(folder) / named, step.name)) return true;
    }
    if (!step.loaderCache.empty()) {
      for (const std::string& file : CachedLibraries(step.loaderCache, candidate)) {
        if (consider(platform::PathFromText(file), step.name)) return true;
      }
    }
  }
  return false;
}

}  // namespace

std::vector<OracleHome> RegisteredOracleHomes(const platform::Registry& registry) {
  constexpr const char* kOracleKey = "SOFTWARE\\ORACLE";
  std::vector<std::string> keys;
  for (const std::string& subkey :
       registry.SubkeyNames(platform::RegistryRoot::LocalMachine, kOracleKey)) {
    if (subkey.starts_with("KEY_")) keys.push_back(std::string(kOracleKey) + "\\" + subkey);
  }
  keys.push_back(kOracleKey);
  std::vector<OracleHome> homes;
  for (const std::string& key : keys) {
    const auto home = registry.ReadString(platform::RegistryRoot::LocalMachine, key, "ORACLE_HOME");
    if (home && !home->empty()) homes.push_back({*home, key});
  }
  return homes;
}

std::vector<OracleHome> OracleHomes(const platform::Registry& registry) {
  std::vector<OracleHome> homes;
  if (const std::optional<std::string> home = platform::EnvironmentValue("ORACLE_HOME");
      home && !home->empty())
    homes.push_back({*home, ""});
  for (OracleHome& home : RegisteredOracleHomes(registry)) homes.push_back(std::move(home));
  return homes;
}

namespace {

// The candidate of one name in a home's library folder.
std::string HomeCandidate(const OracleHome& home, const std::string& name) {
  return platform::PathText(platform::PathFromText(home.folder) / OracleHomeLibraryFolder() / name);
}

}  // namespace

std::vector<std::string> OciLibraryCandidates(const platform::Registry& registry) {
  std::vector<std::string> candidates;
  for (const OracleHome& home : OracleHomes(registry)) {
    for (const std::string& name : OciLibraryNames())
      candidates.push_back(HomeCandidate(home, name));
  }
  for (const std::string& name : OciLibraryNames()) candidates.push_back(name);
  return candidates;
}

std::vector<std::string> OciLibraryCandidates() {
  return OciLibraryCandidates(*platform::SystemRegistry());
}

std::string OciLibraryLocation::Folder() const {
  return platform::PathText(platform::PathFromText(path).parent_path());
}

OciLibrarySearch SearchOciLibrary(const std::vector<std::string>& candidates) {
  OciLibrarySearch search;
  for (const std::string& candidate : candidates) {
    if (Search(candidate, search)) break;
  }
  return search;
}

OciLibrarySearch SearchOciLibrary() {
  return SearchOciLibrary(OciLibraryCandidates());
}

std::optional<OciLibraryLocation> LocateOciLibrary(const std::vector<std::string>& candidates) {
  return SearchOciLibrary(candidates).location;
}

std::optional<OciLibraryLocation> LocateOciLibrary() {
  return LocateOciLibrary(OciLibraryCandidates());
}

std::optional<OracleHome> HomeOfClient(const OciLibraryLocation& client,
                                       const std::vector<OracleHome>& homes) {
  std::optional<OracleHome> found;
  if (client.foundBy != "path") return found;
  for (const OracleHome& home : homes) {
    bool holds = false;
    for (const std::string& name : OciLibraryNames())
      holds = holds || HomeCandidate(home, name) == client.candidate;
    if (!holds) continue;
    if (!found) found = home;
    if (found->registryKey.empty()) found->registryKey = home.registryKey;
  }
  return found;
}

}  // namespace zarno::db::oci
