// dialog-screenshot <file.png>: the selection dialog as the wizard's ellipsis button opens it,
// with the settings named by ZARNO_ONBOARDING_SETTINGS (the demo's), saved as a picture for the
// README.
#include <QApplication>
#include <QTextStream>
#include <QWidget>
#include <clocale>
#include <exception>

#include "config/Settings.h"
#include "db/drivers/oci/OciDriver.h"
#include "db/drivers/sqlite/EmbeddedDriver.h"
#include "select/form/MandantenDatabaseSelectFactory.h"
#include "wizard/Office2019Skin.h"

int main(int argc, char* argv[]) {
  std::setlocale(LC_ALL, "");
  QApplication application(argc, argv);
  QTextStream err(stderr);
  if (argc != 2) {
    err << "usage: dialog-screenshot <file.png>\n";
    return 2;
  }
  try {
    using namespace zarno;
    wizard::ApplyOffice2019Skin(application);
    db::sqlite::EmbeddedDriver embedded;
    db::oci::OciDriver oracle;
    QWidget owner;
    owner.resize(808, 561);
    owner.show();
    const auto dialog = select::form::MandantenDatabaseSelectFactory(
        [] { return config::LoadSettings(); }, embedded, oracle)(owner);
    auto* window = dynamic_cast<QWidget*>(dialog.get());
    if (window == nullptr) throw std::runtime_error("the selection dialog is not a window");
    window->show();
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
    if (!window->grab().save(QString::fromLocal8Bit(argv[1])))
      throw std::runtime_error("cannot write the picture");
    window->close();
    return 0;
  } catch (const std::exception& error) {
    err << "dialog-screenshot: " << error.what() << '\n';
    return 1;
  }
}
