// Which driver serves a logon database. The composition (main, the command line, tests) builds
// one and hands it to every session.
#pragma once

#include <string>

#include "config/Settings.h"

namespace zarno::db {

class Driver;

// The driver for an alias, and the database name that driver is given.
struct DriverRoute {
  Driver& driver;
  std::string database;
};

class DriverDirectory {
 public:
  virtual ~DriverDirectory() = default;
  virtual DriverRoute Route(const std::string& alias) = 0;
};

// Aliases the settings map to an embedded database file go to the embedded driver with that
// file; every other alias goes to the Oracle driver unchanged. Both drivers must outlive it.
class SettingsDriverDirectory : public DriverDirectory {
 public:
  SettingsDriverDirectory(config::Settings settings, Driver& embedded, Driver& oracle);
  // Replaces the alias map, e.g. after the settings file was read again.
  void UseSettings(config::Settings settings);
  DriverRoute Route(const std::string& alias) override;

 private:
  config::Settings settings_;
  Driver& embedded_;
  Driver& oracle_;
};

// Every alias goes to one driver unchanged.
class SingleDriverDirectory : public DriverDirectory {
 public:
  explicit SingleDriverDirectory(Driver& driver) : driver_(driver) {}
  DriverRoute Route(const std::string& alias) override { return {driver_, alias}; }

 private:
  Driver& driver_;
};

}  // namespace zarno::db
