#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/DynamicLibrary.h"
#include "platform/FileAccess.h"
#include "platform/OSError.h"
#include "platform/Process.h"
#include "platform/Registry.h"
#include "platform/SpecialFolders.h"
#include "tests/support/TestSupport.h"

namespace zarno::platform {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnvironment;
using test::TemporaryFolder;
using ::testing::HasSubstr;

// The environment of one lookup: the variables it reads, within a temporary home.
struct FolderCase {
  const char* description;
  std::optional<std::string> documentsOverride;
  std::optional<std::string> userDirs;  // text of user-dirs.dirs, nullopt: no such file
  std::string expected;                 // "HOME" stands for the temporary home
};

TEST(SpecialFolders, user_documents_lookup_order) {
  const FolderCase cases[] = {
      {"override wins", "/somewhere/docs", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n",
       "/somewhere/docs"},
      {"trailing slash dropped", "/somewhere/docs/", std::nullopt, "/somewhere/docs"},
      {"xdg entry below home", std::nullopt,
       "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n",
       "HOME/Dokumente"},
      {"xdg absolute entry", std::nullopt, "XDG_DOCUMENTS_DIR=\"/srv/docs\"\n", "/srv/docs"},
      {"xdg entry not understood", std::nullopt, "XDG_DOCUMENTS_DIR=relative\n", "HOME/Documents"},
      {"no user-dirs file", std::nullopt, std::nullopt, "HOME/Documents"},
      {"empty override ignored", "", std::nullopt, "HOME/Documents"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    TemporaryFolder home;
    ScopedEnvironment homeVariable("HOME", home.path().string());
    ScopedEnvironment xdg("XDG_CONFIG_HOME", std::nullopt);
    ScopedEnvironment documents("ZARNO_DOCUMENTS_DIR", c.documentsOverride);
    if (c.userDirs) {
      fs::create_directories(home.path() / ".config");
      std::ofstream(home / ".config/user-dirs.dirs") << *c.userDirs;
    }
    std::string expected = c.expected;
    if (expected.starts_with("HOME")) expected.replace(0, 4, home.path().string());
    EXPECT_EQ(SpecialFolderPath(kFolderPersonal, false), expected);
  }
}

TEST(SpecialFolders, xdg_config_home_is_where_user_dirs_live) {
  TemporaryFolder home;
  ScopedEnvironment homeVariable("HOME", home.path().string());
  ScopedEnvironment documents("ZARNO_DOCUMENTS_DIR", std::nullopt);
  ScopedEnvironment xdg("XDG_CONFIG_HOME", home / "cfg");
  fs::create_directories(home.path() / "cfg");
  std::ofstream(home / "cfg/user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Papiere\"\n";
  EXPECT_EQ(SpecialFolderPath(kFolderPersonal, false), home / "Papiere");
}

TEST(SpecialFolders, machine_wide_documents) {
  {
    ScopedEnvironment common("ZARNO_COMMON_DOCUMENTS_DIR", std::nullopt);
    EXPECT_EQ(SpecialFolderPath(kFolderCommonDocuments, false),
              "/var/lib/zarno-onboarding/documents");
  }
  ScopedEnvironment common("ZARNO_COMMON_DOCUMENTS_DIR", "/srv/shared");
  EXPECT_EQ(SpecialFolderPath(kFolderCommonDocuments, false), "/srv/shared");
}

TEST(SpecialFolders, create_makes_the_folder_or_gives_empty_text) {
  TemporaryFolder root;
  ScopedEnvironment common("ZARNO_COMMON_DOCUMENTS_DIR", root / "a/b/c");
  EXPECT_EQ(SpecialFolderPath(kFolderCommonDocuments, false), root / "a/b/c");
  EXPECT_FALSE(fs::exists(root.path() / "a"));
  EXPECT_EQ(SpecialFolderPath(kFolderCommonDocuments, true), root / "a/b/c");
  EXPECT_TRUE(fs::is_directory(root.path() / "a/b/c"));
  std::ofstream(root / "file") << "x";
  ScopedEnvironment blocked("ZARNO_COMMON_DOCUMENTS_DIR", root / "file/docs");
  EXPECT_EQ(SpecialFolderPath(kFolderCommonDocuments, true), "");
}

TEST(SpecialFolders, unknown_ids_give_empty_text) {
  for (int id : {0, 1, 4, 6, 35, 45, 47, 0x8005, -1}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(SpecialFolderPath(id, true), "");
  }
}

TEST(DynamicLibrary, unloading_never_keeps_the_library_mapped_after_the_object_goes) {
  const struct {
    const char* file;
    DynamicLibrary::Unloading unloading;
    bool staysLoaded;
  } cases[] = {
      {"on-close.so", DynamicLibrary::Unloading::OnClose, false},
      {"never.so", DynamicLibrary::Unloading::Never, true},
  };
  TemporaryFolder folder;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // A copy of its own, since a library once loaded without unloading stays for the process.
    const std::string copy = folder / c.file;
    fs::copy_file(TEST_LIBRARY, copy);
    ASSERT_TRUE(DynamicLibrary::TryOpen(copy, nullptr, c.unloading).has_value());
    void* stillLoaded = dlopen(copy.c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_EQ(stillLoaded != nullptr, c.staysLoaded);
    if (stillLoaded != nullptr) dlclose(stillLoaded);
  }
}

// A library calling a function that no library defines: refused when its calls are bound at
// load, usable up to that call when they are bound at first call.
TEST(DynamicLibrary, binding_at_first_call_defers_the_calls_of_the_library) {
  std::string error;
  EXPECT_FALSE(DynamicLibrary::TryOpen(TEST_LIBRARY_UNBOUND, &error));
  EXPECT_THAT(error, HasSubstr("zarno_test_defined_nowhere"));

  const auto library =
      DynamicLibrary::TryOpen(TEST_LIBRARY_UNBOUND, &error, DynamicLibrary::Unloading::OnClose,
                              DynamicLibrary::Binding::AtFirstCall);
  ASSERT_TRUE(library.has_value()) << error;
  auto* answer = reinterpret_cast<int (*)()>(library->FindSymbol("zarno_test_unbound_answer"));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
}

TEST(Registry, the_system_registry_has_no_keys) {
  const auto registry = SystemRegistry();
  const std::string key = "\\SOFTWARE\\Cybele Software\\Setups\\Thinfinity\\VirtualUI";
  EXPECT_FALSE(registry->KeyExists(RegistryRoot::LocalMachine, key));
  EXPECT_EQ(registry->ReadString(RegistryRoot::LocalMachine, key, "TargetDir_x86"), std::nullopt);
}

// The system's text for a missing file, as POSIX words it.
TEST(FileAccess, read_regular_file_gives_the_systems_text_for_a_missing_file) {
  TemporaryFolder folder;
  EXPECT_EQ(ReadRegularFile(folder / "missing", 100).systemText, "No such file or directory");
}

TEST(FileAccess, read_regular_file_gives_the_path_of_the_opened_file) {
  TemporaryFolder folder;
  const std::string real = fs::canonical(folder.path()).string() + "/real.ini";
  std::ofstream(real) << "x";
  fs::create_symlink(real, folder / "link.ini");
  for (const std::string& given :
       {real, "/etc/.." + real, "/etc/../etc/.." + real, std::string(folder / "link.ini")}) {
    SCOPED_TRACE(given);
    EXPECT_EQ(ReadRegularFile(given, 100).resolvedPath, real);
  }
}

}  // namespace
}  // namespace zarno::platform
