#include <clocale>

#include "cli/Cli.h"
#include "platform/ProcessHardening.h"

int main(int argc, char** argv) {
  // The password, the PIN and the API key must not reach a core file.
  zarno::platform::DisableCoreDumps();
  // A run started with stdout closed must not write its log into the report or a database.
  zarno::platform::ReserveClosedStandardStreams();
  std::setlocale(LC_ALL, "");
  return zarno::cli::Main(argc, argv);
}
