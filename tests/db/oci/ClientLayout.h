// How an Oracle client is laid out on the system the tests are built for (the build hands in
// the names): the library's file name, the folder of an Oracle home that holds it, the variable
// the loader searches, the bitness of this build, and a copy of a library made to look like the
// other bitness.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace zarno::db::testing {

inline const std::string kClientFileName = ZARNO_CLIENT_FILE_NAME;  // libclntsh.so, oci.dll
// The name an Instant Client folder may hold the library under alone (a versioned name on Linux).
inline const std::string kInstantClientFileName = ZARNO_INSTANT_CLIENT_FILE_NAME;
// Every name the driver tries, as doctor lists them.
inline const std::string kClientNamesText = ZARNO_CLIENT_NAMES_TEXT;
inline const std::string kHomeLibraryFolder = ZARNO_HOME_LIBRARY_FOLDER;  // lib, bin
inline const std::string kSearchVariable = ZARNO_SEARCH_VARIABLE;         // LD_LIBRARY_PATH, PATH
inline const std::string kSearchSeparator(1,
                                          static_cast<char>(ZARNO_SEARCH_SEPARATOR));  // ":", ";"
inline constexpr int kProgramBits = ZARNO_PROGRAM_BITS;  // this build's: 32 or 64
inline constexpr int kOtherBits = 96 - kProgramBits;
// The Oracle home the build lays out with the fake client library, and that library.
inline const std::string kFakeHome = ZARNO_FAKE_ORACLE_HOME;
inline const std::string kFakeClient = kFakeHome + "/" + kHomeLibraryFolder + "/" + kClientFileName;
// A library's file name on this system ("lib<stem>.so", "<stem>.dll").
inline std::string LibraryFileName(const std::string& stem) {
  return ZARNO_LIBRARY_PREFIX + stem + ZARNO_LIBRARY_SUFFIX;
}

// Rewrites the header of a library file so that it says the other bitness: the ELF class, or the
// PE machine (x86 and x86-64) with the optional header's magic. Only the header changes, which
// is all a search reads; the loader refuses the file.
inline void MakeOtherBitness(const std::filesystem::path& file) {
  std::fstream io(file, std::ios::in | std::ios::out | std::ios::binary);
  const auto readAt = [&](std::streamoff offset, int bytes) {
    io.seekg(offset);
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= static_cast<std::uint32_t>(io.get()) << (8 * i);
    return value;
  };
  const auto writeAt = [&](std::streamoff offset, std::uint32_t value, int bytes) {
    io.seekp(offset);
    for (int i = 0; i < bytes; ++i) io.put(static_cast<char>((value >> (8 * i)) & 0xff));
  };
  if (readAt(0, 2) == 0x5a4d) {  // "MZ"
    const std::streamoff pe = readAt(0x3c, 4);
    const bool was32 = readAt(pe + 24, 2) == 0x10b;
    writeAt(pe + 4, was32 ? 0x8664 : 0x014c, 2);
    writeAt(pe + 24, was32 ? 0x20b : 0x10b, 2);
  } else {
    writeAt(4, readAt(4, 1) == 2 ? 1 : 2, 1);
  }
}

}  // namespace zarno::db::testing
