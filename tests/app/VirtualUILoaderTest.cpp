#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "FakeRegistry.h"
#include "app/VirtualUILoader.h"
#include "platform/LibrarySearch.h"
#include "platform/OSError.h"
#include "platform/Process.h"

namespace zarno::app {
namespace {

using platform::IsLibraryLoaded;
using test::FakeRegistry;
using ::testing::HasSubstr;

const std::string kFolders = VIRTUALUI_TEST_FOLDERS;  // + "both/", "first_only/", "none/"
const char* const kKey1 = kVirtualUIKeys[0];
const char* const kKey2 = kVirtualUIKeys[1];

TEST(VirtualUILoader, where_the_library_is_looked_for) {
  const struct {
    const char* description;
    std::optional<std::optional<std::string>> key1, key2;  // outer nullopt: no key
    std::string expected;
  } cases[] = {
      {"neither key: the program's folder", std::nullopt, std::nullopt,
       "/opt/tool/Thinfinity.VirtualUI.dll"},
      {"first key wins", std::optional<std::string>("/a/"), std::optional<std::string>("/b/"),
       "/a/Thinfinity.VirtualUI.dll"},
      {"second key", std::nullopt, std::optional<std::string>("/b"), "/b/Thinfinity.VirtualUI.dll"},
      {"key without value: bare name", std::optional<std::string>(std::nullopt),
       std::optional<std::string>("/b/"), "Thinfinity.VirtualUI.dll"},
      {"empty value: bare name", std::optional<std::string>(""), std::nullopt,
       "Thinfinity.VirtualUI.dll"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    FakeRegistry registry;
    if (c.key1) registry.AddKey(kKey1, *c.key1);
    if (c.key2) registry.AddKey(kKey2, *c.key2);
    EXPECT_EQ(VirtualUILoader(registry, "/opt/tool/").LibraryPath(), c.expected);
  }
}

TEST(VirtualUILoader, on_linux_the_programs_folder_is_used) {
  const auto registry = platform::SystemRegistry();
  EXPECT_EQ(VirtualUILoader(*registry, platform::ModuleFolder()).LibraryPath(),
            platform::ModuleFolder() + "Thinfinity.VirtualUI.dll");
}

TEST(VirtualUILoader, no_library_is_skipped_silently) {
  FakeRegistry registry;
  VirtualUILoader loader(registry, kFolders + "missing/");
  EXPECT_NO_THROW(loader.Load());
  EXPECT_FALSE(loader.IsLoaded());
}

TEST(VirtualUILoader, library_with_both_entry_points_stays_loaded) {
  FakeRegistry registry;
  registry.AddKey(kKey2, kFolders + "both/");
  VirtualUILoader loader(registry, "/nowhere/");
  loader.Load();
  EXPECT_TRUE(loader.IsLoaded());
  loader.Load();  // a second call does nothing
  loader.Release();
  EXPECT_TRUE(loader.IsLoaded());  // stays loaded until the process ends
  EXPECT_TRUE(IsLibraryLoaded(kFolders + "both/Thinfinity.VirtualUI.dll"));
}

TEST(VirtualUILoader, missing_entry_point_unloads_and_raises_the_system_error) {
  for (const char* kind : {"none", "first_only"}) {
    SCOPED_TRACE(kind);
    const std::string folder = kFolders + kind + "/";
    FakeRegistry registry;
    VirtualUILoader loader(registry, folder);
    try {
      loader.Load();
      ADD_FAILURE() << "no error";
    } catch (const platform::EOSError& e) {
      EXPECT_EQ(e.ErrorCode, platform::kErrorProcedureNotFound);
      EXPECT_THAT(e.what(), HasSubstr("System Error.  Code: 127."));
      EXPECT_THAT(e.what(),
                  HasSubstr(std::string(kind) == "none" ? "DllGetInstance" : "DllCreateJSObject"));
    }
    EXPECT_FALSE(loader.IsLoaded());
    EXPECT_FALSE(IsLibraryLoaded(folder + "Thinfinity.VirtualUI.dll"));
  }
}

}  // namespace
}  // namespace zarno::app
