#include "cli/RunPreview.h"

#include <algorithm>
#include <iostream>
#include <memory>

#include "base/tvxstr.h"
#include "platform/Console.h"
#include "platform/FileIdentity.h"
#include "platform/PrivateFiles.h"

namespace zarno::cli {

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

void RunReport::Create(const std::string& document, const std::vector<FileOfTheRun>& keep) {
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
    platform::ReplacePrivateFile(file_, document);
  } else {
    platform::CreatePrivateFile(file_, document);
  }
}

void RunReport::Complete(const std::string& document) {
  platform::ReplacePrivateFile(file_, document);
}

std::string_view OutcomeOf(int exitStatus, bool declined) {
  if (declined) return onboarding::kOutcomeNotConfirmed;
  switch (exitStatus) {
    case kExitOk:
      return onboarding::kOutcomeCompleted;
    case kExitServiceFailure:
      return onboarding::kOutcomeServiceFailure;
    case kExitLoginFailed:
      return onboarding::kOutcomeLoginFailed;
    case kExitUsage:
      return onboarding::kOutcomeUsage;
    case kExitRunWithErrors:
      return onboarding::kOutcomeCompletedWithErrors;
    case kExitCommittedIncomplete:
      return onboarding::kOutcomeCommittedIncomplete;
    default:
      return onboarding::kOutcomeStopped;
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

}  // namespace zarno::cli
