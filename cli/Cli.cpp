#include "cli/Cli.h"

#include <exception>
#include <iostream>

#include "base/ControlCharacters.h"
#include "cli/PlainBytes.h"
#include "config/Settings.h"

namespace zarno::cli {
namespace {

constexpr std::string_view kProgram = "zarno-onboard";

void PrintUsage(std::ostream& out, const CommandTable& commands) {
  out << "Usage: " << kProgram << " [--help] [--version] COMMAND [ARGUMENTS...]\n"
      << "\n"
      << "Connects a ZARNO tenant to the TVXDataHUB message exchange.\n"
      << "\n"
      << "Commands:\n";
  if (commands.Commands().empty()) out << "  (none yet)\n";
  for (const Command& command : commands.Commands())
    out << "  " << command.usage << "\n      " << command.summary << "\n";
  out << "\n"
      << "Options:\n"
      << "  --help     show this help and exit\n"
      << "  --version  show the version and exit\n"
      << "\n"
      << "Run '" << kProgram << " COMMAND --help' for the usage of one command.\n";
}

void PrintCommandUsage(std::ostream& out, const Command& command) {
  out << "Usage: " << kProgram << " " << command.usage << "\n" << command.summary << "\n";
}

int UsageFailure(Streams& streams, const std::string& message, const CommandTable& commands) {
  streams.err << kProgram << ": " << Shown(message) << "\n";
  PrintUsage(streams.err, commands);
  return kExitUsage;
}

}  // namespace

std::string Shown(std::string_view text) {
  const std::size_t shown = base::ShownLength(text);
  std::string out = base::EscapeControlCharacters(text.substr(0, shown));
  if (shown < text.size()) out += base::CutNote(text.size());
  return out;
}

void AppendShown(std::string& out, std::string_view text) {
  const std::string_view part = text.substr(0, base::ShownLength(text));
  std::size_t at = 0;
  while (at < part.size()) {
    std::size_t end = PlainRunEnd(part, at, PlainBytes::Printable);
    out.append(part.substr(at, end - at));
    at = end;
    while (end < part.size() && !IsPlain(part[end], PlainBytes::Printable)) ++end;
    if (end > at) out.append(base::EscapeControlCharacters(part.substr(at, end - at)));
    at = end;
  }
  if (part.size() < text.size()) out.append(base::CutNote(text.size()));
}

void CommandTable::Add(Command command) {
  if (Find(command.name)) throw std::logic_error("command added twice: " + command.name);
  commands_.push_back(std::move(command));
}

const Command* CommandTable::Find(std::string_view name) const {
  for (const Command& command : commands_)
    if (command.name == name) return &command;
  return nullptr;
}

int Run(const std::vector<std::string>& arguments, const CommandTable& commands, Streams& streams) {
  if (arguments.empty()) return UsageFailure(streams, "a command is missing", commands);
  const std::string& first = arguments.front();
  if (first == "--help" || first == "-h") {
    PrintUsage(streams.out, commands);
    return kExitOk;
  }
  if (first == "--version") {
    streams.out << kProgram << " " << ZARNO_VERSION << "\n";
    return kExitOk;
  }
  if (first.starts_with("-"))
    return UsageFailure(streams, "unrecognized option '" + first + "'", commands);
  const Command* command = commands.Find(first);
  if (!command) return UsageFailure(streams, "unknown command '" + first + "'", commands);

  const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
  if (!rest.empty() && (rest.front() == "--help" || rest.front() == "-h")) {
    PrintCommandUsage(streams.out, *command);
    return kExitOk;
  }
  try {
    return command->handler(rest, streams);
  } catch (const UsageError& e) {
    streams.err << kProgram << " " << command->name << ": " << Shown(e.what()) << "\n";
    PrintCommandUsage(streams.err, *command);
    return kExitUsage;
  } catch (const config::SettingsError& e) {
    streams.err << kProgram << ": " << Shown(e.what()) << "\n";
    return kExitUsage;
  } catch (const std::exception& e) {
    streams.err << kProgram << ": " << Shown(e.what()) << "\n";
    return kExitEscaped;
  } catch (...) {
    streams.err << kProgram << ": unknown error\n";
    return kExitEscaped;
  }
}

int Main(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  Streams streams{std::cin, std::cout, std::cerr};
  const int status = Run(arguments, ToolCommands(), streams);
  std::cout.flush();
  return status;
}

}  // namespace zarno::cli
