#include "tools/datahub-sim/SimMain.h"

int main(int argc, char** argv) {
  return tvx::sim::RunDatahubSim(argc, argv);
}
