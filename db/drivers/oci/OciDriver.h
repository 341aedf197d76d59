// The Oracle driver: the Oracle Call Interface of the installed client (libclntsh.so, 12.1 or
// later), loaded at run time at the first LogOn.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "db/Driver.h"
#include "db/drivers/oci/OciClientLocation.h"

namespace zarno::db::oci {

class OciClient;

class OciDriver : public Driver {
 public:
  // Uses the process-wide client, loaded once from OciLibraryCandidates() at the first LogOn
  // of any such driver.
  OciDriver();
  // Uses a client of its own, loaded from `libraryCandidates` (tried in order) at its first
  // LogOn. For tests and special set-ups.
  explicit OciDriver(std::vector<std::string> libraryCandidates);
  ~OciDriver() override;

  // Attaches to the net service `database`, begins the session of `username` and sets the
  // session's date and number formats. Throws EOracleError for server errors and
  // EDatabaseError "Initialization error: ..." when the client cannot be loaded.
  // Destroying a connection without LogOff rolls its open transaction back.
  std::unique_ptr<DriverConnection> LogOn(const std::string& username, const std::string& password,
                                          const std::string& database) override;

 private:
  std::shared_ptr<const oci::OciClient> Client();

  std::vector<std::string> candidates_;
  bool ownClient_ = false;  // false: the process-wide client
  std::mutex mutex_;
  std::shared_ptr<const oci::OciClient> client_;
};

}  // namespace zarno::db::oci
