// Every text of the run log and of the two boxes around it, as the operator reads it. A step
// begins with "-> ", its outcome with "  -> ", an error with "** ". Formats are for TVXFormat.
#pragma once

#include <string_view>

namespace zarno::onboarding {

// Boxes of the page flow (also the command line's messages on stderr).
// After a failed login; the wizard then goes back to the database page.
inline constexpr std::string_view kLoginFailedMessage =
    "Datenbank login nicht möglich. Bitte prüfen Sie Benuztzer/Passwort.";
// When the key or the PIN is missing; the wizard then goes back to the key page.
inline constexpr std::string_view kKeyOrPinMissingMessage =
    "Bitte tragen Sie den  Onboarding Key/Pin ein.";
// When the key or the PIN holds a control character or is no valid UTF-8 text; the wizard then
// goes back to the key page as well.
inline constexpr std::string_view kKeyOrPinInvalidMessage =
    "Der Onboarding Key/Pin enthält Steuerzeichen oder ungültige Zeichen. Bitte prüfen Sie die "
    "Eingabe.";

// Header lines of a run, in their order, between them the empty lines of the log page.
inline constexpr std::string_view kDatenbankLineFormat = "Datenbank: %s";
inline constexpr std::string_view kTenantLineFormat = "Mandant: %d";
inline constexpr std::string_view kBenutzerIdLineFormat = "Benutzer-ID: %s";
inline constexpr std::string_view kDatumLineFormat = "Datum: %s";
inline constexpr std::string_view kStartLine = "Start Onboarding Prozess";

// Closing lines: the first only after a completed run.
inline constexpr std::string_view kCompletedLine = "Onboarding abgeschlossen.";
inline constexpr std::string_view kStartZarnoLine =
    "Bitte starten Sie ZARNO und führen die Datensynchronisation aus.";

// A run refused before the service call.
inline constexpr std::string_view kInvalidTenantLineFormat =
    "** Fehler: Mandant %d ist keine gültige Mandantennummer.";
inline constexpr std::string_view kUnknownTenantLineFormat =
    "** Fehler: Mandant %d ist in der Datenbank nicht vorhanden.";
inline constexpr std::string_view kNotConnectedLine =
    "** Fehler: Keine Verbindung zur Datenbank. Bitte melden Sie sich erneut an.";

// The service call and its answer.
inline constexpr std::string_view kGetOnboardingInfoLine = "-> GetOnboardingInfo";
inline constexpr std::string_view kExceptionLineFormat = "** Exception: %s";
inline constexpr std::string_view kReturnCodeLineFormat = "** Fehler: %d -> %s";
inline constexpr std::string_view kCheckKeyAndPinLine =
    "** Bitte prüfen Sie den Onboarding Key/Pin";
inline constexpr std::string_view kNoReturnCodeLine =
    "** Fehler: Die Antwort des Dienstes enthält keinen Rückgabecode.";
inline constexpr std::string_view kNoOnboardingListLine =
    "** Fehler: Die Antwort des Dienstes enthält keine Onboarding-Liste.";
inline constexpr std::string_view kEmptyEntryLine =
    "** Fehler: Die Onboarding-Liste enthält einen leeren Eintrag.";

// One entry of the answer.
inline constexpr std::string_view kEntryLineFormat = "Unternehmen: %s Firma: %s %s";
inline constexpr std::string_view kCheckCompanyLine = "-> Prüfe Unternehmen";
inline constexpr std::string_view kCompanyExistsLine = "  -> Unternehmen -> Exists";
inline constexpr std::string_view kCompanyInsertLine = "  -> Unternehmen -> Insert";
inline constexpr std::string_view kCheckEMailCompanyLine = "-> Prüfe E-Mail Unternehmen";
inline constexpr std::string_view kEMailCompanyEditLine = "  -> E-Mail Unternehmen -> Edit";
inline constexpr std::string_view kEMailCompanyInsertLine = "  -> E-Mail Unternehmen -> Insert";
inline constexpr std::string_view kVendorLine = "-> Firmen Basisdaten";
inline constexpr std::string_view kVendorEditLine = "  -> E-Mail Firma -> Edit";
inline constexpr std::string_view kVendorInsertLine = "  -> E-Mail Firma -> Insert";

// Ends a line cut to its first kShownTextBytes bytes, with the line's whole length in bytes.
inline constexpr std::string_view kCutLineNoteFormat = " ... (gekürzt, %s Bytes insgesamt)";

// A failed insert, with the error's message: the vendor's names its statement.
inline constexpr std::string_view kInsertFailedLineFormat = "** Fehler: %s";
inline constexpr std::string_view kVendorInsertFailedLineFormat =
    "** Exception: (InsertFirmaQuery): %s";

}  // namespace zarno::onboarding
