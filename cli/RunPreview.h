// What `run --dry-run`, `run --confirm` and `run --report FILE` add to a run: the preview's
// mode, the question before a confirmed preview is committed, and the report file.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/Cli.h"
#include "onboarding/ChangeRecord.h"
#include "onboarding/RunRecord.h"
#include "onboarding/WizardBackend.h"

namespace zarno::cli {

using RunMode = onboarding::RunMode;

// Shows `text` (the change table and the question) on the terminal and gives the line typed;
// none when there is no terminal to ask.
using ConfirmationPrompt = std::function<std::optional<std::string>(std::string_view text)>;

inline constexpr std::string_view kConfirmQuestion = "Apply these changes? [y/N] ";
inline constexpr std::string_view kPreviewLine =
    "Preview: the run's changes are rolled back at the end; nothing is committed.";

struct RunOptions {
  RunMode mode = RunMode::Run;
  std::optional<std::filesystem::path> report;
  bool force = false;  // the report replaces an existing file
  ConfirmationPrompt confirm;
};

// The terminal of the process: the question on the terminal that stdin is (not on stderr) and
// the answer from stdin, when stdin is a terminal; none otherwise (stdin then carried the
// secrets, or the program runs unattended) or when that terminal cannot be written.
ConfirmationPrompt TerminalConfirmation(Streams& streams);

// A file a forced report must never take the place of, and what it is ("the settings file").
struct FileOfTheRun {
  std::filesystem::path path;
  std::string what;
};

// The report file of one run (--report FILE): made before the login (so a path that cannot be
// written stops the command before it touches anything), holding the record's "incomplete"
// document until Complete writes the finished one after the log off.
class RunReport {
 public:
  RunReport(std::filesystem::path file, bool force) : file_(std::move(file)), force_(force) {}
  // Creates the file with `document` (exclusive, never through a link, owner only; with
  // `force` a file made anew replaces an old regular file, unless it is one of `keep`: the
  // run's settings file or database, told by the file's identity, not its name). Throws
  // std::runtime_error naming the file.
  void Create(const std::string& document, const std::vector<FileOfTheRun>& keep = {});
  // Replaces the file with the finished document.
  void Complete(const std::string& document);
  const std::filesystem::path& File() const { return file_; }

 private:
  std::filesystem::path file_;
  bool force_;
};

// The outcome the report names for an exit status.
std::string_view OutcomeOf(int exitStatus, bool declined);

// Whether the record holds a row that has been committed.
bool AnyCommitted(const std::vector<onboarding::RecordedChange>& changes);
// The committed rows, one line each as the change table heads them ("Entry 1  FIRMEN  insert
// MANDANT=1, ..."), every value shown as Shown shows it.
std::vector<std::string> CommittedRowLines(const std::vector<onboarding::RecordedChange>& changes);

}  // namespace zarno::cli
