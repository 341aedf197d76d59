#include "onboarding/ChangeRecord.h"

#include <charconv>
#include <sstream>

#include "base/ControlCharacters.h"
#include "base/UnicodeCase.h"
#include "db/TenantStatements.h"
#include "onboarding/RunLogTexts.h"

namespace zarno::onboarding {
namespace {

constexpr char kOptionsTable[] = "OPTIONEN";

std::string BareTableName(std::string_view table) {
  const std::size_t dot = table.rfind('.');
  return base::UpperCase(dot == std::string_view::npos ? table : table.substr(dot + 1));
}

db::Value Masked(std::string_view column, const db::Value& value) {
  if (!IsSecretColumn(column) || std::holds_alternative<std::monostate>(value)) return value;
  return std::string(kMaskedValue);
}

// The entry line's fixed beginning, up to its first value.
std::string_view EntryLinePrefix() {
  return kEntryLineFormat.substr(0, kEntryLineFormat.find('%'));
}

}  // namespace

bool IsSecretColumn(std::string_view column) {
  const std::string upper = base::UpperCase(column);
  for (std::string_view secret : kSecretColumns) {
    if (upper == secret) return true;
  }
  return false;
}

void ChangeRecord::RowChanged(const db::RowChange& change) {
  RecordedChange& recorded = changes_.emplace_back();
  recorded.table = BareTableName(change.table);
  recorded.kind = change.kind;
  if (entry_ > 0 && recorded.table != kOptionsTable) recorded.entry = entry_;
  recorded.keys = change.keys;
  if (change.kind == db::RowChangeKind::Insert && recorded.keys.empty()) {
    for (const std::string& key : db::TenantKeyColumns(change.table)) {
      for (const db::ChangedColumn& column : change.columns) {
        if (column.column == key) recorded.keys.push_back({key, column.newValue});
      }
    }
  }
  for (db::ColumnValue& key : recorded.keys) key.value = Masked(key.column, key.value);
  for (const db::ChangedColumn& column : change.columns) {
    recorded.columns.push_back({column.column, Masked(column.column, column.oldValue),
                                Masked(column.column, column.newValue)});
  }
}

void ChangeRecord::TransactionEnded(db::TransactionOutcome outcome, std::string_view reason) {
  CommitState state = CommitState::Committed;
  if (outcome == db::TransactionOutcome::NotCommitted) state = CommitState::NotCommitted;
  if (outcome == db::TransactionOutcome::Unknown) state = CommitState::Unknown;
  for (RecordedChange& change : changes_) {
    if (change.commit != CommitState::Pending) continue;
    change.commit = state;
    change.reason = state == CommitState::Committed ? std::string() : std::string(reason);
  }
}

void ChangeRecord::LogLine(std::string_view line) {
  if (line.starts_with(EntryLinePrefix())) ++entry_;
}

std::string ShownValue(const db::Value& value) {
  if (std::holds_alternative<std::monostate>(value)) return "NULL";
  if (const auto* text = std::get_if<std::string>(&value)) {
    const std::size_t shown = base::ShownLength(*text);
    std::string out =
        base::EscapeControlAndBidiCharacters(std::string_view(*text).substr(0, shown));
    if (shown < text->size()) out += base::CutNote(text->size());
    return out;
  }
  if (const auto* integer = std::get_if<std::int64_t>(&value)) return std::to_string(*integer);
  char digits[32];
  const auto end = std::to_chars(digits, digits + sizeof digits, std::get<double>(value));
  return std::string(digits, end.ptr);
}

std::string ChangeTable(const std::vector<RecordedChange>& changes, PreviewEnd end) {
  std::ostringstream table;
  const bool stopped = end == PreviewEnd::Stopped;
  if (stopped) table << "The preview stopped at an error: this table is incomplete.\n";
  if (changes.empty()) {
    table << (stopped ? "No rows had changed until then.\n" : "No rows would change.\n");
    return table.str();
  }
  table << (stopped ? "Rows the preview changed until it stopped (" : "Rows the run would change (")
        << changes.size() << "):\n";
  for (const RecordedChange& change : changes) {
    table << (change.entry ? "Entry " + std::to_string(*change.entry) : std::string("Options"))
          << "  " << change.table << "  "
          << (change.kind == db::RowChangeKind::Insert ? "insert" : "update") << " ";
    for (std::size_t i = 0; i < change.keys.size(); ++i) {
      table << (i == 0 ? " " : ", ") << change.keys[i].column << "="
            << ShownValue(change.keys[i].value);
    }
    table << '\n';
    for (const db::ChangedColumn& column : change.columns) {
      table << "    " << column.column << ": ";
      if (change.kind == db::RowChangeKind::Update) table << ShownValue(column.oldValue) << " -> ";
      table << ShownValue(column.newValue) << '\n';
    }
  }
  return table.str();
}

}  // namespace zarno::onboarding
