// The texts of the wizard window as the operator reads them: the page headers, the
// introduction, the field labels and the button captions. The boxes of the page flow say what
// the command line says too, so their texts live with the run log's (onboarding/RunLogTexts.h).
#pragma once

namespace zarno::wizard {

// Header title and description of each page, in page order.
inline constexpr char kEinleitungPageTitle[] = "ZARNO - Onboarding Process";
inline constexpr char kEinleitungPageDescription[] = "";
inline constexpr char kDatabasePageTitle[] = "Datenbank Verbindung";
inline constexpr char kDatabasePageDescription[] = "Bitte wählen Sie Ihre Datenbank aus:";
inline constexpr char kMessqueuePageTitle[] = "MessageQueue Server";
inline constexpr char kMessqueuePageDescription[] =
    "Bitte geben Sie Ihren Onboarding Key und PIN ein:";
inline constexpr char kLogPageTitle[] = "Onboarding ...";
inline constexpr char kLogPageDescription[] =
    "Bitte warten Sie während das System den Onboarding Prozess durchführt";

// cxLabel1 on the introduction page.
inline constexpr char kIntroductionText[] =
    "Im folgenden wird das System Sie durch Anbindung an das Unternehmenssystem führen.";

// The labels above the fields.
inline constexpr char kDatenbankLabel[] = "Datenbank";
inline constexpr char kTenantLabel[] = "Mandant";
inline constexpr char kBenutzerIdLabel[] = "Benutzer-ID";
inline constexpr char kPasswortLabel[] = "Passwort";
inline constexpr char kOnboardingKeyLabel[] = "Onboarding Key";
inline constexpr char kOnboardingPinLabel[] = "Onboarding PIN";

// The tool tips of the fields whose button the keyboard reaches as well.
inline constexpr char kDatenbankToolTip[] = "Datenbank auswählen: F4 oder Alt+Pfeil nach unten";
inline constexpr char kOnboardingPinToolTip[] =
    "PIN zeigen oder verbergen: F4 oder Alt+Pfeil nach unten";

// The captions of the wizard's buttons.
inline constexpr char kBackCaption[] = "&Zurück";
inline constexpr char kNextCaption[] = "&Weiter";
inline constexpr char kFinishCaption[] = "&Ende";

}  // namespace zarno::wizard
