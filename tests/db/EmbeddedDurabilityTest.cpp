// What the embedded tenant database keeps when the process dies: every commit that returned.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "tests/db/EmbeddedTestDatabase.h"

namespace tvx::db::testing {
namespace {

using EmbeddedDurabilityTest = EmbeddedDatabaseTest;

TEST_F(EmbeddedDurabilityTest, tenant_files_are_logged_ahead_and_synced_at_checkpoints) {
  auto session = Connect();
  EXPECT_EQ(Scalar(*session, "PRAGMA tvxcs.journal_mode"), "wal");
  EXPECT_EQ(Scalar(*session, "PRAGMA tvxcs.synchronous"), "1") << "NORMAL";
}

TEST_F(EmbeddedDurabilityTest, a_commit_survives_a_crash_of_the_process_and_pending_work_does_not) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    ::close(ready[0]);
    auto session = Connect();
    Run(*session, "insert into tvxcs.mandanten (mandant, bezeichnung) values (1, 'Committed')");
    session->Connection().Commit();
    Run(*session, "insert into tvxcs.mandanten (mandant, bezeichnung) values (2, 'Pending')");
    const char done = 'x';
    if (::write(ready[1], &done, 1) != 1) ::_exit(3);
    ::raise(SIGKILL);  // no log off, no destructor, nothing flushed by the process
    ::_exit(4);
  }
  ::close(ready[1]);
  char done = 0;
  const bool signalled = ::read(ready[0], &done, 1) == 1;
  ::close(ready[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(signalled) << "the child did not reach the crash";
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

  auto session = Connect();
  EXPECT_EQ(Scalar(*session, "select group_concat(bezeichnung) from tvxcs.mandanten"), "Committed");
}

}  // namespace
}  // namespace tvx::db::testing
