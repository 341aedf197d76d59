// The lines the log page writes around a run, for the tests of the log page, the wizard and the
// end-to-end runs.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

namespace zarno::onboarding::testing {

// The nine header lines for the database page's texts and the clock's text.
inline std::vector<std::string> HeaderLines(const std::string& datenbank,
                                            const std::string& mandant, const std::string& benutzer,
                                            const std::string& date) {
  return {"Datenbank: " + datenbank,
          "Mandant: " + mandant,
          "Benutzer-ID: " + benutzer,
          "Datum: " + date,
          "",
          "",
          "Start Onboarding Prozess",
          "",
          ""};
}

// The closing lines after a run that returned true, and after one that returned false.
inline const std::vector<std::string> kCompletedClosing = {
    "", "", "Onboarding abgeschlossen.",
    "", "", "Bitte starten Sie ZARNO und führen die Datensynchronisation aus."};
inline const std::vector<std::string> kFailedClosing = {
    "", "", "Bitte starten Sie ZARNO und führen die Datensynchronisation aus."};

// The parts one after the other.
inline std::vector<std::string> Concat(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

}  // namespace zarno::onboarding::testing
