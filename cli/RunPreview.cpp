#include "cli/RunPreview.h"

#include <iostream>
#include <nlohmann/json.hpp>

#include "base/tvxstr.h"
#include "platform/Console.h"
#include "platform/PrivateFiles.h"

namespace tvx::cli {
namespace {

using Json = nlohmann::ordered_json;

// 2: "committed" may be "unknown", and "reason" says why a row is not committed.
constexpr int kReportFormat = 2;

// "2026-12-21T06:44:31Z"
std::string UtcText(std::chrono::system_clock::time_point moment) {
  using namespace std::chrono;
  const auto seconds = floor<std::chrono::seconds>(moment);
  const auto day = floor<days>(seconds);
  const year_month_day date(day);
  const hh_mm_ss time(seconds - day);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return text;
}

Json JsonOf(const db::Value& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  if (const auto* integer = std::get_if<std::int64_t>(&value)) return *integer;
  if (const auto* number = std::get_if<double>(&value)) return *number;
  return nullptr;
}

// true, false, or "unknown" where the connection was lost during the commit.
Json CommittedOf(onboarding::CommitState state) {
  if (state == onboarding::CommitState::Unknown) return "unknown";
  return state == onboarding::CommitState::Committed;
}

std::string_view ModeName(RunMode mode) {
  switch (mode) {
    case RunMode::DryRun:
      return "dry-run";
    case RunMode::Confirm:
      return "confirm";
    case RunMode::Run:
      break;
  }
  return "run";
}

}  // namespace

ConfirmationPrompt TerminalConfirmation(Streams& streams) {
  const bool terminal =
      &streams.in == &std::cin && platform::IsTerminal(platform::StandardStream::Input);
  return [terminal, &streams](std::string_view text) -> std::optional<std::string> {
    if (!terminal) return std::nullopt;
    streams.err << text << std::flush;
    std::string line;
    if (!std::getline(streams.in, line)) return std::nullopt;
    return line;
  };
}

RunReport::RunReport(std::filesystem::path file, bool force, const onboarding::RunValues& values,
                     RunMode mode)
    : file_(std::move(file)),
      force_(force),
      alias_(values.Database.Datenbank),
      tenant_(values.Database.Mandant),
      userId_(values.Database.BenutzerID),
      mode_(mode),
      start_(std::chrono::system_clock::now()) {}

void RunReport::Create() {
  const std::string incomplete = Document({}, "incomplete", std::nullopt);
  if (force_) {
    platform::ReplacePrivateFile(file_, incomplete);
  } else {
    platform::CreatePrivateFile(file_, incomplete);
  }
}

void RunReport::Complete(const std::vector<onboarding::RecordedChange>& changes,
                         std::string_view outcome, int exitStatus) {
  platform::ReplacePrivateFile(file_, Document(changes, outcome, exitStatus));
}

std::string RunReport::Document(const std::vector<onboarding::RecordedChange>& changes,
                                std::string_view outcome, std::optional<int> exitStatus) const {
  Json json = Json::object();
  json["format"] = kReportFormat;
  json["mode"] = ModeName(mode_);
  json["alias"] = alias_;
  json["tenant"] = base::value(tenant_);
  json["userId"] = userId_;
  json["start"] = UtcText(start_);
  json["end"] = exitStatus ? Json(UtcText(std::chrono::system_clock::now())) : Json(nullptr);
  json["outcome"] = outcome;
  json["exitStatus"] = exitStatus ? Json(*exitStatus) : Json(nullptr);
  Json list = Json::array();
  for (const onboarding::RecordedChange& change : changes) {
    Json item = Json::object();
    item["entry"] = change.entry ? Json(*change.entry) : Json(nullptr);
    item["table"] = change.table;
    item["action"] = change.kind == db::RowChangeKind::Insert ? "insert" : "update";
    Json keys = Json::object();
    for (const db::ColumnValue& key : change.keys) keys[key.column] = JsonOf(key.value);
    item["keys"] = std::move(keys);
    Json columns = Json::array();
    for (const db::ChangedColumn& column : change.columns) {
      columns.push_back({{"column", column.column},
                         {"old", JsonOf(column.oldValue)},
                         {"new", JsonOf(column.newValue)}});
    }
    item["columns"] = std::move(columns);
    item["committed"] = CommittedOf(change.commit);
    item["reason"] = change.commit == onboarding::CommitState::Committed ? Json(nullptr)
                     : change.commit == onboarding::CommitState::Pending
                         ? Json("not committed when the record was written")
                         : Json(change.reason);
    list.push_back(std::move(item));
  }
  json["changes"] = std::move(list);
  return json.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::string_view OutcomeOf(int exitStatus, bool declined) {
  if (declined) return "not confirmed";
  switch (exitStatus) {
    case kExitOk:
      return "completed";
    case kExitServiceFailure:
      return "service failure";
    case kExitLoginFailed:
      return "login failed";
    case kExitUsage:
      return "usage or settings error";
    case kExitRunWithErrors:
      return "completed with errors";
    default:
      return "stopped by an error";
  }
}

}  // namespace tvx::cli
