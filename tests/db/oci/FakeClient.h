// The script of the fake client library (FakeClntsh.cpp) as the driver tests use it, and the
// checks they share.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "db/DatabaseError.h"
#include "db/Driver.h"
#include "platform/DynamicLibrary.h"
#include "tests/db/oci/ClientLayout.h"

namespace zarno::db::testing {

// The script functions a fake exports, reached in the fake loaded from `path`.
class FakeClient {
 public:
  explicit FakeClient(const std::string& path = kFakeClient)
      : library_(platform::DynamicLibrary::Open(path)) {
    Resolve("fake_oci_reset", reset_);
    Resolve("fake_oci_add_query", addQuery_);
    Resolve("fake_oci_add_row", addRow_);
    Resolve("fake_oci_fail", fail_);
    Resolve("fake_oci_set_rows_affected", setRowsAffected_);
    Resolve("fake_oci_journal", journal_);
    Resolve("fake_oci_committed", committed_);
    Resolve("fake_oci_live_handles", liveHandles_);
    Resolve("fake_oci_blocked", blocked_);
    Resolve("fake_oci_keep_table", keepTable_);
    Resolve("fake_oci_set_round_trip_delay", setRoundTripDelay_);
    Resolve("fake_oci_round_trips", roundTrips_);
  }
  void Reset() { reset_(); }
  void AddQuery(const std::string& fragment, const std::string& columns) {
    addQuery_(fragment.c_str(), columns.c_str());
  }
  void AddRow(const std::vector<std::optional<std::string>>& values) {
    std::vector<const char*> pointers;
    for (const auto& value : values) pointers.push_back(value ? value->c_str() : nullptr);
    addRow_(static_cast<int>(pointers.size()), pointers.data());
  }
  void Fail(const std::string& where, int code, const std::string& message) {
    fail_(where.c_str(), code, message.c_str());
  }
  void SetRowsAffected(const std::string& fragment, int rows) {
    setRowsAffected_(fragment.c_str(), rows);
  }
  std::vector<std::string> Journal() const { return Lines(journal_()); }
  // The journal lines that begin with one of `prefixes`.
  std::vector<std::string> Journal(const std::vector<std::string>& prefixes) const {
    std::vector<std::string> lines;
    for (const std::string& line : Journal()) {
      for (const std::string& prefix : prefixes) {
        if (line.rfind(prefix, 0) == 0) {
          lines.push_back(line);
          break;
        }
      }
    }
    return lines;
  }
  // The writes made permanent, by commit or by the end of their session.
  std::vector<std::string> Committed() const { return Lines(committed_()); }
  int LiveHandles() const { return liveHandles_(); }
  // How many executes wait in a "block:<fragment>" (see fake_oci_fail) for OCIBreak.
  int Blocked() const { return blocked_(); }
  // A table kept in memory, which statements on it write and read (see fake_oci_keep_table).
  void KeepTable(const std::string& name, const std::string& columns) {
    keepTable_(name.c_str(), columns.c_str());
  }
  void SetRoundTripDelay(int microseconds) { setRoundTripDelay_(microseconds); }
  // The round trips of one kind ("execute", "fetch", ...), or of all kinds for "".
  int RoundTrips(const std::string& kind = {}) const { return roundTrips_(kind.c_str()); }
  const platform::DynamicLibrary& Library() const { return library_; }

 private:
  static std::vector<std::string> Lines(const char* text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  template <typename Fn>
  void Resolve(const char* name, Fn& slot) {
    void* symbol = library_.FindSymbol(name);
    if (symbol == nullptr) throw std::runtime_error(name);
    slot = reinterpret_cast<Fn>(symbol);
  }

  platform::DynamicLibrary library_;
  void (*reset_)() = nullptr;
  void (*addQuery_)(const char*, const char*) = nullptr;
  void (*addRow_)(int, const char* const*) = nullptr;
  void (*fail_)(const char*, int, const char*) = nullptr;
  void (*setRowsAffected_)(const char*, int) = nullptr;
  const char* (*journal_)() = nullptr;
  const char* (*committed_)() = nullptr;
  int (*liveHandles_)() = nullptr;
  int (*blocked_)() = nullptr;
  void (*keepTable_)(const char*, const char*) = nullptr;
  void (*setRoundTripDelay_)(int) = nullptr;
  int (*roundTrips_)(const char*) = nullptr;
};

// Runs `action`, which must fail with an Oracle error of `code` (and `message`, when given).
template <typename Action>
void ExpectOracleError(Action&& action, int code, const std::string& message = {}) {
  try {
    action();
    ADD_FAILURE() << "no error";
  } catch (const EOracleError& error) {
    EXPECT_EQ(error.ErrorCode(), code);
    if (!message.empty()) {
      EXPECT_EQ(error.what(), message);
    }
  }
}

// Runs `action`, which must fail with a general database error (not an Oracle error), and gives
// its message.
template <typename Action>
std::string GeneralErrorOf(Action&& action) {
  try {
    action();
    ADD_FAILURE() << "no error";
  } catch (const EOracleError& error) {
    ADD_FAILURE() << "EOracleError: " << error.what();
  } catch (const EDatabaseError& error) {
    return error.what();
  }
  return {};
}

inline BindVariable Variable(std::string name, VariableType type, Value value) {
  return BindVariable{std::move(name), type, std::move(value)};
}

}  // namespace zarno::db::testing
