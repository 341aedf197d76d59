#include "wizard/Office2019Skin.h"

#include <QApplication>
#include <QColor>
#include <QFont>
#include <QFontDatabase>
#include <QPalette>
#include <QString>
#include <QWidget>

namespace zarno::wizard {

namespace {

// Dynamic properties the style sheet's field rules select on.
constexpr char kHotTrackProperty[] = "tvxHotTrack";
constexpr char kFocusHighlightProperty[] = "tvxFocusHighlight";

// Colours of the Office 2019 colourful theme.
const QColor kText{0x26, 0x26, 0x26};
const QColor kWindow{0xFF, 0xFF, 0xFF};
const QColor kButtonFace{0xFD, 0xFD, 0xFD};
const QColor kAccent{0x2B, 0x57, 0x9A};
const QColor kBorder{0xAB, 0xAB, 0xAB};
const QColor kDisabledText{0xA6, 0xA6, 0xA6};

// The windows' fonts are set here, not with setFont: a style sheet cuts the inheritance of
// widget fonts, so children would keep the application font. The message boxes take the
// wizard's font too. The scroll bars' thumb is a grey that stands out from its light track.
constexpr char kStyleSheet[] = R"(
#OnBoardingWizardForm { font-family: "Arial"; font-size: 15px; }
#OnBoardingWizardForm #dxMainWizard, #OnBoardingWizardForm #dxMainWizard QWidget,
#MandantenDatabaseSelectForm, #MandantenDatabaseSelectForm QWidget,
QMessageBox, QMessageBox QWidget {
  font-family: "Arial";
  font-size: 13px;
}
QFrame#WizardHeader {
  background-color: #FFFFFF;
  border: none;
  border-bottom: 1px solid #D4D4D4;
}
QLabel#WizardHeaderTitle { color: #2B579A; font-weight: bold; }
QFrame#WizardCommandArea {
  background-color: #F3F3F3;
  border: none;
  border-top: 1px solid #D4D4D4;
}
QPushButton {
  background-color: #FDFDFD;
  border: 1px solid #ABABAB;
  padding: 2px 10px;
  color: #262626;
}
QPushButton:hover { background-color: #D5E1F2; border-color: #A3BDE3; }
QPushButton:pressed { background-color: #A3BDE3; border-color: #2B579A; }
QPushButton:focus { border-color: #2B579A; }
QPushButton:disabled { background-color: #F3F3F3; border-color: #D4D4D4; color: #A6A6A6; }
QLineEdit, QPlainTextEdit {
  background-color: #FFFFFF;
  border: 1px solid #ABABAB;
  color: #262626;
  selection-background-color: #2B579A;
  selection-color: #FFFFFF;
}
QLineEdit { padding: 1px 2px; }
QLineEdit:focus, QPlainTextEdit:focus { border-color: #2B579A; }
QLineEdit[tvxHotTrack="true"]:hover { background-color: #FFFF00; }
QLineEdit[tvxFocusHighlight="true"]:focus { background-color: #FFFF00; }
QScrollBar:vertical { background: #F0F0F0; width: 14px; margin: 0; border: none; }
QScrollBar:horizontal { background: #F0F0F0; height: 14px; margin: 0; border: none; }
QScrollBar::handle { background: #A6A6A6; border: none; border-radius: 3px; }
QScrollBar::handle:vertical { min-height: 24px; margin: 2px 3px; }
QScrollBar::handle:horizontal { min-width: 24px; margin: 3px 2px; }
QScrollBar::handle:hover { background: #7A7A7A; }
QScrollBar::handle:pressed { background: #2B579A; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }
)";

QPalette Office2019Palette() {
  QPalette palette;
  palette.setColor(QPalette::Window, kWindow);
  palette.setColor(QPalette::WindowText, kText);
  palette.setColor(QPalette::Base, kWindow);
  palette.setColor(QPalette::AlternateBase, QColor(0xF3, 0xF3, 0xF3));
  palette.setColor(QPalette::Text, kText);
  palette.setColor(QPalette::Button, kButtonFace);
  palette.setColor(QPalette::ButtonText, kText);
  palette.setColor(QPalette::Highlight, kAccent);
  palette.setColor(QPalette::HighlightedText, Qt::white);
  palette.setColor(QPalette::Mid, kBorder);
  palette.setColor(QPalette::ToolTipBase, kWindow);
  palette.setColor(QPalette::ToolTipText, kText);
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    palette.setColor(QPalette::Disabled, role, kDisabledText);
  return palette;
}

QString Office2019StyleSheet() {
  return QString::fromLatin1(kStyleSheet);
}

}  // namespace

QString SkinFontStandIn(const QStringList& systemFamilies, const QString& systemUiFamily) {
  const auto has = [&](const QString& family) {
    return !family.isEmpty() && systemFamilies.contains(family, Qt::CaseInsensitive);
  };
  if (has(QStringLiteral("Arial"))) return {};
  for (const QString& family :
       {QStringLiteral("Liberation Sans"), systemUiFamily, QStringLiteral("Segoe UI"),
        QStringLiteral("Tahoma"), QStringLiteral("Microsoft Sans Serif"),
        QStringLiteral("DejaVu Sans")}) {
    if (has(family)) return family;
  }
  return {};
}

void ApplyOffice2019Skin(QApplication& application) {
  const QString standIn = SkinFontStandIn(
      QFontDatabase::families(), QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
  if (!standIn.isEmpty()) QFont::insertSubstitution(QStringLiteral("Arial"), standIn);
  application.setStyle(QStringLiteral("Fusion"));
  application.setPalette(Office2019Palette());
  application.setStyleSheet(Office2019StyleSheet());
}

void EnableHotTrack(QWidget& field) {
  field.setProperty(kHotTrackProperty, true);
  field.setAttribute(Qt::WA_Hover);
}

void EnableFocusHighlight(QWidget& field) {
  field.setProperty(kFocusHighlightProperty, true);
}

}  // namespace zarno::wizard
