// The selection dialog as a window on the offscreen platform, driven by its controls' names.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPushButton>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/MessageBox.h"
#include "select/form/MandantenDatabaseSelectFactory.h"
#include "select/form/TMandantenDatabaseSelectForm.h"
#include "tests/select/EmbeddedTenantFiles.h"
#include "tests/select/ScriptedTenantSource.h"
#include "tests/support/RecordingPresenter.h"
#include "wizard/Office2019Skin.h"

namespace zarno::select::form {
namespace {

using test::RecordingPresenter;

// A source whose database answers slowly: the operator acts while it logs on, and what they
// do waits in the window system's queue until the load handles its pending events.
class SlowTenantSource : public ScriptedTenantSource {
 public:
  std::function<void()> whileLoggingOn;  // once, at the next logon

  void LogOn(const std::string& alias) override {
    ScriptedTenantSource::LogOn(alias);
    if (auto act = std::exchange(whileLoggingOn, {})) act();
  }
};

// Queues `count` left clicks at `point` of `target`, 5 ms apart, as the window system delivers
// them: from the second on, a press is followed by a double-click event.
void QueueClicks(QWidget& target, QPoint point, int count) {
  static quint64 timestamp = 0;
  const auto queue = [&](QEvent::Type type) {
    auto* event = new QMouseEvent(
        type, point, target.mapToGlobal(point), Qt::LeftButton,
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    event->setTimestamp(timestamp);
    QCoreApplication::postEvent(&target, event);
  };
  for (int click = 0; click < count; ++click) {
    timestamp += 5;
    queue(QEvent::MouseButtonPress);
    if (click > 0) queue(QEvent::MouseButtonDblClick);
    queue(QEvent::MouseButtonRelease);
  }
}

class SelectFormTest : public ::testing::Test {
 protected:
  SelectFormTest() {
    previousPresenter_ = base::SetMessagePresenter(&presenter);
    owner.setGeometry(100, 80, 1000, 700);
    owner.show();
  }
  ~SelectFormTest() override {
    form.reset();
    base::SetMessagePresenter(previousPresenter_);
  }

  // A new dialog over a new scripted source.
  TMandantenDatabaseSelectForm& Create(
      std::vector<std::string> aliases,
      std::unique_ptr<ScriptedTenantSource> scripted = std::make_unique<ScriptedTenantSource>()) {
    form.reset();
    scripted->databases["ALPHA"].rows = {{"1", "Erster"}, {"7", "Muster"}, {"1007", "Spaet"}};
    scripted->databases["BETA"].rows = {{"3", "Beta"}, {"12", ""}};
    scripted->databases["EMPTY"].rows = {};
    scripted->databases["REFUSED"].refuseLogon = true;
    scripted->databases["BROKEN"].failQuery = true;
    scripted->onLogOff = [this] { ++logOffs; };
    source = scripted.get();
    form = std::make_unique<TMandantenDatabaseSelectForm>(owner, aliases, std::move(scripted));
    return *form;
  }

  template <typename T>
  T* Find(const char* name) const {
    T* widget = form->findChild<T*>(name);
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }

  std::vector<std::string> Lines(const char* listName) const {
    std::vector<std::string> lines;
    auto* model = Find<QListView>(listName)->model();
    for (int row = 0; row < model->rowCount(); ++row) {
      lines.push_back(model->index(row, 0).data().toString().toStdString());
    }
    return lines;
  }

  int CurrentRow(const char* listName) const {
    auto* list = Find<QListView>(listName);
    const auto selected = list->selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.front().row();
  }

  void ClickRow(const char* listName, int row) {
    auto* list = Find<QListView>(listName);
    const QRect rect = list->visualRect(list->model()->index(row, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
  }

  void DoubleClickAt(const char* listName, QPoint point) {
    auto* list = Find<QListView>(listName);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, point);
  }

  // Runs the dialog modally; `whileOpen` acts on it once it is shown (the loads before that
  // handle events too, so a plain zero timer could fire before the dialog opens).
  int RunModal(const std::string& alias, std::int32_t mandant, std::function<void()> whileOpen) {
    QTimer poll;
    poll.setInterval(5);
    int polls = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (!form->isVisible()) {
        if (++polls > 2000) {
          ADD_FAILURE() << "dialog never shown";
          poll.stop();
          form->done(99);  // ends the modal loop instead of polling for ever
        }
        return;
      }
      poll.stop();
      whileOpen();
      // A dialog still open after the actions fails the test instead of hanging it.
      if (form->isVisible()) {
        ADD_FAILURE() << "dialog still open";
        form->done(99);
      }
    });
    poll.start();
    return form->SelectNewDBAlias(alias, mandant);
  }

  RecordingPresenter presenter;
  QWidget owner;
  ScriptedTenantSource* source = nullptr;  // owned by form
  int logOffs = 0;
  std::unique_ptr<TMandantenDatabaseSelectForm> form;

 private:
  base::MessagePresenter* previousPresenter_ = nullptr;
};

TEST_F(SelectFormTest, layout_and_controls) {
  auto& f = Create({"ALPHA", "BETA"});
  EXPECT_EQ(f.windowTitle(), "Auswahl Datenbank/Mandanten");
  EXPECT_EQ(f.size(), QSize(784, 564));
  for (const char* name : {"cxEditDatabase", "MandantenVirtualListBox", "BitBtn2"}) {
    SCOPED_TRACE(name);
    const QFont font = Find<QWidget>(name)->font();
    EXPECT_EQ(font.family(), "Arial");
    EXPECT_EQ(font.pixelSize(), 13);
  }
  const Qt::WindowFlags flags = f.windowFlags();
  EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
  for (auto button : {Qt::WindowCloseButtonHint, Qt::WindowMinimizeButtonHint,
                      Qt::WindowMaximizeButtonHint, Qt::WindowContextHelpButtonHint}) {
    EXPECT_FALSE(flags & button) << button;
  }

  f.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
  EXPECT_EQ(Find<QFrame>("Panel1")->width(), 390);
  EXPECT_EQ(Find<QSplitter>("cxSplitter1")->handleWidth(), 10);
  EXPECT_EQ(Find<QFrame>("Panel3")->width(), 784 - 390 - 10);
  EXPECT_EQ(Find<QFrame>("Panel2")->height(), 43);
  EXPECT_EQ(Find<QFrame>("Panel2")->geometry().bottom(), 563);
  auto* panel4 = Find<QFrame>("Panel4");
  EXPECT_EQ(panel4->width(), 245);
  EXPECT_EQ(panel4->mapTo(&f, QPoint(panel4->width(), 0)).x(), 784);

  auto* datenbank = Find<QListView>("DatenbankVirtualListBox");
  EXPECT_EQ(datenbank->parentWidget()->objectName(), "Panel1");
  EXPECT_EQ(Find<QLineEdit>("cxEditDatabase")->parentWidget()->objectName(), "Panel1");
  EXPECT_EQ(Find<QLineEdit>("cxEditMandanten")->parentWidget()->objectName(), "Panel3");
  EXPECT_LT(Find<QLineEdit>("cxEditDatabase")->y(), datenbank->y());
  EXPECT_EQ(datenbank->visualRect(datenbank->model()->index(1, 0)).height(), 16);

  struct Button {
    const char* name;
    const char* text;
  } const buttons[] = {{"BitBtn1", "OK"}, {"BitBtn2", "Abbruch"}};
  int previousRight = -1;
  for (const auto& b : buttons) {
    SCOPED_TRACE(b.name);
    auto* button = Find<QPushButton>(b.name);
    EXPECT_EQ(button->parentWidget(), panel4);
    EXPECT_EQ(button->text(), b.text);
    EXPECT_EQ(button->size(), QSize(115, 33));
    EXPECT_FALSE(button->icon().isNull());
    EXPECT_FALSE(button->isDefault());
    EXPECT_FALSE(button->autoDefault());
    EXPECT_GT(button->x(), previousRight);
    previousRight = button->geometry().right();
  }
}

TEST_F(SelectFormTest, lists_show_the_filtered_aliases_and_the_first_aliass_tenants) {
  Create({"ALPHA", "EXTPROC_CONNECTION_DATA", "BETA", "oraclr_connection_data"});
  EXPECT_EQ(Lines("DatenbankVirtualListBox"),
            (std::vector<std::string>{"ALPHA", "BETA", "oraclr_connection_data"}));
  EXPECT_EQ(Lines("MandantenVirtualListBox"),
            (std::vector<std::string>{"0001-Erster", "0007-Muster", "1007-Spaet"}));
  EXPECT_EQ(CurrentRow("DatenbankVirtualListBox"), 0);
  EXPECT_EQ(CurrentRow("MandantenVirtualListBox"), 0);
  EXPECT_FALSE(source->Connected());
}

TEST_F(SelectFormTest, ok_hands_back_the_preselected_alias_and_tenant) {
  Create({"ALPHA", "BETA"});
  source->calls.clear();
  std::vector<std::string> linesWhileOpen;
  const int result = RunModal("BETA", 12, [&] {
    linesWhileOpen = Lines("MandantenVirtualListBox");
    EXPECT_EQ(CurrentRow("DatenbankVirtualListBox"), 1);
    EXPECT_EQ(CurrentRow("MandantenVirtualListBox"), 1);
    QTest::mouseClick(Find<QPushButton>("BitBtn1"), Qt::LeftButton);
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(source->calls, (std::vector<std::string>{"LogOn BETA", "Read BETA", "LogOff"}));
  EXPECT_EQ(linesWhileOpen, (std::vector<std::string>{"0003-Beta", "0012-"}));
  EXPECT_EQ(form->SelectedAlias(), "BETA");
  EXPECT_EQ(form->SelectedMandant(), 12);
}

TEST_F(SelectFormTest, abbruch_returns_2_and_changes_nothing) {
  Create({"ALPHA", "BETA"});
  const int result = RunModal(
      "ALPHA", 7, [&] { QTest::mouseClick(Find<QPushButton>("BitBtn2"), Qt::LeftButton); });
  EXPECT_EQ(result, 2);
  EXPECT_EQ(form->SelectedAlias(), "");
  EXPECT_EQ(form->SelectedMandant(), -1);
}

TEST_F(SelectFormTest, enter_and_escape_do_not_close_and_the_tenant_search_selects) {
  Create({"ALPHA", "BETA"});
  const int result = RunModal("ALPHA", 1, [&] {
    QTRY_VERIFY(Find<QLineEdit>("cxEditMandanten")->hasFocus());
    auto* search = Find<QLineEdit>("cxEditMandanten");
    QTest::keyClicks(search, "007");
    EXPECT_EQ(CurrentRow("MandantenVirtualListBox"), 0) << "only Enter searches";
    QTest::keyClick(search, Qt::Key_Return);
    EXPECT_EQ(CurrentRow("MandantenVirtualListBox"), 1) << "0007 before 1007";
    EXPECT_TRUE(search->hasFocus());
    search->clear();
    QTest::keyClicks(search, " spaet ");
    QTest::keyClick(search, Qt::Key_Enter);
    EXPECT_EQ(CurrentRow("MandantenVirtualListBox"), 2);
    QTest::keyClick(search, Qt::Key_Escape);
    QTest::keyClick(Find<QListView>("MandantenVirtualListBox"), Qt::Key_Return);
    QTest::keyClick(Find<QListView>("MandantenVirtualListBox"), Qt::Key_Escape);
    EXPECT_TRUE(form->isVisible());
    QTest::mouseClick(Find<QPushButton>("BitBtn1"), Qt::LeftButton);
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(form->SelectedMandant(), 1007);
}

TEST_F(SelectFormTest, alias_search_selects_without_loading_tenants) {
  Create({"ALPHA", "BETA"});
  source->calls.clear();
  form->show();
  auto* search = Find<QLineEdit>("cxEditDatabase");
  QTest::keyClicks(search, "beta");
  QTest::keyClick(search, Qt::Key_Return);
  EXPECT_EQ(CurrentRow("DatenbankVirtualListBox"), 1);
  EXPECT_TRUE(source->calls.empty());
  EXPECT_EQ(Lines("MandantenVirtualListBox"),
            (std::vector<std::string>{"0001-Erster", "0007-Muster", "1007-Spaet"}));
}

TEST_F(SelectFormTest, search_fields_are_yellow_while_focused) {
  Create({"ALPHA"});
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  auto* database = Find<QLineEdit>("cxEditDatabase");
  auto* mandanten = Find<QLineEdit>("cxEditMandanten");
  const auto background = [](QLineEdit* field) {
    return field->grab().toImage().pixelColor(field->width() - 4, field->height() / 2);
  };
  QTRY_VERIFY(mandanten->hasFocus());
  EXPECT_EQ(background(mandanten), QColor(Qt::yellow));
  EXPECT_NE(background(database), QColor(Qt::yellow));
  database->setFocus();
  QTRY_VERIFY(database->hasFocus());
  EXPECT_EQ(background(database), QColor(Qt::yellow));
  EXPECT_NE(background(mandanten), QColor(Qt::yellow));
}

TEST_F(SelectFormTest, clicking_an_alias_loads_its_tenants_and_a_click_on_it_again_reloads) {
  Create({"ALPHA", "BETA", "REFUSED"});
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  source->calls.clear();
  ClickRow("DatenbankVirtualListBox", 1);
  EXPECT_EQ(source->calls, (std::vector<std::string>{"LogOn BETA", "Read BETA", "LogOff"}));
  EXPECT_EQ(Lines("MandantenVirtualListBox"), (std::vector<std::string>{"0003-Beta", "0012-"}));

  source->calls.clear();
  ClickRow("DatenbankVirtualListBox", 2);
  EXPECT_EQ(source->calls, (std::vector<std::string>{"LogOn REFUSED"}));
  EXPECT_EQ(Lines("MandantenVirtualListBox"), (std::vector<std::string>{"0003-Beta", "0012-"}));
  EXPECT_TRUE(presenter.requests.empty());

  source->calls.clear();
  source->databases["REFUSED"] = {{{"5", "Jetzt"}}, false, false};
  ClickRow("DatenbankVirtualListBox", 2);
  EXPECT_EQ(source->calls, (std::vector<std::string>{"LogOn REFUSED", "Read REFUSED", "LogOff"}));
  EXPECT_EQ(Lines("MandantenVirtualListBox"), (std::vector<std::string>{"0005-Jetzt"}));

  source->calls.clear();
  QTest::keyClick(Find<QListView>("DatenbankVirtualListBox"), Qt::Key_Up);
  EXPECT_EQ(source->calls, (std::vector<std::string>{"LogOn BETA", "Read BETA", "LogOff"}));
}

TEST_F(SelectFormTest, a_click_waiting_during_a_load_runs_after_it_without_nesting) {
  Create({"ALPHA", "BETA", "EMPTY"});
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  auto* list = Find<QListView>("DatenbankVirtualListBox");
  const QPoint third = list->visualRect(list->model()->index(2, 0)).center();
  for (auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QCoreApplication::postEvent(list->viewport(),
                                new QMouseEvent(type, third, list->viewport()->mapToGlobal(third),
                                                Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
  }
  source->calls.clear();
  QTest::keyClick(list, Qt::Key_Down);  // loads BETA; its pending events deliver the click
  EXPECT_EQ(source->calls, (std::vector<std::string>{"LogOn BETA", "Read BETA", "LogOff",
                                                     "LogOn EMPTY", "Read EMPTY", "LogOff"}));
  QTRY_COMPARE(CurrentRow("DatenbankVirtualListBox"), 2);
  EXPECT_EQ(list->currentIndex().row(), 2);
  EXPECT_TRUE(Lines("MandantenVirtualListBox").empty());
}

TEST_F(SelectFormTest, double_clicks) {
  struct Case {
    const char* name;
    std::string alias;
    const char* list;
    int row;  // -1: below the last line
    std::string selectedAlias;
    std::int32_t selectedTenant;
  } const cases[] = {
      {"tenant line", "ALPHA", "MandantenVirtualListBox", 1, "ALPHA", 7},
      {"alias line not selected before", "ALPHA", "DatenbankVirtualListBox", 1, "BETA", 3},
      {"empty tenant list", "EMPTY", "MandantenVirtualListBox", -1, "EMPTY", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Create({"ALPHA", "BETA", "EMPTY"});
    const int result = RunModal(c.alias, 0, [&] {
      auto* list = Find<QListView>(c.list);
      const QPoint point = c.row >= 0 ? list->visualRect(list->model()->index(c.row, 0)).center()
                                      : QPoint(20, list->viewport()->height() - 5);
      // As the window system sends it: a click, then the second press as a double-click.
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, point);
      DoubleClickAt(c.list, point);
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(form->SelectedAlias(), c.selectedAlias);
    EXPECT_EQ(form->SelectedMandant(), c.selectedTenant);
  }
}

TEST_F(SelectFormTest, a_confirmation_during_a_load_waits_for_it_and_takes_the_first_tenant) {
  struct Case {
    const char* name;
    const char* target;  // clicked three times while BETA loads
    int result;
    std::string selectedAlias;
    std::int32_t selectedTenant;
  } const cases[] = {
      {"alias line that loads", "DatenbankVirtualListBox", 1, "BETA", 3},
      {"emptied tenant list", "MandantenVirtualListBox", 1, "BETA", 3},
      {"OK", "BitBtn1", 1, "BETA", 3},
      {"Abbruch after a double-click", "Abbruch", 2, "", -1},
  };
  for (const auto& c : cases) {
    for (int attempt = 1; attempt <= 3; ++attempt) {
      SCOPED_TRACE(std::string(c.name) + ", attempt " + std::to_string(attempt));
      auto slow = std::make_unique<SlowTenantSource>();
      SlowTenantSource& database = *slow;
      Create({"ALPHA", "BETA"}, std::move(slow));
      auto* aliases = Find<QListView>("DatenbankVirtualListBox");
      const QPoint beta = aliases->visualRect(aliases->model()->index(1, 0)).center();
      const int result = RunModal("ALPHA", 1, [&] {
        database.whileLoggingOn = [&] {
          QueueClicks(*aliases->viewport(), beta, 1);  // the release of the press that loads
          const std::string target = c.target;
          if (target == "Abbruch") {
            QueueClicks(*aliases->viewport(), beta, 2);
            auto* abbruch = Find<QPushButton>("BitBtn2");
            QueueClicks(*abbruch, abbruch->rect().center(), 1);
          } else if (target == "BitBtn1") {
            auto* ok = Find<QPushButton>("BitBtn1");
            QueueClicks(*ok, ok->rect().center(), 3);
          } else {
            QWidget& list = *Find<QListView>(c.target)->viewport();
            QueueClicks(list, target == "DatenbankVirtualListBox" ? beta : QPoint(20, 8), 3);
          }
        };
        QTest::mousePress(aliases->viewport(), Qt::LeftButton, {}, beta);
      });
      EXPECT_EQ(result, c.result);
      EXPECT_EQ(form->SelectedAlias(), c.selectedAlias);
      EXPECT_EQ(form->SelectedMandant(), c.selectedTenant);
      EXPECT_FALSE(source->Connected());
    }
  }
}

TEST_F(SelectFormTest, ok_with_no_tenant_after_loading_an_alias_without_tenants_gives_minus_1) {
  Create({"ALPHA", "EMPTY"});
  const int result = RunModal("EMPTY", 1, [&] {
    EXPECT_TRUE(Lines("MandantenVirtualListBox").empty());
    QTest::mouseClick(Find<QPushButton>("BitBtn1"), Qt::LeftButton);
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(form->SelectedAlias(), "EMPTY");
  EXPECT_EQ(form->SelectedMandant(), -1);
}

TEST_F(SelectFormTest, a_failing_tenant_query_shows_the_error_and_the_dialog_still_opens) {
  Create({"BROKEN", "ALPHA"});
  ASSERT_EQ(presenter.requests.size(), 1u);
  EXPECT_EQ(presenter.requests[0].text, "ORA-00942: table or view does not exist");
  EXPECT_EQ(presenter.requests[0].type, base::MsgDlgType::mtError);
  EXPECT_TRUE(source->Connected());
  const int result = RunModal("BROKEN", 1, [&] {
    EXPECT_EQ(presenter.requests.size(), 2u);
    EXPECT_TRUE(Lines("MandantenVirtualListBox").empty());
    QTest::mouseClick(Find<QPushButton>("BitBtn2"), Qt::LeftButton);
  });
  EXPECT_EQ(result, 2);
  EXPECT_TRUE(source->Connected());
  logOffs = 0;
  form.reset();
  EXPECT_EQ(logOffs, 1) << "the session left connected is logged off with the dialog";
}

TEST_F(SelectFormTest, dialog_opens_centred_on_its_owner_with_focus_in_the_tenant_search) {
  Create({"ALPHA"});
  QPoint centre;
  QWidget* focused = nullptr;
  RunModal("ALPHA", 1, [&] {
    QTRY_VERIFY(QApplication::focusWidget() != nullptr);
    focused = QApplication::focusWidget();
    centre = form->geometry().center();
    QTest::mouseClick(Find<QPushButton>("BitBtn2"), Qt::LeftButton);
  });
  ASSERT_NE(focused, nullptr);
  EXPECT_EQ(focused->objectName(), "cxEditMandanten");
  EXPECT_LE((centre - owner.frameGeometry().center()).manhattanLength(), 2);
}

// The dialog as the wizard gets it: settings, the client's aliases and embedded databases.
class FactoryTest : public ::testing::Test {
 protected:
  FactoryTest() { previousPresenter_ = base::SetMessagePresenter(&presenter); }
  ~FactoryTest() override { base::SetMessagePresenter(previousPresenter_); }

  std::vector<std::string> AliasLines(QWidget& dialog) {
    std::vector<std::string> lines;
    auto* model = dialog.findChild<QListView*>("DatenbankVirtualListBox")->model();
    for (int row = 0; row < model->rowCount(); ++row) {
      lines.push_back(model->index(row, 0).data().toString().toStdString());
    }
    return lines;
  }

  RecordingPresenter presenter;
  testing::EmbeddedTenantFiles files;
  QWidget owner;

 private:
  base::MessagePresenter* previousPresenter_ = nullptr;
};

TEST_F(FactoryTest, the_wizard_gets_the_choice_from_embedded_databases) {
  int settingsReads = 0;
  auto factory = MandantenDatabaseSelectFactory(
      [&] {
        ++settingsReads;
        return files.settings();
      },
      files.embedded(), files.oracle());
  auto selector = factory(owner);
  EXPECT_EQ(settingsReads, 1);
  auto* dialog = dynamic_cast<QDialog*>(selector.get());
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->parentWidget(), &owner);
  EXPECT_EQ(AliasLines(*dialog), (std::vector<std::string>{"Falsch", "Fehlt", "Kaputt", "Leer",
                                                           "ORCL", "orcl.world", "XE", "Zweite"}));

  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (!dialog->isVisible()) return;
    poll.stop();
    auto* list = dialog->findChild<QListView*>("MandantenVirtualListBox");
    EXPECT_EQ(list->model()->index(1, 0).data().toString(), "12345-Gross");
    EXPECT_EQ(list->selectionModel()->selectedIndexes().value(0).row(), 0);
    QTest::mouseClick(dialog->findChild<QPushButton*>("BitBtn1"), Qt::LeftButton);
    if (dialog->isVisible()) dialog->done(99);
  });
  poll.start();
  // "Falsch" is the first alias: its logon at creation is refused, silently.
  onboarding::DatabaseChoice choice{"unverändert", "unverändert"};
  if (auto chosen = onboarding::ChooseDatabase(*selector, "Zweite", "0003")) choice = *chosen;
  EXPECT_EQ(choice.datenbank, "Zweite");
  EXPECT_EQ(choice.mandant, "0003");
  EXPECT_TRUE(presenter.requests.empty());
}

TEST_F(FactoryTest, unreadable_settings_open_no_dialog) {
  auto factory = MandantenDatabaseSelectFactory(
      []() -> config::Settings {
        throw config::SettingsError("settings file is readable by others");
      },
      files.embedded(), files.oracle());
  EXPECT_THROW(factory(owner), config::SettingsError);
}

}  // namespace
}  // namespace zarno::select::form

int main(int argc, char** argv) {
  // Also when CTest lists the cases, which it does without the tests' environment.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The Oracle client's aliases for these tests, read once per process.
  qputenv("TNS_ADMIN", ZARNO_SELECT_TEST_DATA);
  QApplication application(argc, argv);
  // The program's look, which the dialog carries.
  zarno::wizard::ApplyOffice2019Skin(application);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
