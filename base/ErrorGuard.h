// The stand-in for the window toolkit's default handler of unhandled errors: every slot,
// lambda and event override of a form runs its body through Guarded.
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace zarno::base {

// The message of an exception: what() for std::exception, a fixed text for anything else.
std::string ExceptionMessage(const std::exception_ptr& error);

// Shows the error's message in a modal box with the error icon and ApplicationTitle() as
// caption. Never throws: when the box itself fails, the message goes to stderr.
void ShowUnhandledError(const std::exception_ptr& error) noexcept;

// Runs fn; an exception escaping it is shown by ShowUnhandledError and the call returns
// normally. Returns whether fn finished without an error.
template <typename Fn>
bool Guarded(Fn&& fn) noexcept {
  try {
    std::forward<Fn>(fn)();
    return true;
  } catch (...) {
    ShowUnhandledError(std::current_exception());
    return false;
  }
}

}  // namespace zarno::base
