#include "base/ErrorGuard.h"

#include <cstdio>

#include "base/ApplicationTitle.h"
#include "base/MessageBox.h"

namespace zarno::base {

std::string ExceptionMessage(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Unknown exception";
  }
}

void ShowUnhandledError(const std::exception_ptr& error) noexcept {
  std::string message;
  try {
    message = ExceptionMessage(error);
    PresentMessage({ApplicationTitle(), message, MsgDlgType::mtError, mbOK, 0});
  } catch (...) {
    std::fprintf(stderr, "%s\n", message.c_str());
  }
}

}  // namespace zarno::base
