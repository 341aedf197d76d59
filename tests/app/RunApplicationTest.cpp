#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <filesystem>

#include "FakeRegistry.h"
#include "app/RunApplication.h"
#include "app/StartRows.h"
#include "app/VirtualUILoader.h"
#include "base/ApplicationTitle.h"
#include "base/MessageBox.h"
#include "platform/Process.h"
#include "tests/support/RecordingPresenter.h"
#include "tests/support/TestSupport.h"

namespace zarno::app {
namespace {

namespace fs = std::filesystem;
using Log = std::vector<std::string>;
using test::RecordingPresenter;
using ::testing::ElementsAre;

// A main window that logs when it is shown and destroyed and closes itself once the event loop
// runs.
class TestWindow : public QWidget {
 public:
  explicit TestWindow(Log& log) : log_(log) {
    QTimer::singleShot(0, this, [this] { close(); });
  }
  ~TestWindow() override { log_.push_back("window destroyed"); }

 protected:
  void showEvent(QShowEvent*) override { log_.push_back("window shown"); }

 private:
  Log& log_;
};

class EFormError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class RunApplicationTest : public ::testing::Test {
 protected:
  // Runs the application with the given parameters after the program name.
  int Run(std::vector<StartRow> rows, std::function<std::unique_ptr<QWidget>()> factory,
          std::vector<std::string> parameters = {}) {
    parameters.insert(parameters.begin(), "ZARNOOnboaringTool");
    parameters.push_back("-platform");
    parameters.push_back("offscreen");
    std::vector<char*> argv;
    for (auto& parameter : parameters) argv.push_back(parameter.data());
    argv.push_back(nullptr);
    return RunApplication(static_cast<int>(parameters.size()), argv.data(),
                          {std::move(rows), std::move(factory), &presenter_});
  }

  StartRow Row(const std::string& name, bool failStart = false) {
    return {name,
            [this, name, failStart] {
              log.push_back("start " + name + (QApplication::instance() ? " (app exists)" : ""));
              if (failStart) throw std::runtime_error("start step failed");
            },
            [this, name] { log.push_back("stop " + name); }};
  }

  std::function<std::unique_ptr<QWidget>()> Window() {
    return [this] {
      log.push_back("window created");
      return std::make_unique<TestWindow>(log);
    };
  }

  Log log;
  RecordingPresenter presenter_;
};

TEST_F(RunApplicationTest, normal_end_stops_in_reverse_before_the_window_goes) {
  EXPECT_EQ(Run({Row("a"), Row("b")}, Window()), kExitNormal);
  EXPECT_THAT(log, ElementsAre("start a (app exists)", "start b (app exists)", "window created",
                               "window shown", "stop b", "stop a", "window destroyed"));
  EXPECT_TRUE(presenter_.requests.empty());
}

TEST_F(RunApplicationTest, failing_start_step_ends_with_217_and_no_window) {
  EXPECT_EQ(Run({Row("a"), Row("b", /*failStart=*/true), Row("c")}, Window()), kExitStartFailed);
  EXPECT_THAT(log, ElementsAre("start a (app exists)", "start b (app exists)", "stop b", "stop a"));
  ASSERT_EQ(presenter_.requests.size(), 1u);
  EXPECT_EQ(presenter_.requests[0].text, "Runtime error 217");  // not the error's own text
  EXPECT_EQ(presenter_.requests[0].caption, "Error");
  EXPECT_EQ(presenter_.requests[0].type, base::MsgDlgType::mtError);
}

TEST_F(RunApplicationTest, main_window_that_cannot_be_created_ends_with_1_and_an_error_box) {
  const int status = Run({Row("a")}, [this]() -> std::unique_ptr<QWidget> {
    log.push_back("window created");
    throw EFormError("Formular kaputt");
  });
  EXPECT_EQ(status, kExitMainWindowFailed);
  EXPECT_THAT(log, ElementsAre("start a (app exists)", "window created", "stop a"));
  ASSERT_EQ(presenter_.requests.size(), 1u);
  EXPECT_EQ(presenter_.requests[0].text, "EFormError: Formular kaputt");
  EXPECT_EQ(presenter_.requests[0].caption, base::ApplicationTitle());
  EXPECT_EQ(presenter_.requests[0].type, base::MsgDlgType::mtError);
}

TEST_F(RunApplicationTest, virtualui_runtime_cases) {
  const std::string folders = VIRTUALUI_TEST_FOLDERS;
  const struct {
    const char* kind;
    int expectedStatus;
    bool windowCreated;
  } cases[] = {
      {"missing", kExitNormal, true},
      {"both", kExitNormal, true},
      {"first_only", kExitStartFailed, false},
      {"none", kExitStartFailed, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    log.clear();
    presenter_.requests.clear();
    test::FakeRegistry registry;
    VirtualUILoader loader(registry, folders + c.kind + "/");
    const int status = Run({Row("types"), VirtualUIRow(loader), Row("options")}, Window());
    EXPECT_EQ(status, c.expectedStatus);
    const bool windowCreated = std::find(log.begin(), log.end(), "window created") != log.end();
    EXPECT_EQ(windowCreated, c.windowCreated);
    if (!c.windowCreated) {
      EXPECT_THAT(log, ElementsAre("start types (app exists)", "stop types"));
      ASSERT_EQ(presenter_.requests.size(), 1u);
      EXPECT_EQ(presenter_.requests[0].text, "Runtime error 217");
    }
  }
}

TEST_F(RunApplicationTest, default_dir_is_in_force_for_the_folders_and_the_window) {
  const test::TemporaryFolder folder;
  const fs::path& root = folder.path();
  const test::ScopedEnvironment documents("ZARNO_DOCUMENTS_DIR", std::string("documents"));
  const test::ScopedEnvironment common("ZARNO_COMMON_DOCUMENTS_DIR", folder / "machine");
  const std::string before = platform::CurrentDirectory();
  std::string directoryAtCreation;
  test::FakeRegistry registry;
  VirtualUILoader loader(registry, "/nowhere/");
  const int status = Run(StandardStartRows({"types", nullptr, nullptr}, loader),
                         [&]() -> std::unique_ptr<QWidget> {
                           directoryAtCreation = platform::CurrentDirectory();
                           return std::make_unique<TestWindow>(log);
                         },
                         {"/DEFAULTDIR:" + root.string(), "/DELAY:-1"});
  EXPECT_EQ(status, kExitNormal);
  EXPECT_EQ(fs::path(directoryAtCreation), fs::canonical(root));
  EXPECT_TRUE(fs::is_directory(root / "documents/TVX-Software/ZARNO/TVXINI"));
  EXPECT_TRUE(fs::is_directory(root / "machine/TVX-Software/ZARNO/TVXINI"));
  platform::ChangeCurrentDirectory(before);
}

}  // namespace
}  // namespace zarno::app
