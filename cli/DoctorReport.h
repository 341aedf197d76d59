// The report of the doctor's checks, the same for every check mode: one line per check with its
// status, what was checked, the finding and the fix where there is one, printed as the checks
// run; with --json one line of JSON at the end. The exit status says the worst status met.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace zarno::cli {

// Exit statuses of the check modes (doctor --service, doctor --database).
inline constexpr int kExitDoctorWarnings = 6;  // no failure, at least one warning
inline constexpr int kExitDoctorFailures = 7;  // at least one failure

enum class CheckStatus { Ok, Warning, Failure };

// "ok", "warning", "failure": the words of the text lines and of the JSON.
std::string_view CheckStatusName(CheckStatus status);

struct CheckLine {
  CheckStatus status = CheckStatus::Ok;
  std::string check;    // what was checked: "TLS handshake", "certificate 1", ...
  std::string finding;  // what was found
  std::string fix;      // what to do about it; empty where there is nothing to do
};

class DoctorReport {
 public:
  // json false: each line goes to `out` when it is added; true: all of them go at Finish.
  DoctorReport(std::ostream& out, bool json);

  void Add(CheckLine line);
  void Ok(std::string check, std::string finding) {
    Add({CheckStatus::Ok, std::move(check), std::move(finding), {}});
  }
  void Warning(std::string check, std::string finding, std::string fix = {}) {
    Add({CheckStatus::Warning, std::move(check), std::move(finding), std::move(fix)});
  }
  void Failure(std::string check, std::string finding, std::string fix = {}) {
    Add({CheckStatus::Failure, std::move(check), std::move(finding), std::move(fix)});
  }

  const std::vector<CheckLine>& Lines() const { return lines_; }
  CheckStatus Worst() const;
  // Writes the JSON (with --json) and returns kExitOk, kExitDoctorWarnings or
  // kExitDoctorFailures.
  int Finish();

 private:
  std::ostream& out_;
  bool json_;
  std::vector<CheckLine> lines_;
};

// A text line of the report: "warning  certificate 1: ... expires in 12 days; fix: renew it".
// Texts from outside are shown as every command shows them (Shown).
std::string CheckLineText(const CheckLine& line);

}  // namespace zarno::cli
