#include "tools/datahub-sim/SimMain.h"

int main(int argc, char** argv) {
  return zarno::sim::RunDatahubSim(argc, argv);
}
