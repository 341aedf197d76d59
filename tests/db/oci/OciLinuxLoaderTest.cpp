// The Linux loader's own ways, which Windows does not have: this program starts with
// LD_LIBRARY_PATH naming a folder that holds the fake client only as libclntsh.so.19.1, as an
// Instant Client ZIP up to 12.2 has it (the loader reads LD_LIBRARY_PATH only at the start), and
// the loader cache /etc/ld.so.cache. Part of oci_loader_search_test on Linux only.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "db/drivers/oci/OciDriver.h"
#include "tests/support/TestSupport.h"

namespace zarno::db::oci {
namespace {

namespace fs = std::filesystem;

const std::string kVersionedClient = ZARNO_VERSIONED_CLIENT;

TEST(OciLoaderSearch, the_process_client_loads_a_versioned_name_found_by_the_loader) {
  test::ScopedEnvironment noHome("ORACLE_HOME", std::nullopt);
  if (const auto installed = LocateOciLibrary({"libclntsh.so"})) {
    GTEST_SKIP() << "an Oracle client is installed: " << installed->path;
  }
  const std::optional<OciLibraryLocation> located = LocateOciLibrary();
  ASSERT_TRUE(located);
  EXPECT_EQ(located->candidate, "libclntsh.so.19.1");
  EXPECT_EQ(located->path, kVersionedClient);
  EXPECT_EQ(located->foundBy, "LD_LIBRARY_PATH");
  EXPECT_EQ(located->Folder(), fs::path(kVersionedClient).parent_path().string());

  OciDriver driver;
  auto connection = driver.LogOn("scott", "tiger", "XE");
  connection->LogOff();
}

TEST(OciLoaderSearch, the_loader_cache_names_the_system_libraries) {
  if (!fs::exists("/etc/ld.so.cache")) GTEST_SKIP() << "this system has no loader cache";
  test::ScopedEnvironment path("LD_LIBRARY_PATH", std::nullopt);
  const std::optional<OciLibraryLocation> located = LocateOciLibrary({"libc.so.6"});
  ASSERT_TRUE(located);
  EXPECT_EQ(located->foundBy, "ld.so.cache");
  EXPECT_EQ(fs::path(located->path).filename(), "libc.so.6");
}

}  // namespace
}  // namespace zarno::db::oci
