// The command-line front end zarno-onboard: GNU-style options and a table of commands.
#pragma once

#include <functional>
#include <iosfwd>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

namespace zarno::cli {

// Exit statuses shared by every command.
inline constexpr int kExitOk = 0;
inline constexpr int kExitServiceFailure =
    1;  // service failure, non-zero return code, refused reply
inline constexpr int kExitLoginFailed = 2;
inline constexpr int kExitUsage = 3;          // bad command line or settings
inline constexpr int kExitEscaped = 4;        // an error escaped the command
inline constexpr int kExitRunWithErrors = 5;  // run completed but wrote "** " error lines
// Rows were committed, but the run log on stdout or the record (--report) is incomplete.
inline constexpr int kExitCommittedIncomplete = 6;

// A text from outside (the service, a database, the settings, an error) as every command
// prints it: control characters and invalid UTF-8 shown as \xHH, so none reaches the terminal;
// a text longer than base::kShownTextBytes cut there, followed by base::CutNote.
std::string Shown(std::string_view text);
// Shown(text) appended to out, for long listings: runs of printable ASCII are copied as they
// are, only the bytes between them are looked at (a UTF-8 sequence never holds an ASCII byte,
// so the result is Shown(text)'s).
void AppendShown(std::string& out, std::string_view text);

// The streams a command talks through; tests hand in their own.
struct Streams {
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
};

// Thrown by a handler for arguments it cannot use: the message and the command's usage line go
// to stderr, exit status kExitUsage.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using CommandHandler = std::function<int(const std::vector<std::string>& arguments, Streams&)>;

struct Command {
  std::string name;     // "aliases"
  std::string usage;    // "aliases"  (what follows the program name)
  std::string summary;  // one line for --help
  CommandHandler handler;
};

class CommandTable {
 public:
  // Adds a command; a second command of the same name is a programming error (logic_error).
  void Add(Command command);
  const Command* Find(std::string_view name) const;
  const std::vector<Command>& Commands() const { return commands_; }

 private:
  std::vector<Command> commands_;
};

// The tool's commands, in the order --help lists them.
CommandTable ToolCommands();

// The whole program: "--help" and "--version" (before any command), then the command named by
// the first argument with the rest as its arguments; "COMMAND --help" prints its usage.
int Run(const std::vector<std::string>& arguments, const CommandTable& commands, Streams& streams);

// Run over argv with the standard streams and ToolCommands().
int Main(int argc, char** argv);

}  // namespace zarno::cli
