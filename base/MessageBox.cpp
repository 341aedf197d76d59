#include "base/MessageBox.h"

#include <iostream>
#include <utility>

namespace zarno::base {
namespace {

// The answer of a box nobody can see: its first button.
int FirstButtonResult(MsgDlgButtons buttons) {
  static constexpr std::pair<MsgDlgBtn, ModalResult> kResults[] = {
      {mbYes, mrYes},           {mbNo, mrNo},       {mbOK, mrOk},
      {mbCancel, mrCancel},     {mbAbort, mrAbort}, {mbRetry, mrRetry},
      {mbIgnore, mrIgnore},     {mbAll, mrAll},     {mbNoToAll, mrNoToAll},
      {mbYesToAll, mrYesToAll}, {mbHelp, mrHelp},   {mbClose, mrClose}};
  for (const auto& [button, result] : kResults)
    if (buttons & button) return result;
  return mrNone;
}

class StderrPresenter final : public MessagePresenter {
 public:
  int Present(const MessageBoxRequest& request) override {
    std::cerr << request.caption << ": " << request.text << '\n';
    return FirstButtonResult(request.buttons);
  }
};

StderrPresenter gStderrPresenter;
MessagePresenter* gPresenter = nullptr;

}  // namespace

MessagePresenter* SetMessagePresenter(MessagePresenter* presenter) {
  MessagePresenter* previous = gPresenter;
  gPresenter = presenter;
  return previous;
}

int PresentMessage(const MessageBoxRequest& request) {
  MessagePresenter* presenter = gPresenter ? gPresenter : &gStderrPresenter;
  return presenter->Present(request);
}

}  // namespace zarno::base
