#include "cli/CommandLine.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <iostream>
#include <istream>
#include <memory>

#include "cli/Cli.h"
#include "platform/Console.h"
#include "platform/Environment.h"

namespace zarno::cli {

std::optional<std::string> ParsedArguments::Value(std::string_view name) const {
  const auto found = values.find(name);
  if (found == values.end()) return std::nullopt;
  return found->second;
}

ParsedArguments ParseArguments(const std::vector<std::string>& arguments,
                               std::span<const KnownOption> options) {
  ParsedArguments parsed;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (optionsEnded || argument == "-" || !argument.starts_with("-")) {
      parsed.positional.push_back(argument);
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    if (!argument.starts_with("--")) throw UsageError("unrecognized option '" + argument + "'");
    const std::size_t equals = argument.find('=');
    const std::string name =
        argument.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    const auto known = std::find_if(options.begin(), options.end(),
                                    [&](const KnownOption& option) { return option.name == name; });
    if (known == options.end()) throw UsageError("unrecognized option '--" + name + "'");
    if (!known->takesValue) {
      if (equals != std::string::npos)
        throw UsageError("option '--" + name + "' doesn't allow an argument");
      parsed.flags.insert(name);
      continue;
    }
    std::string value;
    if (equals != std::string::npos) {
      value = argument.substr(equals + 1);
    } else if (i + 1 < arguments.size()) {
      value = arguments[++i];
    } else {
      throw UsageError("option '--" + name + "' requires an argument");
    }
    // "--report --dry-run" is an option forgotten its value, never a file named "--dry-run".
    if (value.starts_with("--"))
      throw UsageError("option '--" + name + "' requires an argument, not '" + value +
                       "': no value starts with \"--\"");
    parsed.values[name] = std::move(value);
  }
  return parsed;
}

void ExpectPositionalCount(const ParsedArguments& parsed, std::size_t least, std::size_t most) {
  const std::size_t count = parsed.positional.size();
  if (count < least) throw UsageError("missing argument");
  if (count > most) throw UsageError("unexpected argument '" + parsed.positional[most] + "'");
}

int TenantNumberArgument(std::string_view text, std::string_view what) {
  int number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || number < 1)
    throw UsageError(std::string(what) + " must be a tenant number of 1 or more, not '" +
                     std::string(text) + "'");
  return number;
}

SecretInput::SecretInput(std::istream& in)
    : in_(in),
      terminal_(&in == &std::cin && platform::IsTerminal(platform::StandardStream::Input)) {}

namespace {

[[noreturn]] void ThrowLineTooLong(std::string_view what) {
  throw UsageError("the " + std::string(what) + " line on stdin is longer than " +
                   std::to_string(kMaxSecretLineLength) + " bytes");
}

}  // namespace

bool SecretInput::ReadLine(std::string& line, std::string_view what) {
  line.clear();
  std::streambuf& buffer = *in_.rdbuf();
  for (;;) {
    const int c = buffer.sbumpc();
    if (c == std::char_traits<char>::eof()) {
      in_.setstate(std::ios::eofbit);
      return !line.empty();
    }
    if (c == '\n') return true;
    // One more than the limit may be a carriage return, which Read removes.
    if (line.size() > kMaxSecretLineLength) ThrowLineTooLong(what);
    line.push_back(static_cast<char>(c));
  }
}

std::string SecretInput::Read(const char* variable, std::string_view what) {
  if (auto value = platform::EnvironmentValue(variable)) return *value;
  std::string line;
  bool read = false;
  if (terminal_) {
    // Asked on the terminal it is typed on (stderr may go to a file); on stderr when that
    // terminal cannot be written.
    const std::unique_ptr<platform::InputTerminal> screen = platform::InputTerminal::Open();
    const auto ask = [&screen](std::string_view text) {
      if (!screen || !screen->Write(text)) std::cerr << text << std::flush;
    };
    ask("zarno-onboard: " + std::string(what) + ": ");
    const platform::EchoOff echoOff;
    read = ReadLine(line, what);
    ask("\n");
  } else {
    read = ReadLine(line, what);
  }
  if (!read)
    throw UsageError("no " + std::string(what) + ": set " + variable +
                     " or give it as the next line on stdin");
  if (line.ends_with('\r')) line.pop_back();
  if (line.size() > kMaxSecretLineLength) ThrowLineTooLong(what);
  return line;
}

}  // namespace zarno::cli
