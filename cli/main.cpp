#include <clocale>

#include "cli/Cli.h"
#include "platform/ProcessHardening.h"

int main(int argc, char** argv) {
  // The password, the PIN and the API key must not reach a core file.
  tvx::platform::DisableCoreDumps();
  // A run started with stdout closed must not write its log into the report or a database.
  tvx::platform::ReserveClosedStandardStreams();
  std::setlocale(LC_ALL, "");
  return tvx::cli::Main(argc, argv);
}
