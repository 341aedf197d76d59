#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QtTest/QTest>
#include <string>
#include <vector>

#include "tests/wizard/QtPrinters.h"
#include "wizard/Office2019Skin.h"
#include "wizard/WizardControl.h"

namespace zarno::wizard {
namespace {

using Kind = WizardButtonKind;

class WizardControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int index = 0; index < 4; ++index) {
      wizard.AddPage(QStringLiteral("Title %1").arg(index),
                     QStringLiteral("Description %1").arg(index));
    }
    wizard.show();
  }
  void Click(Kind kind) { QTest::mouseClick(wizard.Button(kind), Qt::LeftButton); }
  QString HeaderText(const char* name) {
    return wizard.findChild<QLabel*>(QString::fromLatin1(name))->text();
  }

  WizardControl wizard;
};

TEST_F(WizardControlTest, opens_on_the_first_page_with_back_greyed_and_finish_hidden) {
  EXPECT_EQ(wizard.ActivePageIndex(), 0);
  EXPECT_EQ(HeaderText("WizardHeaderTitle"), "Title 0");
  EXPECT_EQ(HeaderText("WizardHeaderDescription"), "Description 0");
  EXPECT_TRUE(wizard.IsButtonEnabled(Kind::wcbkBack));
  EXPECT_FALSE(wizard.Button(Kind::wcbkBack)->isEnabled());
  EXPECT_TRUE(wizard.Button(Kind::wcbkNext)->isVisible());
  EXPECT_FALSE(wizard.Button(Kind::wcbkFinish)->isVisible());
}

TEST_F(WizardControlTest, next_and_back_move_one_page_and_raise_page_changed_each_time) {
  std::vector<int> changes;
  QObject::connect(&wizard, &WizardControl::PageChanged,
                   [&] { changes.push_back(wizard.ActivePageIndex()); });
  Click(Kind::wcbkNext);
  Click(Kind::wcbkNext);
  Click(Kind::wcbkBack);
  EXPECT_EQ(changes, (std::vector<int>{1, 2, 1}));
  EXPECT_EQ(HeaderText("WizardHeaderTitle"), "Title 1");
  wizard.SetActivePageIndex(1);  // no change, no event
  EXPECT_EQ(changes.size(), 3u);
}

TEST_F(WizardControlTest, finish_takes_the_place_of_next_on_the_last_page) {
  wizard.SetActivePageIndex(3);
  EXPECT_FALSE(wizard.Button(Kind::wcbkNext)->isVisible());
  EXPECT_TRUE(wizard.Button(Kind::wcbkFinish)->isVisible());
  EXPECT_TRUE(wizard.Button(Kind::wcbkBack)->isEnabled());
}

TEST_F(WizardControlTest, page_change_inside_the_handler_is_reported_nested) {
  std::vector<std::string> trace;
  QObject::connect(&wizard, &WizardControl::PageChanged, [&] {
    const int index = wizard.ActivePageIndex();
    trace.push_back("enter " + std::to_string(index));
    if (index == 2) wizard.SetActivePageIndex(1);
    trace.push_back("leave " + std::to_string(index));
  });
  wizard.SetActivePageIndex(2);
  EXPECT_EQ(trace, (std::vector<std::string>{"enter 2", "enter 1", "leave 1", "leave 2"}));
  EXPECT_EQ(wizard.ActivePageIndex(), 1);
}

TEST_F(WizardControlTest, button_click_is_reported_with_its_kind_before_the_page_change) {
  std::vector<std::pair<Kind, int>> clicks;
  QObject::connect(&wizard, &WizardControl::ButtonClick, [&](Kind kind, bool& handled) {
    clicks.emplace_back(kind, wizard.ActivePageIndex());
    handled = clicks.size() == 2;  // the second click is handled: no page change
  });
  Click(Kind::wcbkNext);
  Click(Kind::wcbkNext);
  EXPECT_EQ(clicks, (std::vector<std::pair<Kind, int>>{{Kind::wcbkNext, 0}, {Kind::wcbkNext, 1}}));
  EXPECT_EQ(wizard.ActivePageIndex(), 1);
}

TEST_F(WizardControlTest, buttons_keep_the_settings_the_tool_gave_them) {
  wizard.SetActivePageIndex(3);
  wizard.SetButtonEnabled(Kind::wcbkFinish, false);
  wizard.SetButtonVisible(Kind::wcbkCancel, false);
  EXPECT_FALSE(wizard.Button(Kind::wcbkFinish)->isEnabled());
  EXPECT_FALSE(wizard.Button(Kind::wcbkCancel)->isVisible());
  wizard.SetActivePageIndex(0);
  wizard.SetActivePageIndex(3);
  EXPECT_FALSE(wizard.Button(Kind::wcbkFinish)->isEnabled());
  EXPECT_FALSE(wizard.IsButtonEnabled(Kind::wcbkFinish));
  EXPECT_FALSE(wizard.IsButtonVisible(Kind::wcbkCancel));
}

// Arial's stand-in on a system without it: its metric twin, else the system's UI font, else a
// usual UI face the system has; none where Arial exists or nothing fits.
TEST(SkinFontStandIn, the_first_family_the_system_has) {
  struct Case {
    QStringList families;
    QString uiFamily, expected;
  };
  const Case cases[] = {
      {{"Arial", "Tahoma"}, "Tahoma", ""},
      {{"arial"}, "Segoe UI", ""},
      {{"Tahoma", "Liberation Sans"}, "Tahoma", "Liberation Sans"},
      {{"Tahoma", "Marlett"}, "Tahoma", "Tahoma"},        // a plain Wine prefix
      {{"Segoe UI", "Calibri"}, "Segoe UI", "Segoe UI"},  // Windows without Arial
      {{"Marlett", "Tahoma"}, "MS Shell Dlg 2", "Tahoma"},
      {{"Marlett"}, "MS Shell Dlg 2", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.families.join(',').toStdString());
    EXPECT_EQ(SkinFontStandIn(c.families, c.uiFamily), c.expected);
  }
}

}  // namespace
}  // namespace zarno::wizard
