// A child for the child-process tests that needs no shell: each argument pair is one step.
//   exit N     ends with status N
//   sleep S    sleeps S seconds
//   out TEXT   writes TEXT and a line break to stdout
//   err TEXT   writes TEXT and a line break to stderr
//   env NAME   writes the value of NAME (empty when unset) to stdout
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

int main(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string step = argv[i];
    const char* value = argv[i + 1];
    if (step == "exit") return std::atoi(value);
    if (step == "sleep") std::this_thread::sleep_for(std::chrono::seconds(std::atoi(value)));
    if (step == "out" || step == "env") {
      const char* text = step == "out" ? value : std::getenv(value);
      std::printf("%s\n", text != nullptr ? text : "");
      std::fflush(stdout);
    }
    if (step == "err") std::fprintf(stderr, "%s\n", value);
  }
  return 0;
}
