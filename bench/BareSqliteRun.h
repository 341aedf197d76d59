// The onboarding run's database work written by hand on the bare SQLite API: the same statement
// texts, binds, reads by ROWID, journal settings and commits as the run through the access
// layer and the embedded driver, and the same log lines, as the baseline the access layer is
// measured against.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "bench/BenchTenant.h"

namespace zarno::onboarding {
class LineSink;
}

struct sqlite3;
struct sqlite3_stmt;

namespace zarno::bench {

class BareSqliteRun {
 public:
  // Connects as the embedded driver does: ":memory:" with the file attached as tvxcs, WAL with
  // synchronous=NORMAL, a busy timeout of 5 s, every statement prepared once.
  explicit BareSqliteRun(const std::string& file);
  ~BareSqliteRun();
  BareSqliteRun(const BareSqliteRun&) = delete;
  BareSqliteRun& operator=(const BareSqliteRun&) = delete;

  // Blocks A to C for each entry and block D for `user`: look up, insert what is missing, read
  // an existing row again by ROWID and compare it as the write-back does; the write transaction
  // begins (BEGIN IMMEDIATE) at the first insert and is committed at the end. The benchmark's
  // answers never change an existing row, so no update is needed (a change throws). Every
  // entry's lines go to `log` as the run writes them, which is flushed before the commit.
  void Run(const std::vector<BenchEntry>& entries, const std::string& user,
           onboarding::LineSink& log);

 private:
  struct Statements;
  sqlite3* db_ = nullptr;
  std::unique_ptr<Statements> statements_;
  bool writing_ = false;
};

// Deletes every row an onboarding run writes, committed, so that the next run is a first run.
void ClearOnboardingRows(const std::string& file);

}  // namespace zarno::bench
