// TOnBoardingWizardForm: the tool's main window, a four-page wizard (introduction, database
// connection, onboarding key and PIN, run log) over the login and the onboarding run.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "onboarding/DatabaseSelector.h"
#include "onboarding/LocalDateTime.h"
#include "onboarding/LogPage.h"
#include "onboarding/WizardBackend.h"
#include "wizard/BusyWindow.h"
#include "wizard/WizardControl.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace zarno::wizard {

// Creates the selection dialog for one click on the ellipsis button of EditDatenbank; owner is
// the wizard window, the dialog's parent.
using DatabaseSelectorFactory =
    std::function<std::unique_ptr<onboarding::DatabaseSelector>(QWidget& owner)>;

class TOnBoardingWizardForm : public QWidget, public onboarding::LineSink {
  Q_OBJECT

 public:
  // backend must outlive the window. defaultLogonPassword (the setting DefaultLogonPassword) is
  // EditPasswort's initial text. now gives the "Datum: " line.
  TOnBoardingWizardForm(onboarding::WizardBackend& backend, DatabaseSelectorFactory selectorFactory,
                        const std::string& defaultLogonPassword,
                        onboarding::DateTimeText now = onboarding::CurrentLocalDateTimeText,
                        QWidget* parent = nullptr);
  ~TOnBoardingWizardForm() override;

  // The run log: appends a line and repaints, so each line shows as it is written.
  void DisplayMessage(std::string_view Line) override;
  void ClearLogs() override;
  // Lets the window repaint during the service call.
  void Idle() override;

  // True while the login or the run is under way: no input is taken, the window stays open.
  bool IsBusy() const { return busy_.IsBusy(); }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildPages();
  void BuildEinleitungPage(QWidget& page);
  void BuildDatabasePage(QWidget& page);
  void BuildMessqueuePage(QWidget& page);
  void BuildLogPage(QWidget& page);
  void SetUpButtons();
  void SetUpKeyboard();
  void FixMinimumSize();
  void FocusFirstField();
  void CenterOnScreen();

  void dxMainWizardPageChanged();
  void dxMainWizardButtonClick(WizardButtonKind AKind, bool& AHandled);
  void EditDatenbankPropertiesButtonClick(int AButtonIndex);
  void FormDestroy();

  void StartLogPage();
  bool DoDBLogin();
  bool DoOnboaring(const onboarding::RunValues& values, onboarding::LineSink& log);
  onboarding::DatabasePageValues CurrentDatabaseValues() const;
  onboarding::RunValues CurrentRunValues() const;

  onboarding::WizardBackend& backend_;
  DatabaseSelectorFactory selectorFactory_;
  onboarding::DateTimeText now_;
  BusyWindow busy_;
  int memoLineCount_ = 0;

  WizardControl* dxMainWizard = nullptr;
  QWidget* dxEinleitungPage = nullptr;
  QWidget* dxDatabasePage = nullptr;
  QWidget* dxMessqueuePage = nullptr;
  QWidget* dxWizardControlPage1 = nullptr;
  QLabel* cxLabel1 = nullptr;
  QLineEdit* EditDatenbank = nullptr;
  QLineEdit* EditMandant = nullptr;
  QLineEdit* EditBenutzerID = nullptr;
  QLineEdit* EditPasswort = nullptr;
  QLineEdit* cxEditOnboardingKey = nullptr;
  QLineEdit* cxEditOnboardingPIN = nullptr;
  QPlainTextEdit* MemoLog = nullptr;
};

}  // namespace zarno::wizard
