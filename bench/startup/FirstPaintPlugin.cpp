// A Qt generic plugin for the start-up benchmark: loaded into any Qt program by
// QT_QPA_GENERIC_PLUGINS=firstpaint, it ends the process as soon as the first window has been
// painted, so that the time from start to first paint is the whole process's time. The program
// itself is not changed.
#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <QGenericPlugin>
#include <QTimer>
#include <QWidget>
#include <cstdio>

namespace {

class FirstPaintExit : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !armed_) {
      auto* widget = qobject_cast<QWidget*>(watched);
      if (widget != nullptr && widget->isWindow()) {
        armed_ = true;
        std::fprintf(stderr, "firstpaint: %s\n", widget->metaObject()->className());
        // Runs once the paint of the window and its flush are done.
        QTimer::singleShot(0, [] {
          std::fflush(nullptr);
          ::_exit(0);
        });
      }
    }
    return false;
  }

 private:
  bool armed_ = false;
};

}  // namespace

class FirstPaintPlugin : public QGenericPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "firstpaint.json")

 public:
  QObject* create(const QString& name, const QString&) override {
    if (name.compare(QLatin1String("firstpaint"), Qt::CaseInsensitive) != 0) return nullptr;
    auto* filter = new FirstPaintExit;
    QCoreApplication::instance()->installEventFilter(filter);
    return filter;
  }
};

#include "FirstPaintPlugin.moc"
