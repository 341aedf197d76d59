// One QApplication on the offscreen platform for every test of the binary, with the wizard's
// skin, so the widgets look and behave as in the program.
#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

#include "wizard/Office2019Skin.h"

namespace {

class QtApplicationEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    application_ = std::make_unique<QApplication>(argc_, argv_);
    zarno::wizard::ApplyOffice2019Skin(*application_);
  }
  void TearDown() override { application_.reset(); }

 private:
  static inline char name_[] = "gui_tests";
  static inline char* argv_[] = {name_, nullptr};
  static inline int argc_ = 1;
  std::unique_ptr<QApplication> application_;
};

[[maybe_unused]] const ::testing::Environment* const kQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

}  // namespace
