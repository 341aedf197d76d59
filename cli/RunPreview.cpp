#include "cli/RunPreview.h"

#include <algorithm>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>

#include "base/tvxstr.h"
#include "platform/Console.h"
#include "platform/FileIdentity.h"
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
    // Asked on the terminal the answer is typed on, not on stderr, which may go to a file.
    const std::unique_ptr<platform::InputTerminal> screen = platform::InputTerminal::Open();
    if (!screen || !screen->Write(text)) return std::nullopt;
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

void RunReport::Create(const std::vector<FileOfTheRun>& keep) {
  const std::string incomplete = Document({}, "incomplete", std::nullopt);
  if (force_) {
    const platform::PathEntry entry = platform::EntryAt(file_);
    const std::string refused = "cannot write " + file_.string() + ": ";
    if (entry.kind == platform::PathEntry::Kind::Other)
      throw std::runtime_error(refused + "--force replaces a regular file only, and this is none");
    for (const FileOfTheRun& kept : keep) {
      if (platform::SameFile(entry, platform::FileAt(kept.path)))
        throw std::runtime_error(refused + "it is " + kept.what + " (" + kept.path.string() +
                                 "), which --force never replaces");
    }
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
    case kExitCommittedIncomplete:
      return "committed, run log incomplete";
    default:
      return "stopped by an error";
  }
}

bool AnyCommitted(const std::vector<onboarding::RecordedChange>& changes) {
  return std::any_of(changes.begin(), changes.end(), [](const onboarding::RecordedChange& change) {
    return change.commit == onboarding::CommitState::Committed;
  });
}

std::vector<std::string> CommittedRowLines(const std::vector<onboarding::RecordedChange>& changes) {
  std::vector<std::string> lines;
  for (const onboarding::RecordedChange& change : changes) {
    if (change.commit != onboarding::CommitState::Committed) continue;
    std::string line = change.entry ? "Entry " + std::to_string(*change.entry) : "Options";
    line += "  " + change.table + "  ";
    line += change.kind == db::RowChangeKind::Insert ? "insert" : "update";
    std::string keys;
    for (const db::ColumnValue& key : change.keys) {
      keys += keys.empty() ? "" : ", ";
      keys += key.column + "=" + onboarding::ShownValue(key.value);
    }
    if (!keys.empty()) line += "  " + keys;
    lines.push_back(Shown(line));
  }
  return lines;
}

}  // namespace tvx::cli
