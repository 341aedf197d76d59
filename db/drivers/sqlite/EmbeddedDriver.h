// The embedded default database: a driver over an SQLite tenant file, attached as schema tvxcs
// so the tenant statements run unchanged, with accounts checked at LogOn and errors carrying
// the Oracle numbers an operator would see from Oracle.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "db/Driver.h"

namespace zarno::db::sqlite {

class EmbeddedDriver : public Driver {
 public:
  struct Options {
    // How long ordinary statements wait for a file another session is writing.
    std::chrono::milliseconds busyTimeout{5000};
  };

  EmbeddedDriver() : EmbeddedDriver(Options{}) {}
  explicit EmbeddedDriver(Options options) : options_(options) {}

  // `database` is the tenant file (it is never created here: missing gives ORA-12154). The user
  // is matched without regard to case; a wrong user or password gives ORA-01017.
  std::unique_ptr<DriverConnection> LogOn(const std::string& username, const std::string& password,
                                          const std::string& database) override;

  // Statements prepared on all connections of this driver so far (row-lock queries included).
  std::size_t PrepareCount() const { return prepareCount_; }

  // Fault seam for tests. SQLite locks the whole file, so while a session holds uncommitted
  // work no second connection can change, delete or lock a row under it; these stand in for
  // that other session at the write-back's row lock.
  // Runs on the locking connection just before the row is locked and read again.
  void SetBeforeRowLock(std::function<void(DriverConnection&)> hook) {
    beforeRowLock_ = std::move(hook);
  }
  // Makes every row lock fail as if another session held the row.
  void SimulateLockedRows(bool locked) { simulateLockedRows_ = locked; }

 private:
  friend class EmbeddedConnection;
  Options options_;
  std::size_t prepareCount_ = 0;
  std::function<void(DriverConnection&)> beforeRowLock_;
  bool simulateLockedRows_ = false;
};

}  // namespace zarno::db::sqlite
