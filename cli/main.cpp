#include <clocale>

#include "cli/Cli.h"

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  return tvx::cli::Main(argc, argv);
}
