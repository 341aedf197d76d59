// Pictures of the wizard's pages for the documentation.
#pragma once

#include <QString>
#include <QStringList>

namespace zarno::wizard {
class TOnBoardingWizardForm;
}

namespace zarno::screenshots {

// Shows form and steps through its pages with the Next button, saving each page as
// folder/page-<index>-<page name>.png; key and pin are typed on the key page before the last
// step. Returns the files written. Throws std::runtime_error when a page is not reached (the
// login or the key check sent the wizard back) or a file cannot be written.
QStringList SaveWizardScreenshots(wizard::TOnBoardingWizardForm& form, const QString& folder,
                                  const QString& key, const QString& pin);

}  // namespace zarno::screenshots
