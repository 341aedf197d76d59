// zarno-onboard web: the wizard in a browser. `web serve` is the gateway (in the foreground
// until SIGTERM or SIGINT); `web session`, `web sessions` and `web end N` ask it through its
// control socket.
#include <charconv>
#include <ostream>

#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "config/Settings.h"
#include "platform/Process.h"
#include "web/GatewayOptions.h"
#include "web/WebGateway.h"

namespace zarno::cli {
namespace {

// The second member is true where the option takes a value, as all of these do.
constexpr KnownOption kServeOptions[] = {
    {"listen", true},       {"cert", true},  {"key", true},
    {"public-url", true},   {"grace", true}, {"first-connection", true},
    {"max-sessions", true},
};

// Accepts a text only when all of it is one decimal number in the range. from_chars takes no
// leading space or plus sign, so " 5" and "+5" fail, "12x" leaves end short of the text's end, and
// a number too large for int sets error. All of these give the one message.
int Count(const std::string& text, int least, int most, const std::string& what) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < least || value > most)
    throw UsageError(what + " takes a number from " + std::to_string(least) + " to " +
                     std::to_string(most));
  return value;
}

int Serve(const ParsedArguments& parsed, Streams& streams) {
  // Held back before anything starts, so that SIGTERM and SIGINT end the sessions first.
  platform::EndRequests endRequests;
  // Whoever reads the output may go; the sessions are ended all the same.
  platform::IgnoreBrokenPipes();
  web::GatewayOptions options;
  const config::Settings settings = config::LoadSettings();
  try {
    // The order decides who wins: the settings first, then the command line over them, and
    // CompleteOptions last, on the merged result. A GatewayOptionsError from any of the three
    // becomes a usage error.
    web::ApplyWebSettings(settings, options);
    ApplyServeOptions(parsed, options);
    web::CompleteOptions(options);
  } catch (const web::GatewayOptionsError& error) {
    throw UsageError(error.what());
  }
  // endl flushes, so a line shows as soon as it is reported, also when the output is a pipe. The
  // lambda refers to streams, which outlives the gateway.
  options.report = [&streams](const std::string& line) { streams.out << line << std::endl; };
  web::WebGateway gateway(std::move(options));
  streams.out << "Gateway on " << gateway.Options().publicURL << " (folder "
              << gateway.Options().folder.string() << "); sessions: zarno-onboard web session\n";
  // Serve holds this thread until the gateway ends; without the flush the line could stay in the
  // buffer till then.
  streams.out.flush();
  // Waits zero milliseconds, so the gateway can ask for an end request without being held up.
  gateway.Serve([&endRequests] { return endRequests.CameWithin(std::chrono::milliseconds(0)); });
  streams.out << "Gateway ended; every session with it.\n";
  return kExitOk;
}

// serve runs the gateway in this process; the other words are turned into a request to a gateway
// that is already running.
int WebHandler(const std::vector<std::string>& arguments, Streams& streams) {
  if (arguments.empty()) throw UsageError("web needs serve, session, sessions or end N");
  const std::string& what = arguments.front();
  const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
  if (what == "serve") {
    const ParsedArguments parsed = ParseArguments(rest, kServeOptions);
    ExpectPositionalCount(parsed, 0, 0);
    return Serve(parsed, streams);
  }
  std::string request;
  if (what == "session" || what == "sessions") {
    if (!rest.empty()) throw UsageError("web " + what + " takes no arguments");
    request = what;
  } else if (what == "end") {
    if (rest.size() != 1) throw UsageError("web end takes a session's number");
    // The number is written anew from its value, so "007" is sent as "end 7".
    request = "end " + std::to_string(Count(rest.front(), 1, 999999999, "web end"));
  } else {
    throw UsageError("unknown web command '" + what + "'");
  }
  std::filesystem::path folder;
  try {
    folder = web::RuntimeFolder();
  } catch (const web::GatewayOptionsError& error) {
    throw UsageError(error.what());
  }
  // A failed request to the gateway gets a message and the service failure status, unlike a wrong
  // command or runtime folder, which throws UsageError.
  try {
    streams.out << web::AskGateway(folder, request);
  } catch (const std::runtime_error& error) {
    streams.err << "zarno-onboard web " << what << ": " << Shown(error.what()) << "\n";
    return kExitServiceFailure;
  }
  return kExitOk;
}

}  // namespace

// An option not given leaves its field as it was, so the value from the settings or the default
// stays in force. Both times are limited to 86400 seconds, one day.
void ApplyServeOptions(const ParsedArguments& parsed, web::GatewayOptions& options) {
  if (const auto listen = parsed.Value("listen")) web::ApplyListenAddress(*listen, options);
  if (const auto cert = parsed.Value("cert")) options.certificateFile = *cert;
  if (const auto key = parsed.Value("key")) options.keyFile = *key;
  if (const auto url = parsed.Value("public-url")) options.publicURL = *url;
  if (const auto grace = parsed.Value("grace"))
    options.grace = std::chrono::seconds(Count(*grace, 1, 86400, "--grace"));
  if (const auto first = parsed.Value("first-connection"))
    options.firstConnection = std::chrono::seconds(Count(*first, 1, 86400, "--first-connection"));
  if (const auto most = parsed.Value("max-sessions"))
    options.maxSessions = Count(*most, 1, 64, "--max-sessions");
}

std::span<const KnownOption> ServeOptions() {
  return kServeOptions;
}

Command WebCommand() {
  return {"web",
          "web serve [--listen ADDR:PORT] [--cert FILE --key FILE] [--public-url URL]\n"
          "      [--grace SECONDS] [--first-connection SECONDS] [--max-sessions N]\n"
          "    | web session | web sessions | web end N",
          "the wizard in a web browser: `serve` runs the gateway (websockify with TLS, one\n"
          "      Xvnc and wizard per session) until SIGTERM or Ctrl+C; `session` asks it for a\n"
          "      session and prints its link (the link is the key to the session: hand it to\n"
          "      one operator only); `sessions` lists them; `end N` ends one",
          WebHandler};
}

}  // namespace zarno::cli
