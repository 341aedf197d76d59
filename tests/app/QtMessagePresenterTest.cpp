#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QFontInfo>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <functional>
#include <memory>

#include "app/Application.h"
#include "app/QtMessagePresenter.h"
#include "wizard/Office2019Skin.h"

namespace zarno::app {
namespace {

// What the box looked like when it was up.
struct SeenBox {
  QString title, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QStringList buttons;
  bool centred = false;
  QFont textFont;
  QRect boxRect, textRect, iconRect;  // in the box; iconRect empty without an icon
};

// The text's and the icon's label in the box's coordinates.
void MeasureLabels(const QMessageBox& box, SeenBox& seen) {
  seen.boxRect = box.rect();
  for (const QLabel* label : box.findChildren<QLabel*>()) {
    if (!label->isVisible()) continue;
    const QRect rect(label->mapTo(&box, QPoint()), label->size());
    if (label->text() == box.text()) {
      seen.textRect = rect;
      seen.textFont = label->font();
    } else if (!label->pixmap().isNull()) {
      seen.iconRect = rect;
    }
  }
}

// Waits (event by event, bounded) for the box to show, records it and presses the button
// whose text is pressText.
void AnswerNextBox(SeenBox& seen, const QString& pressText, int attemptsLeft = 200) {
  QTimer::singleShot(0, [&seen, pressText, attemptsLeft] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) {
      if (attemptsLeft > 0) AnswerNextBox(seen, pressText, attemptsLeft - 1);
      return;
    }
    seen.title = box->windowTitle();
    seen.text = box->text();
    seen.icon = box->icon();
    MeasureLabels(*box, seen);
    const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
    seen.centred = (box->frameGeometry().center() - centre).manhattanLength() <= 2 ||
                   (box->geometry().center() - centre).manhattanLength() <= 2;
    for (QAbstractButton* button : box->buttons()) {
      seen.buttons << button->text().remove('&');
      if (button->text().remove('&') == pressText) button->click();
    }
  });
}

class QtMessagePresenterTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "app_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) application_ = std::make_unique<Application>(argc, argv);
  }
  static void TearDownTestSuite() { application_.reset(); }
  static inline std::unique_ptr<Application> application_;
  QtMessagePresenter presenter_;
};

TEST_F(QtMessagePresenterTest, icons_caption_text_and_the_button_pressed) {
  const struct {
    base::MsgDlgType type;
    QMessageBox::Icon icon;
    base::MsgDlgButtons buttons;
    const char* press;
    int expected;
  } cases[] = {
      {base::MsgDlgType::mtWarning, QMessageBox::Warning, base::mbOK, "OK", base::mrOk},
      {base::MsgDlgType::mtError, QMessageBox::Critical, base::mbOK | base::mbCancel, "Cancel",
       base::mrCancel},
      {base::MsgDlgType::mtInformation, QMessageBox::Information, base::mbOK, "OK", base::mrOk},
      {base::MsgDlgType::mtConfirmation, QMessageBox::Question, base::mbYes | base::mbNo, "No",
       base::mrNo},
      {base::MsgDlgType::mtCustom, QMessageBox::NoIcon, base::mbYes | base::mbAll, "All",
       base::mrAll},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.press);
    SeenBox seen;
    AnswerNextBox(seen, c.press);
    const int result = presenter_.Present({"Titel", "Text äöü", c.type, c.buttons, 0});
    EXPECT_EQ(result, c.expected);
    EXPECT_EQ(seen.title, "Titel");
    EXPECT_EQ(seen.text, QString::fromUtf8("Text äöü"));
    EXPECT_EQ(seen.icon, c.icon);
    EXPECT_TRUE(seen.centred);
    EXPECT_TRUE(seen.buttons.contains(c.press));
    // Room around the text, and between the icon and the text.
    ASSERT_FALSE(seen.textRect.isEmpty());
    EXPECT_GE(seen.textRect.top(), 16);
    EXPECT_GE(seen.textRect.left(), 16);
    EXPECT_LE(seen.textRect.right(), seen.boxRect.right() - 16);
    EXPECT_EQ(seen.iconRect.isEmpty(), c.icon == QMessageBox::NoIcon);
    if (!seen.iconRect.isEmpty()) {
      EXPECT_GE(seen.iconRect.left(), 16);
      EXPECT_GE(seen.textRect.left() - seen.iconRect.right(), 16) << "icon touches the text";
    }
  }
}

TEST_F(QtMessagePresenterTest, boxes_take_the_font_of_the_wizards_windows) {
  wizard::ApplyOffice2019Skin(*application_);
  SeenBox seen;
  AnswerNextBox(seen, "OK");
  presenter_.Present(
      {"Titel", "Datenbank login nicht möglich.", base::MsgDlgType::mtError, base::mbOK, 0});
  application_->setStyleSheet(QString());
  const QFontInfo drawn(seen.textFont);
  EXPECT_EQ(drawn.pixelSize(), 13);
  EXPECT_TRUE(drawn.family() == "Arial" || drawn.family() == "Liberation Sans")
      << drawn.family().toStdString();
}

// An object whose event handler throws, as an unguarded handler would.
class ThrowingObject : public QObject {
 public:
  bool event(QEvent* e) override {
    if (e->type() == QEvent::User) throw std::runtime_error("Unbehandelt");
    return QObject::event(e);
  }
};

TEST_F(QtMessagePresenterTest, notify_is_the_backstop_for_unguarded_handlers) {
  struct Recording : base::MessagePresenter {
    int Present(const base::MessageBoxRequest& request) override {
      texts.push_back(request.text);
      return base::mrOk;
    }
    std::vector<std::string> texts;
  } recording;
  base::MessagePresenter* previous = base::SetMessagePresenter(&recording);
  ThrowingObject object;
  QEvent event(QEvent::User);
  EXPECT_FALSE(QApplication::sendEvent(&object, &event));
  EXPECT_EQ(recording.texts, std::vector<std::string>{"Unbehandelt"});
  // The loop goes on after the box.
  bool ranAfterwards = false;
  QApplication::postEvent(&object, new QEvent(QEvent::User));
  QTimer::singleShot(0, [&] {
    ranAfterwards = true;
    QApplication::quit();
  });
  QApplication::exec();
  EXPECT_TRUE(ranAfterwards);
  EXPECT_EQ(recording.texts.size(), 2u);
  base::SetMessagePresenter(previous);
}

}  // namespace
}  // namespace zarno::app
