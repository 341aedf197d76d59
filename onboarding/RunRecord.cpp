/*
 * Turns one run of the onboarding into a JSON document, and manages the folder where these
 * documents are kept. BeginRecord is the way in: it finds the folder from the settings, clears out
 * expired records, then claims a free file name and stores the incomplete document there before
 * the run begins. The caller later replaces that content with FinishedDocument. The file name
 * carries the start, tenant and number, so that cleaning up and listing can select and order files
 * without opening them. Writing and parsing of names must therefore stay in step, as must the keys
 * written by Document and read back by SummaryOf.
 */
#include "onboarding/RunRecord.h"

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <system_error>

#include "base/UnicodeCase.h"
#include "base/tvxstr.h"
#include "config/SettingsFolders.h"
#include "platform/FileAccess.h"
#include "platform/PrivateFiles.h"

namespace zarno::onboarding {
namespace {

using Json = nlohmann::ordered_json;
using Clock = RunRecord::Clock;

// RecordFileName writes with these two parts and ParseRecordFileName looks for them. After a
// change to either, files already in the folder are no longer recognised, so they are neither
// listed nor removed.
constexpr std::string_view kRecordExtension = ".json";
constexpr std::string_view kTenantPart = "-mandant-";
// A record lists a few rows per entry; anything much larger is not one of ours.
constexpr std::size_t kMaxRecordFileSize = 64u << 20;

struct UtcFields {
  int year;
  unsigned month, day;
  int hours, minutes, seconds;
};

// Rounds down, not towards zero, so the time of day stays within 0 to 86399 seconds even for a
// moment before 1970. Fractions are dropped: 06:44:31.9 gives 31 seconds.
UtcFields UtcOf(Clock::time_point moment) {
  using namespace std::chrono;
  const auto seconds = floor<std::chrono::seconds>(moment);
  const auto day = floor<days>(seconds);
  const year_month_day date(day);
  const hh_mm_ss time(seconds - day);
  return {static_cast<int>(date.year()),
          static_cast<unsigned>(date.month()),
          static_cast<unsigned>(date.day()),
          static_cast<int>(time.hours().count()),
          static_cast<int>(time.minutes().count()),
          static_cast<int>(time.seconds().count())};
}

// "2026-12-21T06:44:31Z"
std::string UtcText(Clock::time_point moment) {
  const UtcFields utc = UtcOf(moment);
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", utc.year, utc.month, utc.day,
                utc.hours, utc.minutes, utc.seconds);
  return text;
}

// A value that holds none of the three types becomes JSON null.
Json JsonOf(const db::Value& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  if (const auto* integer = std::get_if<std::int64_t>(&value)) return *integer;
  if (const auto* number = std::get_if<double>(&value)) return *number;
  return nullptr;
}

// true, false, or "unknown" where the connection was lost during the commit.
Json CommittedOf(CommitState state) {
  // Has to come before the comparison below, which would turn Unknown into a plain false. Pending
  // does end up as false; the record's "reason" tells it from a failed commit.
  if (state == CommitState::Unknown) return "unknown";
  return state == CommitState::Committed;
}

std::string_view ModeName(RunMode mode) {
  switch (mode) {
    case RunMode::DryRun:
      return "dry-run";
    case RunMode::Confirm:
      return "confirm";
    // Leaves the switch so that the last return serves Run and also a value outside the
    // enumerators.
    case RunMode::Run:
      break;
  }
  return "run";
}

// Accepts ASCII digits only and refuses empty text, so a caller may go on to use front() or Number
// on what passed.
bool AllDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Checks neither for digits nor for overflow. Callers pass text that AllDigits accepted and that
// is at most four digits long; the tenant, which may have ten, is only checked and never
// converted.
int Number(std::string_view digits) {
  int value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  return value;
}

// The start a name's "20270104-012345" stands for; none when it is no valid moment.
std::optional<Clock::time_point> StartOfName(std::string_view date, std::string_view time) {
  using namespace std::chrono;
  // A year_month_day can hold a date that does not exist, so "20270230" is built here without
  // complaint and refused by ok() below.
  const year_month_day day{year(Number(date.substr(0, 4))),
                           month(static_cast<unsigned>(Number(date.substr(4, 2)))),
                           std::chrono::day(static_cast<unsigned>(Number(date.substr(6, 2))))};
  const int hours = Number(time.substr(0, 2));
  const int minutes = Number(time.substr(2, 2));
  const int seconds = Number(time.substr(4, 2));
  if (!day.ok() || hours > 23 || minutes > 59 || seconds > 59) return std::nullopt;
  return sys_days(day) + std::chrono::hours(hours) + std::chrono::minutes(minutes) +
         std::chrono::seconds(seconds);
}

// Whether `name` is a record's name followed by what ReplacePrivateFile adds to its temporary
// file (".3f9c0e5b7d2a4618.tmp").
bool IsRecordTemporaryName(std::string_view name) {
  // Works from the end of the name: ".tmp", 16 lower-case hex digits and a dot are taken off, and
  // what remains must itself be a record's name, here "20270104-012345-mandant-0001.json".
  constexpr std::string_view kTemporaryEnd = ".tmp";
  constexpr std::size_t kRandomDigits = 16;
  if (!name.ends_with(kTemporaryEnd)) return false;
  name.remove_suffix(kTemporaryEnd.size());
  // Without this check the subtraction below could wrap round for a short name, and substr would
  // throw.
  if (name.size() < kRandomDigits + 1) return false;
  const std::string_view random = name.substr(name.size() - kRandomDigits);
  if (!std::all_of(random.begin(), random.end(),
                   [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }))
    return false;
  name.remove_suffix(kRandomDigits);
  if (!name.ends_with('.')) return false;
  name.remove_suffix(1);
  return ParseRecordFileName(name).has_value();
}

// Does not follow links, so a symbolic link to a regular file is not plain, nor is an entry whose
// status cannot be read. Removal and listing both skip such entries.
bool IsPlainFile(const std::filesystem::directory_entry& entry) {
  std::error_code error;
  return entry.symlink_status(error).type() == std::filesystem::file_type::regular;
}

[[noreturn]] void CannotCreate(const std::filesystem::path& folder, const std::string& why) {
  throw std::runtime_error("the run's record cannot be made in " + folder.string() +
                           ", so the run does not start: " + why);
}

// Gives empty text for a missing field as well as for one of another type, so one odd field does
// not make the whole record unreadable.
std::string TextField(const Json& json, const char* name) {
  const auto found = json.find(name);
  if (found == json.end()) return {};
  if (found->is_string()) return found->get<std::string>();
  if (found->is_number_integer()) return std::to_string(found->get<std::int64_t>());
  return {};
}

RecordSummary SummaryOf(const std::filesystem::path& file) {
  RecordSummary summary;
  summary.file = file;
  try {
    const Json json = Json::parse(ReadRecordFile(file));
    // The order matters: operator[] on a const object needs the key to be present, so contains is
    // asked first.
    if (!json.is_object() || !json.contains("format") || !json["format"].is_number_integer())
      return summary;
    summary.start = TextField(json, "start");
    summary.alias = TextField(json, "alias");
    summary.tenant = TextField(json, "tenant");
    // Document stores the tenant as a number, which loses the leading zeros. They are put back
    // here, so 1 is listed as "0001", as in the file name.
    if (const auto tenant = json.find("tenant"); tenant != json.end() && tenant->is_number())
      summary.tenant = base::LeftPadCh(summary.tenant, '0', 4);
    summary.userId = TextField(json, "userId");
    summary.mode = TextField(json, "mode");
    summary.outcome = TextField(json, "outcome");
    if (const auto changes = json.find("changes"); changes != json.end() && changes->is_array()) {
      for (const Json& change : *changes) {
        // Only a literal true counts. A change with false, "unknown" or no "committed" at all is
        // left out of both totals.
        if (!change.is_object() || change.value("committed", Json()) != Json(true)) continue;
        const std::string action = TextField(change, "action");
        if (action == "insert") ++summary.inserted;
        if (action == "update") ++summary.updated;
      }
    }
    // Set last, so that an exception from reading or parsing leaves the file in the list, marked
    // as unreadable.
    summary.readable = true;
  } catch (const std::exception&) {
    summary.readable = false;
  }
  return summary;
}

}  // namespace

// The start is fixed here once, so the file name and the "start" field always show the same
// second.
RunRecord::RunRecord(const DatabasePageValues& values, RunMode mode, Clock::time_point start)
    : alias_(values.Datenbank),
      tenant_(values.Mandant),
      userId_(values.BenutzerID),
      mode_(mode),
      start_(start) {}

std::string RunRecord::IncompleteDocument() const {
  return Document({}, kOutcomeIncomplete, false, std::nullopt);
}

// Changes nothing in the object, so it can be called again for the same run once the state of its
// rows has moved on.
std::string RunRecord::FinishedDocument(const std::vector<RecordedChange>& changes,
                                        std::string_view outcome,
                                        std::optional<int> exitStatus) const {
  return Document(changes, outcome, true, exitStatus);
}

std::string RunRecord::Document(const std::vector<RecordedChange>& changes,
                                std::string_view outcome, bool finished,
                                std::optional<int> exitStatus) const {
  // The ordered JSON type keeps keys in the order of assignment, so the order of the statements
  // below is the order in the file.
  Json json = Json::object();
  json["format"] = kRunRecordFormat;
  json["mode"] = ModeName(mode_);
  json["alias"] = alias_;
  json["tenant"] = base::value(tenant_);
  json["userId"] = userId_;
  json["start"] = UtcText(start_);
  json["end"] = finished ? Json(UtcText(Clock::now())) : Json(nullptr);
  json["outcome"] = outcome;
  json["exitStatus"] = exitStatus ? Json(*exitStatus) : Json(nullptr);
  Json list = Json::array();
  for (const RecordedChange& change : changes) {
    Json item = Json::object();
    item["entry"] = change.entry ? Json(*change.entry) : Json(nullptr);
    item["table"] = change.table;
    item["action"] = change.kind == db::RowChangeKind::Insert ? "insert" : "update";
    Json keys = Json::object();
    for (const db::ColumnValue& key : change.keys) keys[key.column] = JsonOf(key.value);
    item["keys"] = std::move(keys);
    Json columns = Json::array();
    for (const db::ChangedColumn& column : change.columns) {
      // The library reads this list as an object because each element is a pair that starts with a
      // string. One element of another shape would turn the whole of it into an array.
      columns.push_back({{"column", column.column},
                         {"old", JsonOf(column.oldValue)},
                         {"new", JsonOf(column.newValue)}});
    }
    item["columns"] = std::move(columns);
    item["committed"] = CommittedOf(change.commit);
    item["reason"] = change.commit == CommitState::Committed ? Json(nullptr)
                     : change.commit == CommitState::Pending
                         ? Json("not committed when the record was written")
                         : Json(change.reason);
    list.push_back(std::move(item));
  }
  json["changes"] = std::move(list);
  // Text that is not valid UTF-8 gets replacement characters; with the default handling dump would
  // throw and the record would not be written. Other non-ASCII text, such as umlauts, is kept
  // unescaped.
  return json.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::optional<std::filesystem::path> RecordsFolderOf(const config::Settings& settings) {
  // The setting is compared in lower case, so "Off" and "OFF" switch records off as well.
  if (base::LowerCase(settings.RecordsFolder) == config::kRecordsFolderOff) return std::nullopt;
  if (!settings.RecordsFolder.empty()) return std::filesystem::path(settings.RecordsFolder);
  const std::string folder = config::ToolRecordsFolder();
  if (folder.empty())
    throw std::runtime_error(
        "the run's record has no folder (no home folder is known; set RecordsFolder in the "
        "settings), so the run does not start");
  return std::filesystem::path(folder);
}

std::string RecordFileName(Clock::time_point start, std::string_view tenant, int number) {
  const UtcFields utc = UtcOf(start);
  char stamp[40];
  std::snprintf(stamp, sizeof stamp, "%04d%02u%02u-%02d%02d%02d", utc.year, utc.month, utc.day,
                utc.hours, utc.minutes, utc.seconds);
  // A negative number becomes 0, since its minus sign would put a dash into the tenant part, where
  // the parser expects digits only.
  const std::int32_t mandant = std::max<std::int32_t>(base::value(tenant), 0);
  std::string name = std::string(stamp) + std::string(kTenantPart) +
                     base::LeftPadCh(std::to_string(mandant), '0', 4);
  // The first record carries no number. Tenant "1" with number 2 gives
  // "20270104-012345-mandant-0001-2.json".
  if (number > 1) name += "-" + std::to_string(number);
  return name + std::string(kRecordExtension);
}

std::optional<RecordName> ParseRecordFileName(std::string_view name) {
  // "20270104-012345-mandant-0001[-2].json"
  constexpr std::size_t kStampLength = 15;
  // Requires at least 15 + 9 + 1 = 25 characters. With the five of ".json" removed, 20 are left,
  // so the fixed positions up to 15 used below all exist.
  if (!name.ends_with(kRecordExtension) || name.size() < kStampLength + kTenantPart.size() + 1)
    return std::nullopt;
  name.remove_suffix(kRecordExtension.size());
  const std::string_view date = name.substr(0, 8);
  const std::string_view time = name.substr(9, 6);
  if (!AllDigits(date) || name[8] != '-' || !AllDigits(time)) return std::nullopt;
  std::string_view rest = name.substr(kStampLength);
  if (!rest.starts_with(kTenantPart)) return std::nullopt;
  rest.remove_prefix(kTenantPart.size());
  RecordName parsed;
  const std::size_t dash = rest.find('-');
  const std::string_view tenant = rest.substr(0, dash);
  // Four digits is the width names are padded to, and ten is the length of the largest 32-bit
  // number, 2147483647.
  if (!AllDigits(tenant) || tenant.size() < 4 || tenant.size() > 10) return std::nullopt;
  if (dash != std::string_view::npos) {
    const std::string_view number = rest.substr(dash + 1);
    // Three digits cover kMaxRecordsPerSecond; raising that above 999 needs a longer limit here.
    // Leading zeros and, below, the number 1 are refused because RecordFileName never writes them.
    if (!AllDigits(number) || number.size() > 3 || number.front() == '0') return std::nullopt;
    parsed.number = Number(number);
    if (parsed.number < 2) return std::nullopt;
  }
  const std::optional<Clock::time_point> start = StartOfName(date, time);
  if (!start) return std::nullopt;
  parsed.start = *start;
  return parsed;
}

std::filesystem::path CreateRecordFile(const std::filesystem::path& folder,
                                       const RunRecord& record) {
  try {
    platform::CreatePrivateFolder(folder);
  } catch (const std::exception& error) {
    CannotCreate(folder, error.what());
  }
  const std::string document = record.IncompleteDocument();
  for (int number = 1; number <= kMaxRecordsPerSecond; ++number) {
    const std::filesystem::path file =
        folder / RecordFileName(record.Start(), record.Tenant(), number);
    std::error_code error;
    // Looks at the name itself without following a link, so a link that points nowhere also counts
    // as taken.
    if (std::filesystem::symlink_status(file, error).type() !=
        std::filesystem::file_type::not_found)
      continue;
    try {
      platform::CreatePrivateFile(file, document);
      return file;
    } catch (const std::exception& failure) {
      // Another run took the name in the meantime: the next number.
      if (std::filesystem::symlink_status(file, error).type() !=
          std::filesystem::file_type::not_found)
        continue;
      // The name is still free, so the failure has another cause and further numbers would not
      // help.
      CannotCreate(folder, failure.what());
    }
  }
  CannotCreate(folder, "more than " + std::to_string(kMaxRecordsPerSecond) +
                           " records of this tenant started in the same second");
}

void RemoveOldRecords(const std::filesystem::path& folder, int keepDays, Clock::time_point now) {
  // A negative value keeps everything too.
  if (keepDays <= 0) return;
  // With keepDays 30 and now at noon on 1 February, the limit is noon on 2 January; a record that
  // started exactly then is kept.
  const Clock::time_point oldest = now - std::chrono::days(keepDays);
  std::error_code error;
  std::filesystem::directory_iterator entries(folder, error);
  // The folder may not exist before the first record; CreateRecordFile makes it afterwards, so
  // this is no error.
  if (error) return;
  for (const std::filesystem::directory_entry& entry : entries) {
    if (!IsPlainFile(entry)) continue;
    const std::string name = entry.path().filename().string();
    bool old = false;
    if (const std::optional<RecordName> record = ParseRecordFileName(name)) {
      old = record->start < oldest;
    } else if (IsRecordTemporaryName(name)) {
      // The time in its name is the run's start, which may be long past while the replacement is
      // just being written. The time of change keeps such a fresh file.
      const auto changed = std::filesystem::last_write_time(entry.path(), error);
      if (error) continue;
      // File times may count from another epoch than the system clock, so they are converted
      // before the comparison.
      old = std::filesystem::file_time_type::clock::to_sys(changed) < oldest;
    }
    // The error is ignored, so one file that cannot be removed stops neither the clean-up nor the
    // run.
    if (old) std::filesystem::remove(entry.path(), error);
  }
}

std::optional<std::filesystem::path> BeginRecord(const config::Settings& settings,
                                                 const RunRecord& record) {
  const std::optional<std::filesystem::path> folder = RecordsFolderOf(settings);
  // With records off the clean-up is skipped as well, so existing records stay.
  if (!folder) return std::nullopt;
  RemoveOldRecords(*folder, settings.RecordsKeep);
  return CreateRecordFile(*folder, record);
}

std::vector<RecordSummary> ListRecords(const std::filesystem::path& folder) {
  std::error_code error;
  if (!std::filesystem::exists(folder, error)) return {};
  std::filesystem::directory_iterator entries(folder, error);
  if (error)
    throw std::runtime_error("cannot read the records folder " + folder.string() + ": " +
                             error.message());
  struct Found {
    RecordName name;
    std::filesystem::path file;
  };
  std::vector<Found> found;
  for (const std::filesystem::directory_entry& entry : entries) {
    if (!IsPlainFile(entry)) continue;
    if (const auto name = ParseRecordFileName(entry.path().filename().string()))
      found.push_back({*name, entry.path()});
  }
  // Numbers are compared as numbers, so "-10" comes before "-2", which a comparison of the text
  // would reverse. The file name decides last, which gives different tenants of the same second a
  // fixed order.
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    if (a.name.start != b.name.start) return a.name.start > b.name.start;
    if (a.name.number != b.name.number) return a.name.number > b.name.number;
    return a.file.filename() > b.file.filename();
  });
  std::vector<RecordSummary> summaries;
  for (const Found& record : found) summaries.push_back(SummaryOf(record.file));
  return summaries;
}

std::string ReadRecordFile(const std::filesystem::path& file) {
  using Outcome = platform::RegularFileContent::Outcome;
  const platform::RegularFileContent content =
      platform::ReadRegularFile(file.string(), kMaxRecordFileSize);
  switch (content.outcome) {
    case Outcome::Read:
      return content.text;
    case Outcome::CannotOpen:
    case Outcome::CannotRead:
      throw std::runtime_error("cannot read " + file.string() + ": " + content.systemText);
    case Outcome::NotRegularFile:
      throw std::runtime_error(file.string() + " is not a regular file");
    case Outcome::TooLarge:
      throw std::runtime_error(file.string() + " is too large for a run's record");
  }
  // Reached only for an outcome that has no case above.
  throw std::runtime_error("cannot read " + file.string());
}

// The change record sees the line before it is shown, so it has the line even if the display
// throws. The flag is never reset, so each run needs its own object; it depends on error texts
// beginning with "** ".
void ChangeRecordLog::DisplayMessage(std::string_view Line) {
  record_.LogLine(Line);
  if (Line.starts_with("** ")) wroteErrorLines_ = true;
  Target().DisplayMessage(Line);
}

}  // namespace zarno::onboarding
