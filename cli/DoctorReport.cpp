/*
 * Keeps each line that is added, and derives the exit status from the worst of them. Text lines
 * are printed by Add at once, while JSON is written by Finish from lines_, so Finish belongs after
 * the last Add and is called once.
 */
#include "cli/DoctorReport.h"

#include <algorithm>
#include <ostream>

#include "cli/BufferedOutput.h"
#include "cli/Cli.h"
#include "cli/JsonWriter.h"

namespace zarno::cli {

std::string_view CheckStatusName(CheckStatus status) {
  switch (status) {
    case CheckStatus::Warning:
      return "warning";
    case CheckStatus::Failure:
      return "failure";
    case CheckStatus::Ok:
      break;
  }
  return "ok";
}

std::string CheckLineText(const CheckLine& line) {
  std::string text(CheckStatusName(line.status));
  // Pads to the seven letters of "warning" and "failure" plus two blanks, so the check names line
  // up.
  text.resize(9, ' ');
  text += Shown(line.check) + ": " + Shown(line.finding);
  if (!line.fix.empty()) text += "; fix: " + Shown(line.fix);
  return text;
}

DoctorReport::DoctorReport(std::ostream& out, bool json) : out_(out), json_(json) {}

void DoctorReport::Add(CheckLine line) {
  // std::endl flushes, so a finding is visible while a slow check after it still runs.
  if (!json_) out_ << CheckLineText(line) << std::endl;
  lines_.push_back(std::move(line));
}

CheckStatus DoctorReport::Worst() const {
  CheckStatus worst = CheckStatus::Ok;
  // Relies on the enumerators standing in rising order of severity. An empty report counts as Ok.
  for (const CheckLine& line : lines_) worst = std::max(worst, line.status);
  return worst;
}

int DoctorReport::Finish() {
  const CheckStatus worst = Worst();
  if (json_) {
    BufferedOutput buffered(out_);
    JsonWriter json(buffered.Buffer());
    json.BeginObject().Key("result").String(CheckStatusName(worst)).Key("checks").BeginArray();
    for (const CheckLine& line : lines_) {
      json.BeginObject()
          .Key("status")
          .String(CheckStatusName(line.status))
          .Key("check")
          .String(line.check)
          .Key("finding")
          .String(line.finding);
      json.Key("fix");
      // The key is present in each entry, with null where there is no fix.
      if (line.fix.empty())
        json.Null();
      else
        json.String(line.fix);
      json.EndObject();
    }
    json.EndArray().EndObject();
    buffered.Buffer().sputc('\n');
  }
  switch (worst) {
    case CheckStatus::Warning:
      return kExitDoctorWarnings;
    case CheckStatus::Failure:
      return kExitDoctorFailures;
    case CheckStatus::Ok:
      break;
  }
  return kExitOk;
}

}  // namespace zarno::cli
