// Modal message boxes: their types, buttons and results, and the presenter that shows them.
#pragma once

#include <string>

namespace zarno::base {

// The icon and standard caption of a box; a custom box has no icon.
enum class MsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// Buttons of a box, combined as a bit set.
enum MsgDlgBtn : unsigned {
  mbYes = 1u << 0,
  mbNo = 1u << 1,
  mbOK = 1u << 2,
  mbCancel = 1u << 3,
  mbAbort = 1u << 4,
  mbRetry = 1u << 5,
  mbIgnore = 1u << 6,
  mbAll = 1u << 7,
  mbNoToAll = 1u << 8,
  mbYesToAll = 1u << 9,
  mbHelp = 1u << 10,
  mbClose = 1u << 11,
};
using MsgDlgButtons = unsigned;

// Identifiers of the button that closed a box.
enum ModalResult : int {
  mrNone = 0,
  mrOk = 1,
  mrCancel = 2,
  mrAbort = 3,
  mrRetry = 4,
  mrIgnore = 5,
  mrYes = 6,
  mrNo = 7,
  mrClose = 8,
  mrHelp = 9,
  mrAll = 12,
  mrNoToAll = 13,
  mrYesToAll = 14,
};

struct MessageBoxRequest {
  std::string caption;
  std::string text;
  MsgDlgType type = MsgDlgType::mtCustom;
  MsgDlgButtons buttons = mbOK;
  int helpContext = 0;
};

// Shows modal boxes. The GUI installs a centred QMessageBox; tests install their own answers.
class MessagePresenter {
 public:
  virtual ~MessagePresenter() = default;
  // Returns the ModalResult of the button that closed the box.
  virtual int Present(const MessageBoxRequest& request) = 0;
};

// Installs the process's presenter (not owned) and returns the previous one. Without one,
// boxes are written to stderr and answered with their first button.
MessagePresenter* SetMessagePresenter(MessagePresenter* presenter);

// Shows a box through the installed presenter; returns the pressed button's ModalResult.
int PresentMessage(const MessageBoxRequest& request);

}  // namespace zarno::base
