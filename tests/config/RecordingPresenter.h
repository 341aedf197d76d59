// A message presenter that records every box and answers with a chosen button.
#pragma once

#include <vector>

#include "config/tvxstr.h"

namespace tvx::test {

class RecordingPresenter : public MessagePresenter {
 public:
  int Present(const MessageBoxRequest& request) override {
    requests.push_back(request);
    return answer;
  }
  std::vector<MessageBoxRequest> requests;
  int answer = mrOk;
};

}  // namespace tvx::test
