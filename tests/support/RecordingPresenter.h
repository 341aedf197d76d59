// A message presenter that records every box and answers with a chosen button.
#pragma once

#include <string>
#include <vector>

#include "base/MessageBox.h"

namespace zarno::test {

class RecordingPresenter : public base::MessagePresenter {
 public:
  int Present(const base::MessageBoxRequest& request) override {
    requests.push_back(request);
    return answer;
  }
  // The texts of the boxes shown, in order.
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const base::MessageBoxRequest& request : requests) texts.push_back(request.text);
    return texts;
  }
  std::vector<base::MessageBoxRequest> requests;
  int answer = base::mrOk;
};

}  // namespace zarno::test
