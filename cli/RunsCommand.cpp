// zarno-onboard runs: the records of the runs in the records folder, newest first, and one of
// them in full.
#include <algorithm>
#include <array>
#include <ostream>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/ToolEnvironment.h"
#include "onboarding/RunRecord.h"

namespace zarno::cli {
namespace {

// The order here has to match the order of the cells in RowOf, which fills the same nine places.
constexpr std::array<const char*, 9> kColumns = {"START",   "ALIAS",    "TENANT",  "USER", "MODE",
                                                 "OUTCOME", "INSERTED", "UPDATED", "FILE"};

// Reads the settings for this one call and throws UsageError when they turn the records off, so
// callers get a folder or an exception.
std::filesystem::path RecordsFolder() {
  ToolEnvironment tool;
  const std::optional<std::filesystem::path> folder =
      onboarding::RecordsFolderOf(tool.CurrentSettings());
  if (!folder) throw UsageError("the runs leave no records: RecordsFolder=off in the settings");
  return *folder;
}

std::array<std::string, kColumns.size()> RowOf(const onboarding::RecordSummary& record) {
  const std::string name = record.file.filename().string();
  // An unreadable record still fills nine cells, so its file name stays in the FILE column and the
  // row keeps the table's shape.
  if (!record.readable) return {"?", "", "", "", "", "unreadable record", "", "", name};
  return {record.start,
          record.alias,
          record.tenant,
          record.userId,
          record.mode,
          record.outcome,
          std::to_string(record.inserted),
          std::to_string(record.updated),
          name};
}

int ListRuns(Streams& streams) {
  const std::filesystem::path folder = RecordsFolder();
  const std::vector<onboarding::RecordSummary> records = onboarding::ListRecords(folder);
  if (records.empty()) {
    streams.out << "No records in " << Shown(folder.string()) << '\n';
    return kExitOk;
  }
  std::vector<std::array<std::string, kColumns.size()>> rows;
  // The headings become the first row, so they are measured and padded like the records.
  rows.push_back({});
  std::copy(kColumns.begin(), kColumns.end(), rows.front().begin());
  for (const onboarding::RecordSummary& record : records) {
    auto row = RowOf(record);
    // Converted before the widths are taken, so that the padding fits the text that is printed.
    for (std::string& cell : row) cell = Shown(cell);
    rows.push_back(std::move(row));
  }
  // Widest cell per column, headings included: ALIAS over a cell TESTDB1 gives 7, so the heading
  // is followed by 7 - 5 + 2 = 4 spaces.
  std::array<std::size_t, kColumns.size()> widths{};
  for (const auto& row : rows) {
    for (std::size_t column = 0; column < row.size(); ++column)
      widths[column] = std::max(widths[column], row[column].size());
  }
  std::string text;
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t column = 0; column < row.size(); ++column) {
      line += row[column];
      if (column + 1 < row.size()) line.append(widths[column] - row[column].size() + 2, ' ');
    }
    text += line + '\n';
  }
  streams.out << text;
  return kExitOk;
}

int ShowRun(const std::string& file, Streams& streams) {
  // A bare name is one of the records folder's, as the listing names them.
  const std::filesystem::path given(file);
  // A name with a folder part is taken as it stands and RecordsFolder is not called, so it works
  // with the records turned off; "./a" has such a part, "a" has none.
  const std::filesystem::path path = given.has_parent_path() ? given : RecordsFolder() / given;
  const std::string text = onboarding::ReadRecordFile(path);
  std::string shown;
  std::size_t from = 0;
  while (from < text.size()) {
    // The last line may lack its newline: for "a\nb" the second find gives npos, min makes it 3,
    // and from becomes 4, which ends the loop. The output is "a\nb\n".
    const std::size_t end = std::min(text.find('\n', from), text.size());
    AppendShown(shown, std::string_view(text).substr(from, end - from));
    shown += '\n';
    from = end + 1;
  }
  streams.out << shown;
  return kExitOk;
}

int RunsHandler(const std::vector<std::string>& arguments, Streams& streams) {
  const ParsedArguments parsed = ParseArguments(arguments, {});
  ExpectPositionalCount(parsed, 0, 2);
  if (parsed.positional.empty()) return ListRuns(streams);
  if (parsed.positional[0] != "show")
    throw UsageError("unknown runs command '" + parsed.positional[0] + "' (known: show)");
  if (parsed.positional.size() != 2) throw UsageError("runs show needs the record's FILE");
  // An empty FILE would otherwise join to the records folder itself.
  if (parsed.positional[1].empty()) throw UsageError("runs show needs the record's FILE");
  return ShowRun(parsed.positional[1], streams);
}

}  // namespace

Command RunsCommand() {
  return {"runs", "runs [show FILE]",
          "the records of the runs (the wizard's and run's), newest first: start, alias,\n"
          "      tenant, user ID, mode, outcome, rows inserted and updated (committed) and the\n"
          "      file; \"runs show FILE\" prints one record (FILE a name of the list or a path)",
          RunsHandler};
}

}  // namespace zarno::cli
