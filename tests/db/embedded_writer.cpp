// The writer the durability test ends from outside: logs on as SCOTT to the embedded tenant
// database DATABASE, commits tenant 1, inserts tenant 2 without committing, then makes
// READY_FILE and waits (a minute at most) to be ended.
//   embedded_writer DATABASE READY_FILE
#include <chrono>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include "db/DatabaseError.h"
#include "db/Driver.h"
#include "db/DriverDirectory.h"
#include "db/OracleQuery.h"
#include "db/OracleSession.h"
#include "db/drivers/sqlite/EmbeddedDriver.h"

namespace {

// Nothing but the embedded alias is routed here.
class NoOracleDriver : public zarno::db::Driver {
 public:
  std::unique_ptr<zarno::db::DriverConnection> LogOn(const std::string&, const std::string&,
                                                     const std::string&) override {
    throw zarno::db::EOracleError(12541, "ORA-12541: TNS:no listener");
  }
};

void Run(zarno::db::OracleSession& session, const std::string& sql) {
  zarno::db::OracleQuery query(session, sql);
  query.Execute();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: embedded_writer DATABASE READY_FILE\n";
    return 2;
  }
  try {
    zarno::config::Settings settings;
    settings.Databases = {{"XE", std::string("sqlite:") + argv[1]}};
    zarno::db::sqlite::EmbeddedDriver embedded;
    NoOracleDriver oracle;
    zarno::db::SettingsDriverDirectory directory(settings, embedded, oracle);
    zarno::db::OracleSession session(directory);
    session.LogonUsername = "SCOTT";
    session.LogonPassword = "tiger";
    session.LogonDatabase = "XE";
    session.LogOn();
    Run(session, "insert into tvxcs.mandanten (mandant, bezeichnung) values (1, 'Committed')");
    session.Connection().Commit();
    Run(session, "insert into tvxcs.mandanten (mandant, bezeichnung) values (2, 'Pending')");
    std::ofstream(argv[2]) << "ready\n";
    std::this_thread::sleep_for(std::chrono::minutes(1));
    return 4;  // not ended from outside
  } catch (const std::exception& error) {
    std::cerr << "embedded_writer: " << error.what() << "\n";
    return 3;
  }
}
