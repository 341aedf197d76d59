// What the embedded tenant database keeps when the process dies: every commit that returned.
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/ChildProcess.h"
#include "platform/Environment.h"
#include "tests/db/EmbeddedTestDatabase.h"

namespace zarno::db::testing {
namespace {

using EmbeddedDurabilityTest = EmbeddedDatabaseTest;

TEST_F(EmbeddedDurabilityTest, tenant_files_are_logged_ahead_and_synced_at_checkpoints) {
  auto session = Connect();
  EXPECT_EQ(Scalar(*session, "PRAGMA tvxcs.journal_mode"), "wal");
  EXPECT_EQ(Scalar(*session, "PRAGMA tvxcs.synchronous"), "1") << "NORMAL";
}

// The writer is a program of its own (embedded_writer.cpp), ended from outside once it has
// committed one row and left another pending: no log off, no destructor, nothing the process
// itself flushes (on Linux the default action of SIGTERM, on Windows TerminateProcess).
TEST_F(EmbeddedDurabilityTest, a_commit_survives_a_crash_of_the_process_and_pending_work_does_not) {
  const std::filesystem::path ready = dir_ / "writer.ready";
  platform::ChildProcess writer(
      {{ZARNO_EMBEDDED_WRITER, file_, ready.string()}, platform::CurrentEnvironment(), {}});
  for (int step = 0; step < 3000 && !std::filesystem::exists(ready) && writer.Running(); ++step)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(std::filesystem::exists(ready)) << "the writer did not reach the crash";
  ASSERT_EQ(writer.Stop(), 128 + 15);  // ended by SIGTERM, or at once on Windows

  auto session = Connect();
  EXPECT_EQ(Scalar(*session, "select group_concat(bezeichnung) from tvxcs.mandanten"), "Committed");
}

}  // namespace
}  // namespace zarno::db::testing
