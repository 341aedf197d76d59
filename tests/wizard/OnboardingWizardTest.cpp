#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QtTest/QTest>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/ApplicationTitle.h"
#include "base/MessageBox.h"
#include "onboarding/RunLogTexts.h"
#include "tests/onboarding/RunLogLines.h"
#include "tests/support/RecordingPresenter.h"
#include "tests/wizard/QtPrinters.h"
#include "tests/wizard/ScriptedBackend.h"
#include "tools/screenshots/WizardScreenshots.h"
#include "wizard/OnboardingWizard.h"

namespace zarno::wizard {
namespace {

using Kind = WizardButtonKind;
using test::RecordingPresenter;
using testing::ScriptedBackend;

// A fixed clock value, so that the header lines of the log can be compared as whole texts.
constexpr char kDate[] = "21.12.2026 09:15:00";
const std::string kLoginFailed(onboarding::kLoginFailedMessage);
const std::string kKeyOrPinMissing(onboarding::kKeyOrPinMissingMessage);

// What the fake selection dialog answers and what happened to it.
struct SelectorScript {
  int result = onboarding::DatabaseSelector::kSelectionOk;
  std::string alias = "PROD";
  std::int32_t mandant = 12;
  bool fails = false;
  int created = 0;
  int destroyed = 0;
  std::string askedAlias;
  // A value no test expects, so a dialog that was never asked can't pass for one asked with a real
  // tenant.
  std::int32_t askedTenant = -99;
};

// The form gets a new one for each opening of the dialog. The results live in the script, which
// outlasts the dialog, so a test can compare created with destroyed after the form has freed it.
class FakeSelector : public onboarding::DatabaseSelector {
 public:
  explicit FakeSelector(SelectorScript& script) : script_(script) { ++script_.created; }
  ~FakeSelector() override { ++script_.destroyed; }
  int SelectNewDBAlias(const std::string& Datenbank, std::int32_t Mandant) override {
    // Recorded before the throw, so the question is known even when the dialog fails.
    script_.askedAlias = Datenbank;
    script_.askedTenant = Mandant;
    if (script_.fails) throw std::runtime_error("Der Dialog ist gescheitert.");
    return script_.result;
  }
  std::string SelectedAlias() const override { return script_.alias; }
  std::int32_t SelectedMandant() const override { return script_.mandant; }

 private:
  SelectorScript& script_;
};

using onboarding::testing::Concat;

// The tenant is passed as the log prints it, as a number without leading zeros: the field's "0001"
// is "1" here.
std::vector<std::string> HeaderLines(const std::string& mandant) {
  return onboarding::testing::HeaderLines("XE", mandant, "sysdba", kDate);
}

// Builds a fresh, visible form for each test and takes it down again. The helpers act on widgets
// by object name, so renaming a widget in the form breaks them at run time and not when compiling.
class OnboardingWizardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Installed before the form exists, so that each message of the form is recorded instead of
    // opening a box that would wait for a user. The former presenter is kept for TearDown.
    previousPresenter_ = base::SetMessagePresenter(&presenter);
    backend.run = [](const onboarding::RunValues&, onboarding::LineSink& log) {
      log.DisplayMessage("-> GetOnboardingInfo");
      return true;
    };
    // The form works on this very backend, not on a copy: tests change its members after SetUp and
    // the form follows. The factory reads the selector script through the fixture in the same way,
    // at each opening.
    form = std::make_unique<TOnBoardingWizardForm>(
        backend, [this](QWidget&) { return std::make_unique<FakeSelector>(selector); }, "geheim",
        [] { return std::string(kDate); });
    form->show();
    // Lets the pending show and layout events run, so that sizes and positions are final before a
    // test reads them.
    QApplication::processEvents();
  }
  void TearDown() override {
    // The form goes first, while its presenter and backend are still in place; only then is the
    // former presenter put back.
    form.reset();
    base::SetMessagePresenter(previousPresenter_);
  }

  template <typename Widget>
  Widget& Find(const char* name) {
    // A missing widget throws because a reference can't be null. GoogleTest reports the exception
    // as a failure of this test, with the widget's name.
    auto* widget = form->findChild<Widget*>(QString::fromLatin1(name));
    if (widget == nullptr) throw std::runtime_error(std::string("no widget ") + name);
    return *widget;
  }
  QLineEdit& Field(const char* name) { return Find<QLineEdit>(name); }
  WizardControl& Wizard() { return Find<WizardControl>("dxMainWizard"); }
  QPushButton& Button(Kind kind) { return *Wizard().Button(kind); }
  // Sends a press and a release to the button itself, so a disabled button does nothing, as for a
  // user.
  void Click(Kind kind) { QTest::mouseClick(&Button(kind), Qt::LeftButton); }
  int Page() { return Wizard().ActivePageIndex(); }

  // Types key by key, so the field's own input handling applies. setText would bypass it, which
  // the control character test relies on.
  void Retype(const char* name, const QString& text) {
    Field(name).clear();
    QTest::keyClicks(&Field(name), text);
  }
  // Expects to start on page 0. The second Next logs on, so one entry in backend.logins belongs to
  // this helper. A failing ASSERT here leaves only the helper; the calling test goes on.
  void GoToKeyPage() {
    Click(Kind::wcbkNext);
    Click(Kind::wcbkNext);
    ASSERT_EQ(Page(), 2);
  }
  void RunWith(const QString& key, const QString& pin) {
    GoToKeyPage();
    Retype("cxEditOnboardingKey", key);
    Retype("cxEditOnboardingPIN", pin);
    Click(Kind::wcbkNext);
  }
  // One entry for each text block of the memo, which is one for each logged line.
  std::vector<std::string> MemoLines() {
    std::vector<std::string> lines;
    const QTextDocument* document = Find<QPlainTextEdit>("MemoLog").document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
      lines.push_back(block.text().toStdString());
    if (lines.size() == 1 && lines[0].empty()) lines.clear();  // the empty document
    return lines;
  }

  // The form is declared after the objects it uses. Members are destroyed in reverse order, so it
  // goes before them even if TearDown didn't reset it.
  RecordingPresenter presenter;
  ScriptedBackend backend;
  SelectorScript selector;
  std::unique_ptr<TOnBoardingWizardForm> form;

 private:
  base::MessagePresenter* previousPresenter_ = nullptr;
};

TEST_F(OnboardingWizardTest, opens_on_the_introduction_with_the_initial_fields_and_buttons) {
  EXPECT_EQ(form->size(), QSize(808, 561));
  EXPECT_EQ(form->windowTitle(), "");
  EXPECT_EQ(form->font().family(), "Arial");
  // The form asks for 15 pixels and the wizard inside it for 13; the widgets checked below must
  // follow the wizard.
  EXPECT_EQ(form->font().pixelSize(), 15);
  EXPECT_EQ(Wizard().font().pixelSize(), 13);
  // What is drawn: Arial or its metric twin, at the wizard's 13 pixels, down to the fields.
  for (const QWidget* widget : {static_cast<QWidget*>(&Find<QLabel>("WizardHeaderTitle")),
                                static_cast<QWidget*>(&Find<QLabel>("cxLabel1")),
                                static_cast<QWidget*>(&Field("EditMandant")),
                                static_cast<QWidget*>(&Find<QPlainTextEdit>("MemoLog"))}) {
    SCOPED_TRACE(widget->objectName().toStdString());
    // QFont tells only what was asked for; QFontInfo tells which font the system really picked,
    // which is a substitute where Arial isn't installed.
    const QFontInfo drawn(widget->font());
    EXPECT_EQ(drawn.pixelSize(), 13);
    EXPECT_TRUE(drawn.family() == "Arial" || drawn.family() == "Liberation Sans")
        << drawn.family().toStdString();
  }
  EXPECT_TRUE(QFontInfo(Find<QLabel>("WizardHeaderTitle").font()).bold());
  EXPECT_EQ(Page(), 0);
  EXPECT_EQ(Find<QLabel>("WizardHeaderTitle").text(), "ZARNO - Onboarding Process");
  EXPECT_EQ(Find<QLabel>("cxLabel1").text().toStdString(),
            "Im folgenden wird das System Sie durch Anbindung an das Unternehmenssystem "
            "führen.");
  EXPECT_EQ(Field("EditDatenbank").text(), "XE");
  EXPECT_EQ(Field("EditMandant").text(), "0001");
  EXPECT_EQ(Field("EditBenutzerID").text(), "sysdba");
  EXPECT_EQ(Field("EditPasswort").text(), "geheim");
  EXPECT_EQ(Field("EditPasswort").echoMode(), QLineEdit::Password);
  EXPECT_EQ(Field("cxEditOnboardingKey").text(), "");
  EXPECT_EQ(Field("cxEditOnboardingPIN").echoMode(), QLineEdit::Password);
  EXPECT_TRUE(MemoLines().empty());

  EXPECT_EQ(Button(Kind::wcbkBack).text().toStdString(), "&Zurück");
  EXPECT_EQ(Button(Kind::wcbkNext).text(), "&Weiter");
  EXPECT_EQ(Button(Kind::wcbkFinish).text(), "&Ende");
  EXPECT_TRUE(Button(Kind::wcbkBack).isVisible());
  EXPECT_FALSE(Button(Kind::wcbkBack).isEnabled());
  EXPECT_TRUE(Button(Kind::wcbkNext).isVisible());
  EXPECT_FALSE(Button(Kind::wcbkFinish).isVisible());
  // Asks the wizard for its own state as well, since a hidden button says nothing about whether
  // finishing is allowed.
  EXPECT_FALSE(Wizard().IsButtonEnabled(Kind::wcbkFinish));
  EXPECT_FALSE(Button(Kind::wcbkCancel).isVisible());
  EXPECT_FALSE(Button(Kind::wcbkHelp).isVisible());
}

TEST_F(OnboardingWizardTest, pages_carry_their_names_titles_and_descriptions) {
  struct Expected {
    const char* page;
    const char* title;
    const char* description;
  };
  const Expected pages[] = {
      {"dxEinleitungPage", "ZARNO - Onboarding Process", ""},
      {"dxDatabasePage", "Datenbank Verbindung", "Bitte wählen Sie Ihre Datenbank aus:"},
      {"dxMessqueuePage", "MessageQueue Server",
       "Bitte geben Sie Ihren Onboarding Key und PIN ein:"},
      {"dxWizardControlPage1", "Onboarding ...",
       "Bitte warten Sie während das System den Onboarding Prozess durchführt"},
  };
  backend.run = [](const onboarding::RunValues&, onboarding::LineSink&) { return true; };
  // Filled in ahead, while their page is still hidden: with a blank key or PIN the last Next would
  // end on page 2 and not on page 3.
  Retype("cxEditOnboardingKey", "K");
  Retype("cxEditOnboardingPIN", "P");
  for (int index = 0; index < 4; ++index) {
    SCOPED_TRACE(index);
    // The form opens on page 0, so that one is checked without a click; each later page takes one
    // Next.
    if (index > 0) Click(Kind::wcbkNext);
    ASSERT_EQ(Page(), index);
    EXPECT_EQ(Wizard().Page(index)->objectName().toStdString(), pages[index].page);
    EXPECT_EQ(Find<QLabel>("WizardHeaderTitle").text().toStdString(), pages[index].title);
    EXPECT_EQ(Find<QLabel>("WizardHeaderDescription").text().toStdString(),
              pages[index].description);
  }
}

TEST_F(OnboardingWizardTest, fields_sit_where_the_layout_puts_them_with_their_labels) {
  struct Placement {
    const char* field;
    const char* label;
    // Relative to the field's parent widget, not to the window.
    QRect geometry;
  };
  const Placement placements[] = {
      {"EditDatenbank", "Datenbank", {0, 34, 286, 23}},
      {"EditMandant", "Mandant", {298, 34, 69, 23}},
      {"EditBenutzerID", "Benutzer-ID", {0, 92, 286, 23}},
      {"EditPasswort", "Passwort", {298, 92, 286, 23}},
      {"cxEditOnboardingKey", "Onboarding Key", {7, 24, 764, 23}},
      {"cxEditOnboardingPIN", "Onboarding PIN", {7, 78, 450, 23}},
  };
  for (const Placement& placement : placements) {
    SCOPED_TRACE(placement.field);
    const QLineEdit& field = Field(placement.field);
    EXPECT_EQ(field.geometry(), placement.geometry);
    const auto& label = Find<QLabel>((std::string("Label") + placement.field).c_str());
    EXPECT_EQ(label.text().toStdString(), placement.label);
    EXPECT_EQ(label.buddy(), &field);
    // QRect::bottom is the last row inside the rectangle. For a field at y 34 the label may reach
    // down to row 33.
    EXPECT_LT(label.geometry().bottom(), field.geometry().top());
  }
}

TEST_F(OnboardingWizardTest, tab_order_of_the_database_page) {
  std::vector<QString> order;
  QWidget* widget = &Field("EditBenutzerID");
  // The focus chain is a ring: once round it is enough.
  for (int step = 0; step < 200 && order.size() < 4; ++step) {
    // The chain runs through the whole window, so buttons and the fields of other pages are passed
    // over.
    if (qobject_cast<QLineEdit*>(widget) != nullptr &&
        widget->parentWidget() == &Find<QWidget>("dxDatabasePage"))
      order.push_back(widget->objectName());
    widget = widget->nextInFocusChain();
  }
  EXPECT_EQ(order, (std::vector<QString>{"EditBenutzerID", "EditPasswort", "EditDatenbank",
                                         "EditMandant"}));
}

TEST_F(OnboardingWizardTest, enter_in_a_field_moves_on_and_each_page_starts_in_its_first_field) {
  Click(Kind::wcbkNext);
  ASSERT_EQ(Page(), 1);
  EXPECT_EQ(form->focusWidget(), &Field("EditBenutzerID"));
  for (const char* name : {"EditDatenbank", "EditMandant", "EditBenutzerID", "EditPasswort"}) {
    SCOPED_TRACE(name);
    Field(name).setFocus();
    // Return is the key of the main block, Enter below the one of the number pad. Both have to
    // move on.
    QTest::keyClick(&Field(name), Qt::Key_Return);
    EXPECT_EQ(Page(), 2);
    EXPECT_EQ(form->focusWidget(), &Field("cxEditOnboardingKey"));
    Click(Kind::wcbkBack);
    ASSERT_EQ(Page(), 1);
    EXPECT_EQ(form->focusWidget(), &Field("EditBenutzerID"));
  }
  // One logon for each of the four ways forward. Neither the first Next nor Back from the key page
  // logs on.
  EXPECT_EQ(backend.logins.size(), 4u);

  // A failed logon comes back to the database page, in its first field.
  backend.loginDefault = false;
  QTest::keyClick(&Field("EditPasswort"), Qt::Key_Enter);
  EXPECT_EQ(Page(), 1);
  EXPECT_EQ(form->focusWidget(), &Field("EditBenutzerID"));
  backend.loginDefault = true;

  QTest::keyClick(&Field("EditBenutzerID"), Qt::Key_Enter);
  ASSERT_EQ(Page(), 2);
  // Typed without a click or setFocus before it; the Tab that follows leads to the PIN from the
  // field the page started in.
  QTest::keyClicks(&Field("cxEditOnboardingKey"), "KEY");
  QTest::keyClick(&Field("cxEditOnboardingKey"), Qt::Key_Tab);
  EXPECT_EQ(form->focusWidget(), &Field("cxEditOnboardingPIN"));
  QTest::keyClicks(&Field("cxEditOnboardingPIN"), "4711");
  QTest::keyClick(&Field("cxEditOnboardingPIN"), Qt::Key_Enter);
  EXPECT_EQ(Page(), 3);
  ASSERT_EQ(backend.runs.size(), 1u);
  EXPECT_EQ(backend.runs[0].OnboardingKey, "KEY");
  EXPECT_EQ(backend.runs[0].OnboardingPIN, "4711");
}

TEST_F(OnboardingWizardTest, f4_and_alt_down_press_the_field_buttons_and_the_tool_tips_say_so) {
  const struct {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
  } keys[] = {{Qt::Key_F4, Qt::NoModifier}, {Qt::Key_Down, Qt::AltModifier}};
  Click(Kind::wcbkNext);
  QLineEdit& datenbank = Field("EditDatenbank");
  int opened = 0;
  for (const auto& k : keys) {
    SCOPED_TRACE(k.key);
    // Back to "XE" for each key, so that "PROD" afterwards can come only from this opening.
    datenbank.setText("XE");
    datenbank.setFocus();
    QTest::keyClick(&datenbank, k.key, k.modifiers);
    // Counts up with each key, so a key that opens no dialog or two of them fails here.
    EXPECT_EQ(selector.created, ++opened);
    EXPECT_EQ(datenbank.text(), "PROD");
  }
  QTest::keyClick(&datenbank, Qt::Key_Down);  // without Alt, no dialog
  // The tenant field has an ellipsis button too, but F4 there opens no dialog.
  QTest::keyClick(&Field("EditMandant"), Qt::Key_F4);
  EXPECT_EQ(selector.created, opened);

  Click(Kind::wcbkNext);
  QLineEdit& pin = Field("cxEditOnboardingPIN");
  for (const auto& k : keys) {
    SCOPED_TRACE(k.key);
    // The first press shows the PIN and the second hides it again, so each key starts from the
    // hidden state.
    QTest::keyClick(&pin, k.key, k.modifiers);
    EXPECT_EQ(pin.echoMode(), QLineEdit::Normal);
    QTest::keyClick(&pin, k.key, k.modifiers);
    EXPECT_EQ(pin.echoMode(), QLineEdit::Password);
  }
  for (QLineEdit* field : {&datenbank, &pin}) {
    SCOPED_TRACE(field->objectName().toStdString());
    EXPECT_TRUE(field->toolTip().contains("F4"));
    EXPECT_TRUE(field->toolTip().contains("Alt+Pfeil nach unten"));
  }
  EXPECT_EQ(Find<QAction>("EditDatenbankEllipsisButton").toolTip(), datenbank.toolTip());
  EXPECT_EQ(Find<QAction>("cxEditOnboardingPINRevealButton").toolTip(), pin.toolTip());
}

TEST_F(OnboardingWizardTest, at_the_minimum_size_no_control_of_any_page_is_clipped) {
  const QSize minimum = form->minimumSize();
  // The minimum must not exceed the size the form opens with, or it couldn't open at 808 by 561.
  EXPECT_LE(minimum.width(), 808);
  EXPECT_LE(minimum.height(), 561);
  form->resize(minimum);
  QApplication::processEvents();
  EXPECT_EQ(form->size(), minimum);
  // Needed to get to the log page, the last one checked.
  Retype("cxEditOnboardingKey", "KEY");
  Retype("cxEditOnboardingPIN", "PIN");
  for (int page = 0; page < 4; ++page) {
    SCOPED_TRACE(page);
    if (page > 0) Click(Kind::wcbkNext);
    ASSERT_EQ(Page(), page);
    QApplication::processEvents();
    for (const QWidget* widget : form->findChildren<QWidget*>()) {
      // Visible relative to the form, which leaves out the pages not shown now. Separate windows
      // have no place inside the form and are skipped too.
      if (!widget->isVisibleTo(form.get()) || widget->isWindow()) continue;
      SCOPED_TRACE(widget->objectName().toStdString() + " " + widget->metaObject()->className());
      const QRect inParent = widget->geometry();
      EXPECT_TRUE(widget->parentWidget()->rect().contains(inParent));
      // Checked against the form as well, with the position mapped to its coordinates, since
      // geometry() counts from the parent only.
      EXPECT_TRUE(
          form->rect().contains(QRect(widget->mapTo(form.get(), QPoint()), inParent.size())));
      // A label or a button smaller than its text cuts the text off.
      if (qobject_cast<const QLabel*>(widget) || qobject_cast<const QPushButton*>(widget)) {
        EXPECT_GE(widget->width(), widget->sizeHint().width());
        EXPECT_GE(widget->height(), widget->sizeHint().height());
      }
    }
  }
  // Smaller than that the layouts do not go.
  form->resize(minimum - QSize(100, 100));
  EXPECT_EQ(form->size(), minimum);
}

TEST_F(OnboardingWizardTest, reveal_button_shows_the_pin_while_checked) {
  auto& reveal = Find<QAction>("cxEditOnboardingPINRevealButton");
  // Each trigger switches the state over, so the second one hides the PIN again.
  reveal.trigger();
  EXPECT_EQ(Field("cxEditOnboardingPIN").echoMode(), QLineEdit::Normal);
  reveal.trigger();
  EXPECT_EQ(Field("cxEditOnboardingPIN").echoMode(), QLineEdit::Password);
}

TEST_F(OnboardingWizardTest, database_fields_turn_yellow_under_the_mouse) {
  Click(Kind::wcbkNext);
  QLineEdit& field = Field("EditBenutzerID");
  // Half across and close to the lower edge, to hit background and not text: a field of 286 by 23
  // gives the point (143, 19).
  const QPoint inside(field.width() / 2, field.height() - 4);
  // Taken before the mouse moves, to prove that the field isn't yellow all the time.
  const QColor before = field.grab().toImage().pixelColor(inside);
  QTest::mouseMove(&field, inside);
  QApplication::processEvents();
  // Without the mouse really over the field the colour check below would mean nothing, so the test
  // stops here.
  ASSERT_TRUE(field.underMouse());
  EXPECT_EQ(field.grab().toImage().pixelColor(inside), QColor(Qt::yellow));
  EXPECT_NE(before, QColor(Qt::yellow));
}

TEST_F(OnboardingWizardTest, failed_login_shows_its_message_and_returns_to_the_database_page) {
  backend.loginDefault = false;
  Click(Kind::wcbkNext);
  // The blanks and the "abc" are there to show that the form hands the four texts to the logon as
  // typed, neither trimmed nor converted.
  Retype("EditDatenbank", " xe ");
  Retype("EditMandant", "abc");
  Retype("EditBenutzerID", " jdoe ");
  Retype("EditPasswort", "pw  ");
  Click(Kind::wcbkNext);
  EXPECT_EQ(Page(), 1);
  EXPECT_EQ(presenter.Texts(), std::vector<std::string>{kLoginFailed});
  // A refused logon is a plain message. Only errors that arrive as exceptions are shown with
  // mtError.
  EXPECT_EQ(presenter.requests[0].type, base::MsgDlgType::mtCustom);
  ASSERT_EQ(backend.logins.size(), 1u);
  EXPECT_EQ(backend.logins[0].Datenbank, " xe ");
  EXPECT_EQ(backend.logins[0].Mandant, "abc");
  EXPECT_EQ(backend.logins[0].BenutzerID, " jdoe ");
  EXPECT_EQ(backend.logins[0].Passwort, "pw  ");
}

TEST_F(OnboardingWizardTest, login_runs_with_the_busy_cursor) {
  // Starts as the arrow, so a logon that sets no cursor, or one that never runs, fails the check
  // below.
  Qt::CursorShape during = Qt::ArrowCursor;
  backend.duringLogin = [&] {
    if (const QCursor* cursor = QApplication::overrideCursor()) during = cursor->shape();
  };
  GoToKeyPage();
  EXPECT_EQ(during, Qt::WaitCursor);
  // The busy cursor must be taken off again; a leftover override would stay for the whole
  // application.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(OnboardingWizardTest, run_log_holds_header_run_lines_and_closing_lines) {
  RunWith("KEY-1", "4711");
  EXPECT_EQ(Page(), 3);
  EXPECT_EQ(Find<QPlainTextEdit>("MemoLog").size(), QSize(786, 415));
  EXPECT_TRUE(presenter.requests.empty());
  // The log is compared as a whole: header, the one line the scripted run writes, then the closing
  // lines. An extra or missing line fails.
  EXPECT_EQ(
      MemoLines(),
      Concat({HeaderLines("1"), {"-> GetOnboardingInfo"}, onboarding::testing::kCompletedClosing}));
  ASSERT_EQ(backend.runs.size(), 1u);
  EXPECT_EQ(backend.runs[0].OnboardingKey, "KEY-1");
  EXPECT_EQ(backend.runs[0].OnboardingPIN, "4711");
  EXPECT_EQ(backend.runs[0].Database.Passwort, "geheim");
  // After the run Finish takes the place of Next, and Back stays usable for another try.
  EXPECT_TRUE(Button(Kind::wcbkFinish).isVisible());
  EXPECT_TRUE(Button(Kind::wcbkFinish).isEnabled());
  EXPECT_TRUE(Button(Kind::wcbkBack).isEnabled());
  EXPECT_FALSE(Button(Kind::wcbkNext).isVisible());
}

TEST_F(OnboardingWizardTest, long_run_log_keeps_its_last_line_in_view) {
  backend.run = [](const onboarding::RunValues&, onboarding::LineSink& log) {
    // Enough lines to overflow the memo, whose height is 415 pixels, so that a scroll range exists
    // at all.
    for (int line = 0; line < 100; ++line) log.DisplayMessage("-> Firmen Basisdaten");
    return true;
  };
  RunWith("KEY", "PIN");
  QScrollBar& scroll = *Find<QPlainTextEdit>("MemoLog").verticalScrollBar();
  EXPECT_GT(scroll.maximum(), 0);
  EXPECT_EQ(scroll.value(), scroll.maximum());

  // The thumb (at the bottom) stands out from the track above it.
  QStyleOptionSlider option;
  option.initFrom(&scroll);
  option.orientation = scroll.orientation();
  option.minimum = scroll.minimum();
  option.maximum = scroll.maximum();
  option.sliderPosition = scroll.sliderPosition();
  option.sliderValue = scroll.value();
  option.singleStep = scroll.singleStep();
  option.pageStep = scroll.pageStep();
  const QRect thumb = scroll.style()->subControlRect(QStyle::CC_ScrollBar, &option,
                                                     QStyle::SC_ScrollBarSlider, &scroll);
  // There must be some track above the thumb, or the sample below would have nothing to hit.
  ASSERT_GT(thumb.top(), 10);
  const QImage picture = scroll.grab().toImage();
  const QColor thumbColour = picture.pixelColor(thumb.center());
  // Halfway between the top of the bar and the thumb: with the thumb starting at 300 this is row
  // 150.
  const QColor trackColour = picture.pixelColor(scroll.width() / 2, thumb.top() / 2);
  // Lightness runs from 0 to 255. With a thumb of 120 the track must be at 72 or below, or at 168
  // or above.
  EXPECT_GE(qAbs(thumbColour.lightness() - trackColour.lightness()), 48)
      << thumbColour.name().toStdString() << " on " << trackColour.name().toStdString();
}

TEST_F(OnboardingWizardTest, tenant_that_is_no_number_is_logged_as_zero) {
  Click(Kind::wcbkNext);
  Retype("EditMandant", "abc");
  // The form is on page 1 already, so the second Next of GoToKeyPage meets the empty key and PIN
  // and is sent back to page 2. The helper ends where it should, but with one message and one
  // logon more than usual.
  RunWith("KEY", "PIN");
  const auto lines = MemoLines();
  // Stops the test before lines[1] would be read from a log that is too short.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[1], "Mandant: 0");
}

TEST_F(OnboardingWizardTest, failed_run_enables_finish_and_ends_without_completion_line) {
  backend.run = [](const onboarding::RunValues&, onboarding::LineSink& log) {
    log.DisplayMessage("-> GetOnboardingInfo");
    log.DisplayMessage("** Exception: Connection refused");
    // The result false alone selects the failed closing lines; the exception text is an ordinary
    // log line to the form.
    return false;
  };
  RunWith("KEY", "PIN");
  EXPECT_EQ(Page(), 3);
  EXPECT_EQ(MemoLines(), Concat({HeaderLines("1"),
                                 {"-> GetOnboardingInfo", "** Exception: Connection refused"},
                                 onboarding::testing::kFailedClosing}));
  EXPECT_TRUE(Button(Kind::wcbkFinish).isEnabled());
}

TEST_F(OnboardingWizardTest, key_or_pin_of_blanks_only_shows_the_message_and_logs_on_again) {
  struct Case {
    const char* key;
    const char* pin;
  };
  for (const Case& c : {Case{"   ", "4711"}, Case{"KEY", "  "}, Case{"", ""}}) {
    SCOPED_TRACE(std::string("key '") + c.key + "' pin '" + c.pin + "'");
    // One form serves all three cases, so the records are emptied and the form goes back to page
    // 0, from where RunWith counts its clicks.
    presenter.requests.clear();
    backend.logins.clear();
    Wizard().SetActivePageIndex(0);
    RunWith(c.key, c.pin);
    EXPECT_EQ(Page(), 2);
    EXPECT_EQ(presenter.Texts(), std::vector<std::string>{kKeyOrPinMissing});
    EXPECT_EQ(backend.logins.size(), 2u);  // Next into the key page, then back from the check
    // The check comes before the run: nothing is run, nothing is logged, and Finish stays
    // disabled.
    EXPECT_TRUE(backend.runs.empty());
    EXPECT_TRUE(MemoLines().empty());
    EXPECT_FALSE(Wizard().IsButtonEnabled(Kind::wcbkFinish));
  }
}

TEST_F(OnboardingWizardTest, key_or_pin_with_control_characters_shows_the_message_and_goes_back) {
  struct Case {
    const char* key;
    const char* pin;
  };
  // Typed text is Unicode already, so invalid UTF-8 cannot come from the form.
  for (const Case& c :
       {Case{"KEY\x1b[2J", "4711"}, Case{"KEY", "47\a11"}, Case{"KEY\xc2\x9b", "4711"}}) {
    SCOPED_TRACE(std::string("key '") + c.key + "' pin '" + c.pin + "'");
    presenter.requests.clear();
    backend.logins.clear();
    Wizard().SetActivePageIndex(0);
    // Typing drops control characters; pasting does not, so the fields are set as a paste would.
    GoToKeyPage();
    Field("cxEditOnboardingKey").setText(QString::fromUtf8(c.key));
    Field("cxEditOnboardingPIN").setText(QString::fromUtf8(c.pin));
    Click(Kind::wcbkNext);
    EXPECT_EQ(Page(), 2);
    // Another message than for a blank key or PIN, so the two refusals can be told apart.
    EXPECT_EQ(presenter.Texts(),
              std::vector<std::string>{std::string(onboarding::kKeyOrPinInvalidMessage)});
    EXPECT_TRUE(backend.runs.empty());
    EXPECT_TRUE(MemoLines().empty());
    EXPECT_FALSE(Wizard().IsButtonEnabled(Kind::wcbkFinish));
  }
}

TEST_F(OnboardingWizardTest, missing_pin_and_failing_login_show_both_messages) {
  // The first result lets the form onto the key page. The second meets the logon that follows the
  // refused PIN, so the form falls back further, to page 1.
  backend.loginResults = {true, false};
  RunWith("KEY", "");
  // The order matters: the check of the key page speaks first, then the logon it causes.
  EXPECT_EQ(presenter.Texts(), (std::vector<std::string>{kKeyOrPinMissing, kLoginFailed}));
  EXPECT_EQ(Page(), 1);
}

TEST_F(OnboardingWizardTest, back_from_the_log_page_logs_on_again_and_next_runs_anew) {
  RunWith("KEY", "PIN");
  ASSERT_EQ(backend.logins.size(), 1u);
  Click(Kind::wcbkBack);
  EXPECT_EQ(Page(), 2);
  // Back from the log counts as entering the key page again, which logs on a second time.
  EXPECT_EQ(backend.logins.size(), 2u);
  EXPECT_TRUE(Button(Kind::wcbkNext).isVisible());
  Click(Kind::wcbkNext);
  EXPECT_EQ(Page(), 3);
  EXPECT_EQ(backend.runs.size(), 2u);
  const auto lines = MemoLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "Datenbank: XE");
  // The 7 is the one line of the scripted run plus the closing lines. The memo is emptied before a
  // new run.
  EXPECT_EQ(lines.size(), HeaderLines("1").size() + 7);  // one run's lines, not two
}

TEST_F(OnboardingWizardTest, while_running_no_input_is_taken_and_the_window_stays_open) {
  // The flags and the cursor start with the values that would fail the checks below, so a run that
  // never reaches the code filling them can't pass.
  struct During {
    bool busy = false;
    bool closeAccepted = true;
    bool visibleAfterClose = false;
    bool anyButtonEnabled = true;
    Qt::CursorShape cursor = Qt::ArrowCursor;
    QString memoAfterTyping;
    QString memoBeforeTyping;
  } during;
  backend.run = [&](const onboarding::RunValues&, onboarding::LineSink& log) {
    log.DisplayMessage("-> GetOnboardingInfo");
    log.Idle();
    during.busy = form->IsBusy();
    // close() returns whether the window agreed to close; during a run it must refuse.
    during.closeAccepted = form->close();
    during.visibleAfterClose = form->isVisible();
    during.anyButtonEnabled = false;
    // Starts from false and collects over the four buttons. Both the wizard's state and the widget
    // itself are asked, since either one could let a click through.
    for (Kind kind : {Kind::wcbkBack, Kind::wcbkNext, Kind::wcbkFinish, Kind::wcbkCancel})
      during.anyButtonEnabled =
          during.anyButtonEnabled || Wizard().IsButtonEnabled(kind) || Button(kind).isEnabled();
    if (const QCursor* cursor = QApplication::overrideCursor()) during.cursor = cursor->shape();
    auto& memo = Find<QPlainTextEdit>("MemoLog");
    during.memoBeforeTyping = memo.toPlainText();
    QTest::keyClicks(&memo, "typed");
    // Alt+Z is the shortcut of "&Zurück". If it got through, the form would leave page 3 and log
    // on again, which the page and the logon count below would show.
    QTest::keyClick(form.get(), Qt::Key_Z, Qt::AltModifier);
    during.memoAfterTyping = memo.toPlainText();
    return true;
  };
  RunWith("KEY", "PIN");
  EXPECT_TRUE(during.busy);
  EXPECT_FALSE(during.closeAccepted);
  EXPECT_TRUE(during.visibleAfterClose);
  EXPECT_FALSE(during.anyButtonEnabled);
  EXPECT_EQ(during.cursor, Qt::WaitCursor);
  // Also guards the comparison after it, as two empty texts would be equal too.
  EXPECT_TRUE(during.memoBeforeTyping.endsWith("-> GetOnboardingInfo"));
  EXPECT_EQ(during.memoAfterTyping, during.memoBeforeTyping);
  EXPECT_EQ(Page(), 3);
  EXPECT_EQ(backend.logins.size(), 1u);
  EXPECT_FALSE(form->IsBusy());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_TRUE(form->isVisible());
  // The refused close must not have logged the session off while the run was using it.
  EXPECT_EQ(backend.logOffs, 0);
}

TEST_F(OnboardingWizardTest, error_leaving_the_run_restores_the_buttons_and_shows_the_error) {
  // The return type is spelled out because the body only throws; it would be deduced as void,
  // which doesn't fit a run that returns bool.
  backend.run = [](const onboarding::RunValues&, onboarding::LineSink& log) -> bool {
    log.DisplayMessage("-> GetOnboardingInfo");
    throw std::runtime_error("Record is locked by another user");
  };
  RunWith("KEY", "PIN");
  EXPECT_EQ(Page(), 3);
  ASSERT_EQ(presenter.requests.size(), 1u);
  EXPECT_EQ(presenter.requests[0].text, "Record is locked by another user");
  EXPECT_EQ(presenter.requests[0].type, base::MsgDlgType::mtError);
  EXPECT_EQ(presenter.requests[0].caption, base::ApplicationTitle());
  // What was logged before the error stays, and no closing lines follow, unlike after a run that
  // returns false.
  EXPECT_EQ(MemoLines(), Concat({HeaderLines("1"), {"-> GetOnboardingInfo"}}));
  // The buttons must come back on this path too, or the user could neither leave nor try again.
  EXPECT_TRUE(Button(Kind::wcbkFinish).isEnabled());
  EXPECT_TRUE(Button(Kind::wcbkBack).isEnabled());
  EXPECT_FALSE(form->IsBusy());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(OnboardingWizardTest, error_leaving_the_login_shows_the_error_and_the_page_stays) {
  backend.duringLogin = [] { throw std::runtime_error("Die Einstellungen fehlen."); };
  Click(Kind::wcbkNext);
  Click(Kind::wcbkNext);
  // Unlike a refused logon, which leads back to page 1, an exception leaves the form on the page
  // it has just reached.
  EXPECT_EQ(Page(), 2);
  EXPECT_EQ(presenter.Texts(), std::vector<std::string>{"Die Einstellungen fehlen."});
  // The busy cursor goes away also when the logon is left by an exception.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(OnboardingWizardTest, finish_closes_the_window_and_logs_the_session_off) {
  RunWith("KEY", "PIN");
  Click(Kind::wcbkFinish);
  EXPECT_FALSE(form->isVisible());
  // Finish and the closing it causes must log off once between them, not once each.
  EXPECT_EQ(backend.logOffs, 1);
}

TEST_F(OnboardingWizardTest, closing_logs_off_and_a_failing_log_off_shows_the_error) {
  backend.logOffFails = true;
  // Closed from page 0, before any logon; the log off is called all the same. Its failure is shown
  // but doesn't keep the window open.
  EXPECT_TRUE(form->close());
  EXPECT_EQ(backend.logOffs, 1);
  EXPECT_EQ(presenter.Texts(),
            std::vector<std::string>{"ORA-03113: end-of-file on communication channel"});
}

TEST_F(OnboardingWizardTest, ellipsis_of_the_database_puts_the_choice_into_the_fields) {
  Click(Kind::wcbkNext);
  Retype("EditDatenbank", "XE");
  Retype("EditMandant", "0007");
  Find<QAction>("EditDatenbankEllipsisButton").trigger();
  EXPECT_EQ(selector.askedAlias, "XE");
  // The field text "0007" goes to the dialog as the number 7. On the way back the chosen 12 is
  // filled up to four digits, "0012".
  EXPECT_EQ(selector.askedTenant, 7);
  EXPECT_EQ(Field("EditDatenbank").text(), "PROD");
  EXPECT_EQ(Field("EditMandant").text(), "0012");
  EXPECT_EQ(selector.created, 1);
  // The dialog is freed as soon as the choice is made, not when the form goes.
  EXPECT_EQ(selector.destroyed, 1);
}

TEST_F(OnboardingWizardTest, cancelled_or_failing_selection_leaves_the_fields_and_frees_it) {
  struct Case {
    const char* name;
    int result;
    bool fails;
    std::vector<std::string> boxes;
  };
  // A result of 2 is not kSelectionOk and counts as cancelled, without a message. In the failing
  // case the result is never returned, because the fake throws first.
  const Case cases[] = {{"cancelled", 2, false, {}},
                        {"failing", 1, true, {"Der Dialog ist gescheitert."}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new script sets the counters to zero, so that one created and one destroyed hold for each
    // case. Its alias "PROD" must not show up in the fields.
    selector = SelectorScript{};
    selector.result = c.result;
    selector.fails = c.fails;
    presenter.requests.clear();
    Find<QAction>("EditDatenbankEllipsisButton").trigger();
    EXPECT_EQ(Field("EditDatenbank").text(), "XE");
    EXPECT_EQ(Field("EditMandant").text(), "0001");
    EXPECT_EQ(presenter.Texts(), c.boxes);
    EXPECT_EQ(selector.created, 1);
    EXPECT_EQ(selector.destroyed, 1);
  }
}

TEST_F(OnboardingWizardTest, ellipsis_of_the_tenant_does_nothing) {
  Find<QAction>("EditMandantEllipsisButton").trigger();
  // The action exists but opens no dialog and leaves the tenant as it is.
  EXPECT_EQ(selector.created, 0);
  EXPECT_EQ(Field("EditMandant").text(), "0001");
}

TEST_F(OnboardingWizardTest, screenshots_show_every_page_at_the_window_size) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  // The helper walks the form through all four pages itself, typing key and PIN on the way, so the
  // form must still be on its first page here.
  const QStringList files = screenshots::SaveWizardScreenshots(*form, folder.path(), "KEY", "PIN");
  ASSERT_EQ(files.size(), 4);
  // The file name carries the page's index and its object name.
  EXPECT_TRUE(files[3].endsWith("page-3-dxWizardControlPage1.png")) << files[3].toStdString();
  for (const QString& file : files) {
    SCOPED_TRACE(file.toStdString());
    EXPECT_EQ(QImage(file).size(), QSize(808, 561));
  }
  // The picture of the log page needs a real pass through the backend, and one is enough.
  EXPECT_EQ(backend.runs.size(), 1u);
}

TEST_F(OnboardingWizardTest, screenshots_stop_with_an_error_when_the_login_fails) {
  backend.loginDefault = false;
  QTemporaryDir folder;
  // With the logon refused the form can't get past page 1, so the helper throws instead of
  // returning pictures of the wrong pages.
  EXPECT_THROW(screenshots::SaveWizardScreenshots(*form, folder.path(), "KEY", "PIN"),
               std::runtime_error);
}

}  // namespace
}  // namespace zarno::wizard
