#include "tools/datahub-sim/SimMain.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/PrivateFiles.h"
#include "platform/Process.h"
#include "tools/datahub-sim/SimServer.h"
#include "tools/datahub-sim/SimWsdl.h"

namespace zarno::sim {
namespace {

constexpr std::string_view kUsage =
    "usage: datahub-sim --fixture FILE [--port N] [--cert FILE --key FILE] [--strict]\n"
    "                   [--port-file FILE] [--pid-file FILE] [--record-dir DIR] [--quiet]\n"
    "                   [--wsdl-file FILE]\n"
    "       datahub-sim --wsdl [--fixture FILE] [--port N] [--cert FILE --key FILE]\n"
    "Serves the TVXDataHUB operations on 127.0.0.1 from a JSON fixture, over HTTPS when a\n"
    "certificate and key are given. Port 0 (the default) picks a free port; the first line on\n"
    "stdout is \"listening on 127.0.0.1:PORT\". Stops cleanly on SIGTERM or SIGINT.\n"
    "Any well-formed SOAP 1.1 request for an operation is answered; --strict refuses every\n"
    "request that is not exactly in the form this project's client writes.\n"
    "The service description is served at the address with ?wsdl; --wsdl prints it (for the\n"
    "fixture's namespace, with the address the options give) and exits; --wsdl-file serves\n"
    "FILE there instead, as it is.\n";

struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Arguments {
  std::filesystem::path fixture;
  SimServerOptions server;
  std::filesystem::path portFile;
  std::filesystem::path pidFile;
  bool quiet = false;
  bool printWsdl = false;
  std::filesystem::path wsdlFile;
};

int PortFrom(const std::string& text) {
  std::size_t used = 0;
  int port = -1;
  try {
    port = std::stoi(text, &used);
  } catch (const std::exception&) {
  }
  if (used != text.size() || port < 0 || port > 65535) {
    throw UsageError("--port takes a number from 0 to 65535, not \"" + text + "\"");
  }
  return port;
}

Arguments Parse(int argc, char** argv) {
  Arguments args;
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    const auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw UsageError(std::string(option) + " needs a value");
      return argv[++i];
    };
    if (option == "--fixture") {
      args.fixture = value();
    } else if (option == "--port") {
      args.server.port = PortFrom(value());
    } else if (option == "--cert") {
      args.server.certFile = value();
    } else if (option == "--key") {
      args.server.keyFile = value();
    } else if (option == "--port-file") {
      args.portFile = value();
    } else if (option == "--pid-file") {
      args.pidFile = value();
    } else if (option == "--record-dir") {
      args.server.recordDir = value();
    } else if (option == "--quiet") {
      args.quiet = true;
    } else if (option == "--strict") {
      args.server.requestForm = RequestForm::kStrict;
    } else if (option == "--wsdl-file") {
      args.wsdlFile = value();
    } else if (option == "--wsdl") {
      args.printWsdl = true;
    } else {
      throw UsageError("unknown option " + std::string(option));
    }
  }
  if (args.fixture.empty() && !args.printWsdl) throw UsageError("--fixture is required");
  if (args.server.certFile.empty() != args.server.keyFile.empty()) {
    throw UsageError("--cert and --key go together");
  }
  return args;
}

// The address the options give: https with a certificate, the port unless it is left to the
// system.
std::string LocationFor(const SimServerOptions& options) {
  std::string url = std::string(options.certFile.empty() ? "http" : "https") + "://" + kSimHost;
  if (options.port != 0) url += ":" + std::to_string(options.port);
  return url + kSimPath;
}

int PrintWsdl(const Arguments& args) {
  try {
    const SimFixture fixture = args.fixture.empty() ? SimFixture{} : LoadSimFixture(args.fixture);
    std::cout << ServiceWsdl(fixture.targetNamespace, LocationFor(args.server)) << std::flush;
    return std::cout ? 0 : 1;
  } catch (const std::exception& error) {
    std::cerr << error.what() << std::endl;
    return 1;
  }
}

// The description --wsdl-file names, served as it is.
std::string ReadDescriptionFile(const std::filesystem::path& file) {
  std::error_code error;
  std::ifstream in(file, std::ios::binary);
  if (!std::filesystem::is_regular_file(file, error) || !in)
    throw std::runtime_error("datahub-sim: cannot read the description " + file.string());
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Written whole to a file made anew and renamed into place, so a reader never sees half a
// number, and never through a link someone put at either name.
void WriteNumberFile(const std::filesystem::path& file, long number) {
  platform::ReplacePrivateFile(file, std::to_string(number) + "\n");
}

}  // namespace

int RunDatahubSim(int argc, char** argv) {
  Arguments args;
  try {
    if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
      std::cout << kUsage;
      return 0;
    }
    args = Parse(argc, argv);
  } catch (const UsageError& error) {
    std::cerr << "datahub-sim: " << error.what() << "\n" << kUsage;
    return 2;
  }
  if (args.printWsdl) return PrintWsdl(args);

  // Taken before any thread starts, so that every thread leaves them to the wait below.
  platform::EndRequests endRequests;

  try {
    if (!args.quiet) args.server.log = &std::cerr;
    if (!args.wsdlFile.empty()) args.server.description = ReadDescriptionFile(args.wsdlFile);
    SimServer server(LoadSimFixture(args.fixture), args.server);
    server.Start();
    // The files exist before the first line appears, so a reader of that line finds them.
    if (!args.portFile.empty()) WriteNumberFile(args.portFile, server.Port());
    if (!args.pidFile.empty())
      WriteNumberFile(args.pidFile, static_cast<long>(platform::CurrentProcessId()));

    std::cout << "listening on " << kSimHost << ":" << server.Port() << "\n"
              << "url " << server.Url() << std::endl;
    endRequests.Wait();
    server.Stop();
    std::error_code ignored;
    if (!args.pidFile.empty()) std::filesystem::remove(args.pidFile, ignored);
    if (!args.portFile.empty()) std::filesystem::remove(args.portFile, ignored);
    if (!args.quiet) std::cerr << "datahub-sim: stopped" << std::endl;
    return 0;
  } catch (const std::exception& error) {
    std::cerr << error.what() << std::endl;
    return 1;
  }
}

}  // namespace zarno::sim
