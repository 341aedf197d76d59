// The schema model of the fake client (FakeSchema.cpp) as the tests set it: tables with their
// columns, the privileges of each account, triggers and the character sets. A statement parsed
// or a dictionary query asked is answered from it; any other query still fails.
#pragma once

#include <stdexcept>
#include <string>

#include "platform/DynamicLibrary.h"

namespace zarno::db::testing {

class FakeSchemaScript {
 public:
  explicit FakeSchemaScript(const platform::DynamicLibrary& library) {
    Resolve(library, "fake_oci_schema_server", server_);
    Resolve(library, "fake_oci_schema_column", column_);
    Resolve(library, "fake_oci_schema_grant", grant_);
    Resolve(library, "fake_oci_schema_trigger", trigger_);
  }
  void Server(const std::string& charset, const std::string& ncharset = "AL16UTF16",
              const std::string& version = "19.0.0.0.0") {
    server_(charset.c_str(), ncharset.c_str(), version.c_str());
  }
  // `type` "VARCHAR2" (with `length` in characters or, `bytes`, in bytes), "NUMBER", "DATE".
  void Column(const std::string& table, const std::string& column, const std::string& type,
              int length = 0, bool bytes = false) {
    column_(table.c_str(), column.c_str(), type.c_str(), length, bytes ? 0 : 1);
  }
  void Grant(const std::string& account, const std::string& table, const std::string& privileges) {
    grant_(account.c_str(), table.c_str(), privileges.c_str());
  }
  void Trigger(const std::string& table, const std::string& name, const std::string& type,
               const std::string& event, const std::string& status = "ENABLED") {
    trigger_(table.c_str(), name.c_str(), type.c_str(), event.c_str(), status.c_str());
  }

 private:
  template <typename Fn>
  static void Resolve(const platform::DynamicLibrary& library, const char* name, Fn& slot) {
    void* symbol = library.FindSymbol(name);
    if (symbol == nullptr) throw std::runtime_error(name);
    slot = reinterpret_cast<Fn>(symbol);
  }

  void (*server_)(const char*, const char*, const char*) = nullptr;
  void (*column_)(const char*, const char*, const char*, int, int) = nullptr;
  void (*grant_)(const char*, const char*, const char*) = nullptr;
  void (*trigger_)(const char*, const char*, const char*, const char*, const char*) = nullptr;
};

}  // namespace zarno::db::testing
