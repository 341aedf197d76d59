// Exception kinds of the remoting layer. Their class names are part of the protocol: a SOAP
// fault names its kind in the fault code, and the field-read error quotes the kind it wraps.
#pragma once

#include <exception>
#include <new>
#include <stdexcept>
#include <string>

namespace zarno::datahub {

class EROException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  // The kind's name as the remoting layer spells it ("EROException").
  virtual const char* ClassName() const noexcept { return "EROException"; }
};

#define ZARNO_RO_EXCEPTION(Name, Base)                                \
  class Name : public Base {                                          \
   public:                                                            \
    using Base::Base;                                                 \
    const char* ClassName() const noexcept override { return #Name; } \
  }

// Transport failures; carries the transport's error code (a libcurl code, or the HTTP status).
class EROWinInetHttpException : public EROException {
 public:
  EROWinInetHttpException(const std::string& message, int errorCode)
      : EROException(message), errorCode_(errorCode) {}
  const char* ClassName() const noexcept override { return "EROWinInetHttpException"; }
  int ErrorCode() const noexcept { return errorCode_; }

 private:
  int errorCode_;
};

ZARNO_RO_EXCEPTION(EROChannelBusy, EROException);
ZARNO_RO_EXCEPTION(EROUnregisteredServerException, EROException);
ZARNO_RO_EXCEPTION(EROUnknownType, EROException);
ZARNO_RO_EXCEPTION(EROMessageTooLarge, EROException);
ZARNO_RO_EXCEPTION(EROSessionNotFound, EROException);
ZARNO_RO_EXCEPTION(EROSessionExpired, EROException);
ZARNO_RO_EXCEPTION(SessionNotFoundException, EROException);
ZARNO_RO_EXCEPTION(SessionDoesNotHaveRequiredRolesException, EROException);
ZARNO_RO_EXCEPTION(EROUnknownServiceMethod, EROException);
ZARNO_RO_EXCEPTION(UnknownServiceMethodException, EROException);

#undef ZARNO_RO_EXCEPTION

// A value that does not convert to the type asked for ("Cannot assign a %s to a %s", a text
// that is no integer). Not a remoting kind: the runtime's own conversion error.
class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  const char* ClassName() const noexcept { return "EConvertError"; }
};

// The class name of any failure as the field-read error and the fault mapping quote it: the
// remoting kind's own name, "EConvertError", "EOutOfMemory" for an exhausted allocator, else
// "Exception".
inline const char* ExceptionClassName(const std::exception& error) noexcept {
  if (const auto* remoting = dynamic_cast<const EROException*>(&error))
    return remoting->ClassName();
  if (const auto* conversion = dynamic_cast<const EConvertError*>(&error)) {
    return conversion->ClassName();
  }
  if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) return "EOutOfMemory";
  return "Exception";
}

}  // namespace zarno::datahub
