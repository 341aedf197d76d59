// The loader: a small library of the tests opened, its symbols found, the loader's texts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/DynamicLibrary.h"
#include "platform/OSError.h"
#include "tests/support/TestSupport.h"

namespace zarno::platform {
namespace {

using test::TemporaryFolder;
using ::testing::HasSubstr;
using ::testing::Not;

TEST(DynamicLibrary, finds_exported_symbols) {
  const DynamicLibrary library = DynamicLibrary::Open(TEST_LIBRARY);
  auto* answer = reinterpret_cast<int (*)()>(library.FindSymbol("zarno_test_answer"));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  EXPECT_EQ(*static_cast<int*>(library.FindSymbol("zarno_test_variable")), 7);
  EXPECT_EQ(library.Path(), TEST_LIBRARY);
}

TEST(DynamicLibrary, missing_symbol_gives_the_loaders_text) {
  const DynamicLibrary library = DynamicLibrary::Open(TEST_LIBRARY);
  std::string error;
  EXPECT_EQ(library.FindSymbol("DllGetInstance", &error), nullptr);
  EXPECT_THAT(error, HasSubstr("DllGetInstance"));
}

TEST(DynamicLibrary, missing_library_gives_the_loaders_text) {
  std::string error;
  EXPECT_FALSE(DynamicLibrary::TryOpen("/nonexistent/Thinfinity.VirtualUI.dll", &error));
  EXPECT_THAT(error, HasSubstr("/nonexistent/Thinfinity.VirtualUI.dll"));
  try {
    DynamicLibrary::Open("/nonexistent/lib.so");
    ADD_FAILURE() << "opened";
  } catch (const DynamicLibraryError& e) {
    EXPECT_THAT(e.what(), HasSubstr("/nonexistent/lib.so"));
  }
  TemporaryFolder folder;
  std::ofstream(folder / "garbage.so") << "not a library";
  EXPECT_FALSE(DynamicLibrary::TryOpen(folder / "garbage.so", &error));
  EXPECT_FALSE(error.empty());
  // The system's text has its inserts filled (Windows: "Bad EXE format for %1."), never raw.
  EXPECT_THAT(error, Not(HasSubstr("%1"))) << error;
}

TEST(DynamicLibrary, moves_keep_the_library_loaded) {
  std::optional<DynamicLibrary> moved = DynamicLibrary::TryOpen(TEST_LIBRARY);
  ASSERT_TRUE(moved);
  const DynamicLibrary library = std::move(*moved);
  moved.reset();
  auto* answer = reinterpret_cast<int (*)()>(library.FindSymbol("zarno_test_answer"));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
}

TEST(OSError, carries_code_and_system_text) {
  const EOSError error(kErrorProcedureNotFound, "lib.so: undefined symbol: DllGetInstance");
  EXPECT_EQ(error.ErrorCode, 127);
  EXPECT_STREQ(error.what(), "System Error.  Code: 127.\nlib.so: undefined symbol: DllGetInstance");
}

}  // namespace
}  // namespace zarno::platform
