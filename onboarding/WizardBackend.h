// The seam between the wizard form (or the command line) and the working steps: the database
// login, the onboarding run and the log-off at the end.
#pragma once

#include <string>
#include <string_view>

namespace zarno::onboarding {

// The four fields of the database page, as typed.
struct DatabasePageValues {
  std::string Datenbank;   // EditDatenbank: the database alias
  std::string Mandant;     // EditMandant: the tenant number as text ("0001")
  std::string BenutzerID;  // EditBenutzerID
  std::string Passwort;    // EditPasswort
};

// Everything a run reads: the database page and the key page, as typed.
struct RunValues {
  DatabasePageValues Database;
  std::string OnboardingKey;  // cxEditOnboardingKey
  std::string OnboardingPIN;  // cxEditOnboardingPIN
};

// The run log: the wizard's MemoLog, or stdout for the command line.
class LineSink {
 public:
  virtual ~LineSink() = default;
  // Appends one line at the end; an empty line is the empty text.
  virtual void DisplayMessage(std::string_view Line) = 0;
  // Empties the log at the start of a run.
  virtual void ClearLogs() = 0;
  // Called during long waits (the service call) so that a window can repaint; a front end
  // without a window does nothing.
  virtual void Idle() {}
  // Makes the lines written so far visible; called before the service call and before the
  // run's rows are committed, so that a log that holds lines back never loses the line of a
  // committed row. A log that shows each line as it comes does nothing.
  virtual void Flush() {}
};

// A sink that hands every call on to another one: the base of the sinks that change or watch
// some of the calls, so that a call such a sink does not override still reaches the log.
class ForwardingLineSink : public LineSink {
 public:
  explicit ForwardingLineSink(LineSink& target) : target_(target) {}
  void DisplayMessage(std::string_view Line) override { target_.DisplayMessage(Line); }
  void ClearLogs() override { target_.ClearLogs(); }
  void Idle() override { target_.Idle(); }
  void Flush() override { target_.Flush(); }

 protected:
  LineSink& Target() { return target_; }

 private:
  LineSink& target_;
};

// The login, the run and the log-off, as the wizard and the command line call them. The
// implementation owns the database session.
class WizardBackend {
 public:
  virtual ~WizardBackend() = default;
  // Logs the session on under the operator's (or the mapped internal) account. False when the
  // database reported an error; other errors propagate.
  virtual bool DoDBLogin(const DatabasePageValues& values) = 0;
  // Called by the log page before it starts a run whose key and PIN can be sent, before its
  // first line: a backend that keeps a record of every run makes it here. Throws when the run
  // must not start; the message says why.
  virtual void PrepareRun(const RunValues& values) { static_cast<void>(values); }
  // The onboarding run through the session the last login left connected; writes its lines to
  // log. False when the service call failed or gave a non-zero return code; errors of the
  // database steps that the run does not survive propagate.
  virtual bool DoOnboaring(const RunValues& values, LineSink& log) = 0;
  // Logs the session off when it is connected (the window closing, the command line ending).
  virtual void LogOff() = 0;
};

}  // namespace zarno::onboarding
