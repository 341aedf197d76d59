#include "app/StartTable.h"

#include <exception>

namespace zarno::app {

void StartTable::Start() {
  try {
    while (entered_ < rows_.size()) {
      const StartRow& row = rows_[entered_++];
      if (row.start) row.start();
    }
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    try {
      Stop();
    } catch (...) {
      // The start error is the one that counts.
    }
    std::rethrow_exception(error);
  }
}

void StartTable::Stop() {
  std::exception_ptr firstError;
  while (entered_ > 0) {
    const StartRow& row = rows_[--entered_];
    if (!row.stop) continue;
    try {
      row.stop();
    } catch (...) {
      if (!firstError) firstError = std::current_exception();
    }
  }
  if (firstError) std::rethrow_exception(firstError);
}

}  // namespace zarno::app
