#include "tools/screenshots/WizardScreenshots.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <stdexcept>

#include "wizard/OnboardingWizard.h"
#include "wizard/WizardControl.h"

namespace zarno::screenshots {

namespace {

template <typename Widget>
Widget& Child(QWidget& parent, const char* objectName) {
  auto* child = parent.findChild<Widget*>(QString::fromLatin1(objectName));
  if (child == nullptr)
    throw std::runtime_error(std::string("The wizard has no control named ") + objectName + ".");
  return *child;
}

QString SavePage(QWidget& form, const wizard::WizardControl& wizard, const QDir& folder) {
  QApplication::processEvents();
  const int index = wizard.ActivePageIndex();
  const QString file = folder.filePath(
      QStringLiteral("page-%1-%2.png").arg(index).arg(wizard.Page(index)->objectName()));
  if (!form.grab().save(file, "PNG"))
    throw std::runtime_error("Cannot write " + file.toStdString() + ".");
  return file;
}

}  // namespace

QStringList SaveWizardScreenshots(wizard::TOnBoardingWizardForm& form, const QString& folder,
                                  const QString& key, const QString& pin) {
  const QDir target(folder);
  if (!target.mkpath(QStringLiteral(".")))
    throw std::runtime_error("Cannot create the folder " + folder.toStdString() + ".");
  auto& wizard = Child<wizard::WizardControl>(form, "dxMainWizard");
  form.show();
  QStringList files;
  for (int index = 0;; ++index) {
    if (wizard.ActivePageIndex() != index)
      throw std::runtime_error("The wizard did not reach page " + std::to_string(index) + ".");
    if (index == 2) {
      Child<QLineEdit>(form, "cxEditOnboardingKey").setText(key);
      Child<QLineEdit>(form, "cxEditOnboardingPIN").setText(pin);
    }
    files << SavePage(form, wizard, target);
    if (index == wizard.PageCount() - 1) break;
    wizard.Button(wizard::WizardButtonKind::wcbkNext)->click();
  }
  return files;
}

}  // namespace zarno::screenshots
