// The wizard on the offscreen platform, driven through its four pages by its object names,
// against an embedded tenant database and the simulator over HTTPS.
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTimer>
#include <QtTest/QTest>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "base/MessageBox.h"
#include "cli/Cli.h"
#include "onboarding/RecordedBackend.h"
#include "tests/e2e/E2eFixture.h"
#include "tests/support/CliTestSupport.h"
#include "wizard/OnboardingWizard.h"

namespace zarno::e2e {
namespace {

using Kind = wizard::WizardButtonKind;

// Keeps every box the wizard shows; the run should show none.
class RecordingPresenter : public base::MessagePresenter {
 public:
  int Present(const base::MessageBoxRequest& request) override {
    texts.push_back(request.text);
    return base::mrOk;
  }
  std::vector<std::string> texts;
};

class NoSelector : public onboarding::DatabaseSelector {
 public:
  int SelectNewDBAlias(const std::string&, std::int32_t) override {
    throw std::logic_error("the selection dialog is not part of this test");
  }
  std::string SelectedAlias() const override { return {}; }
  std::int32_t SelectedMandant() const override { return 0; }
};

// A tenant file of its own with the accounts and the tenant of BackendFixture's.
void MakeTenantFile(const std::string& file) {
  db::sqlite::CreateEmbeddedTenantDatabase(file);
  db::sqlite::AddEmbeddedAccount(file, "tvxinternal", onboarding::testing::kInternalPassword);
  db::sqlite::AddEmbeddedAccount(file, "SYSDBA", kOperatorPassword);
  db::sqlite::AddEmbeddedTenant(file, 1, "Muster");
}

// The run log with the "Datum: " line's clock text left out.
std::vector<std::string> WithoutDate(std::vector<std::string> lines) {
  for (std::string& line : lines) {
    if (line.starts_with("Datum: ")) line = "Datum: ";
  }
  return lines;
}

class WizardE2eTest : public E2eTest {
 protected:
  void SetUp() override {
    E2eTest::SetUp();
    previousPresenter_ = base::SetMessagePresenter(&presenter_);
    // The wizard's own tenant file, behind the same alias "XE" as the reference run's, so that
    // both logs are alike line for line.
    wizardFile_ = (dir_ / "wizard-tenant.db").string();
    MakeTenantFile(wizardFile_);
    config::Settings wizardSettings = settings_;
    wizardSettings.Databases = {{"XE", "sqlite:" + wizardFile_}};
    wizardDirectory_ =
        std::make_unique<db::SettingsDriverDirectory>(wizardSettings, embedded_, oracle_);
    wizardBackend_ = std::make_unique<onboarding::OnboardingBackend>(
        *wizardDirectory_, [this] { return WizardSettings(); },
        onboarding::DataHubServiceFactory([this] { return settings_; }));
    // The runs' records as the program keeps them, in a folder of the test's.
    recordsFolder_ = (dir_ / "runs").string();
    recordedBackend_ = std::make_unique<onboarding::RecordedBackend>(
        *wizardBackend_, [this] { return WizardSettings(); });
    form_ = std::make_unique<wizard::TOnBoardingWizardForm>(
        *recordedBackend_, [](QWidget&) { return std::make_unique<NoSelector>(); }, "",
        [] { return std::string(kDate); });
    form_->show();
    QApplication::processEvents();
  }

  void TearDown() override {
    form_.reset();  // logs the wizard's session off
    recordedBackend_.reset();
    wizardBackend_.reset();
    wizardDirectory_.reset();
    base::SetMessagePresenter(previousPresenter_);
    E2eTest::TearDown();
  }

  config::Settings WizardSettings() {
    config::Settings current = settings_;
    current.Databases = {{"XE", "sqlite:" + wizardFile_}};
    current.RecordsFolder = recordsFolder_;
    return current;
  }

  // The records in the records folder, as JSON.
  std::vector<nlohmann::json> RecordsInFolder() {
    std::vector<nlohmann::json> records;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(recordsFolder_, error)) {
      std::ifstream in(entry.path(), std::ios::binary);
      records.push_back(nlohmann::json::parse(std::string(std::istreambuf_iterator<char>(in), {})));
    }
    return records;
  }

  template <typename Widget>
  Widget& Find(const char* name) {
    auto* widget = form_->findChild<Widget*>(QString::fromLatin1(name));
    if (widget == nullptr) throw std::runtime_error(std::string("no widget ") + name);
    return *widget;
  }
  wizard::WizardControl& Wizard() { return Find<wizard::WizardControl>("dxMainWizard"); }
  QPushButton& Button(Kind kind) { return *Wizard().Button(kind); }
  void Click(Kind kind) { QTest::mouseClick(&Button(kind), Qt::LeftButton); }
  void Type(const char* field, const char* text) {
    QLineEdit& edit = Find<QLineEdit>(field);
    edit.clear();
    QTest::keyClicks(&edit, QString::fromUtf8(text));
  }
  std::vector<std::string> MemoLines() {
    std::vector<std::string> lines;
    const QTextDocument* document = Find<QPlainTextEdit>("MemoLog").document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
      lines.push_back(block.text().toStdString());
    if (lines.size() == 1 && lines[0].empty()) lines.clear();
    return lines;
  }

  // Next, the database page typed in, Next (the login), key and PIN typed in, Next (the run);
  // checks that no secret showed on stdout or stderr meanwhile.
  void DriveThroughAllPages() {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    Click(Kind::wcbkNext);
    EXPECT_EQ(Wizard().ActivePageIndex(), 1);
    Type("EditDatenbank", "XE");
    Type("EditMandant", "0001");
    Type("EditBenutzerID", "sysdba");
    Type("EditPasswort", kOperatorPassword);
    Click(Kind::wcbkNext);
    EXPECT_EQ(Wizard().ActivePageIndex(), 2);
    Type("cxEditOnboardingKey", kKey);
    Type("cxEditOnboardingPIN", kPin);
    Click(Kind::wcbkNext);

    EXPECT_TRUE(QTest::qWaitFor([&] { return Button(Kind::wcbkFinish).isEnabled(); }, 20000));
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    ExpectNoSecretIn({out, err}, "stdout/stderr");
  }

  RecordingPresenter presenter_;
  std::string wizardFile_;
  std::unique_ptr<db::SettingsDriverDirectory> wizardDirectory_;
  std::unique_ptr<onboarding::OnboardingBackend> wizardBackend_;
  std::string recordsFolder_;
  std::unique_ptr<onboarding::RecordedBackend> recordedBackend_;
  std::unique_ptr<wizard::TOnBoardingWizardForm> form_;

 private:
  base::MessagePresenter* previousPresenter_ = nullptr;
};

TEST_F(WizardE2eTest, four_pages_onboard_the_tenant_with_the_log_the_log_page_function_writes) {
  ASSERT_EQ(Run(), onboarding::LogPageOutcome::RunCompleted);
  const std::vector<std::string> reference = log_.lines;

  DriveThroughAllPages();
  EXPECT_EQ(Wizard().ActivePageIndex(), 3);
  EXPECT_TRUE(Button(Kind::wcbkFinish).isVisible());
  EXPECT_EQ(presenter_.texts, std::vector<std::string>{});
  EXPECT_EQ(MemoLines(), reference);
  ExpectNoSecretIn(MemoLines(), "MemoLog");

  // The wizard's run went through the service into its own tenant file and was committed.
  EXPECT_EQ(sim_->Server().RequestCount(), 2u);
  auto observer = std::make_unique<db::OracleSession>(*wizardDirectory_);
  observer->LogonUsername = "tvxinternal";
  observer->LogonPassword = onboarding::testing::kInternalPassword;
  observer->LogonDatabase = "XE";
  observer->LogOn();
  db::OracleDataSet vendors(*observer,
                            "select PARTNERNUMMER, MESSAGEQUEUEPASSWORD from tvxcs.firmen");
  vendors.Open();
  ASSERT_FALSE(vendors.Eof());
  EXPECT_EQ(vendors.FieldByName("PARTNERNUMMER").AsString(), "V100");
  EXPECT_EQ(vendors.FieldByName("MESSAGEQUEUEPASSWORD").AsString(), "Queue-Secret-100");
  vendors.Next();
  EXPECT_TRUE(vendors.Eof());

  Click(Kind::wcbkFinish);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !form_->isVisible(); }, 5000));
}

// A service slower than ServiceTimeout: the window keeps handling events while the call waits
// (a timer fires with the call's line in the log), and the run ends as after any failed call,
// with the message in the log and no box.
TEST_F(WizardE2eTest, a_call_past_service_timeout_fails_the_run_while_the_window_stays_live) {
  sim::SimFixture slowFixture = sim::ParseSimFixture(kSimFixtureJson);
  slowFixture.onboardings.at(0).behaviour.delay = std::chrono::milliseconds(4000);
  testsupport::InProcessSim slow(std::move(slowFixture));
  UseService(slow);
  settings_.ServiceTimeout = 1;
  std::vector<std::string> memoDuringCall;
  QTimer timer;
  timer.setSingleShot(true);
  QObject::connect(&timer, &QTimer::timeout, [&] { memoDuringCall = MemoLines(); });
  QObject::connect(&Button(Kind::wcbkNext), &QPushButton::pressed, [&] {
    if (Wizard().ActivePageIndex() == 2) timer.start(500);
  });
  DriveThroughAllPages();
  EXPECT_EQ(presenter_.texts, std::vector<std::string>{});
  ASSERT_FALSE(memoDuringCall.empty());
  EXPECT_EQ(memoDuringCall.back(), "-> GetOnboardingInfo");
  const std::vector<std::string> memo = MemoLines();
  ASSERT_GE(memo.size(), kHeaderLines.size() + 2 + kFailedLines.size());
  const std::string failure = memo[kHeaderLines.size() + 1];
  EXPECT_EQ(failure.rfind(
                "** Exception: The service call did not end within ServiceTimeout=1 seconds", 0),
            0u)
      << failure;
  EXPECT_EQ(std::vector<std::string>(memo.end() - kFailedLines.size(), memo.end()), kFailedLines);
}

TEST_F(WizardE2eTest, command_line_run_prints_the_wizards_run_log) {
  DriveThroughAllPages();
  const std::vector<std::string> memo = MemoLines();
  ASSERT_FALSE(memo.empty());
  ASSERT_EQ(memo.back(), kCompletedLines.back());

  // zarno-onboard run on a tenant file of its own, the same service, key and PIN.
  const std::string cliFile = (dir_ / "cli-tenant.db").string();
  MakeTenantFile(cliFile);
  const std::filesystem::path settingsFile = dir_ / "ZARNOOnboaringTool.ini";
  cli::testing::WriteFile(
      settingsFile,
      "[Onboarding]\nOnboardingServiceURL=" + sim_->Url() + "\nServiceAPIKey=" + kApiKey +
          "\nInternalLogonPassword=" + onboarding::testing::kInternalPassword + "\nServiceCAFile=" +
          sim_->CaFile().string() + "\n[Databases]\nXE=sqlite:" + cliFile + "\n");
  cli::testing::ScopedEnvironment environment;
  environment.Set("ZARNO_ONBOARDING_SETTINGS", settingsFile.string());
  environment.Set("ZARNO_PASSWORD", kOperatorPassword);
  environment.Set("ZARNO_ONBOARDING_PIN", kPin);
  environment.Unset("ZARNO_ONBOARDING_KEY");
  const cli::testing::CliResult result = cli::testing::RunCli(
      {"run", "--database", "XE", "--mandant", "0001", "--user", "sysdba", "--key", kKey});
  EXPECT_EQ(result.status, cli::kExitOk) << result.err;
  EXPECT_EQ(result.err, "");
  ExpectNoSecretIn({result.out, result.err}, "zarno-onboard's stdout/stderr");
  // Line for line the wizard's MemoLog; only the clock differs (the wizard's is fixed here).
  EXPECT_EQ(WithoutDate(cli::testing::Lines(result.out)), WithoutDate(memo));
}

TEST_F(WizardE2eTest, a_run_leaves_its_record_which_the_log_off_completes) {
  DriveThroughAllPages();
  EXPECT_EQ(presenter_.texts, std::vector<std::string>{});
  std::vector<nlohmann::json> records = RecordsInFolder();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]["outcome"], "completed");
  EXPECT_EQ(records[0]["alias"], "XE");
  EXPECT_EQ(records[0]["tenant"], 1);
  EXPECT_EQ(records[0]["userId"], "sysdba");
  EXPECT_EQ(records[0]["mode"], "run");
  EXPECT_FALSE(records[0]["end"].is_null());
  EXPECT_TRUE(records[0]["exitStatus"].is_null());
  ASSERT_FALSE(records[0]["changes"].empty());

  // The window's end logs the session off, which commits the rest; the record says so.
  form_.reset();
  records = RecordsInFolder();
  ASSERT_EQ(records.size(), 1u);
  for (const auto& change : records[0]["changes"]) EXPECT_EQ(change["committed"], true);
}

TEST_F(WizardE2eTest, a_run_whose_record_cannot_be_made_does_not_start_and_says_why) {
  std::ofstream(dir_ / "plain-file", std::ios::binary) << "x";
  recordsFolder_ = (dir_ / "plain-file" / "runs").string();
  Click(Kind::wcbkNext);
  Type("EditDatenbank", "XE");
  Type("EditMandant", "0001");
  Type("EditBenutzerID", "sysdba");
  Type("EditPasswort", kOperatorPassword);
  Click(Kind::wcbkNext);
  ASSERT_EQ(Wizard().ActivePageIndex(), 2);
  Type("cxEditOnboardingKey", kKey);
  Type("cxEditOnboardingPIN", kPin);
  Click(Kind::wcbkNext);
  ASSERT_EQ(presenter_.texts.size(), 1u);
  EXPECT_NE(presenter_.texts[0].find("the run's record cannot be made in "), std::string::npos)
      << presenter_.texts[0];
  EXPECT_EQ(Wizard().ActivePageIndex(), 2);
  EXPECT_EQ(MemoLines(), std::vector<std::string>{});
  EXPECT_EQ(sim_->Server().RequestCount(), 0u);

  // With a folder that can be made, the same key and PIN run.
  recordsFolder_ = (dir_ / "runs").string();
  Click(Kind::wcbkNext);
  EXPECT_TRUE(QTest::qWaitFor([&] { return Button(Kind::wcbkFinish).isEnabled(); }, 20000));
  EXPECT_EQ(MemoLines().back(), kCompletedLines.back());
  EXPECT_EQ(RecordsInFolder().size(), 1u);
}

}  // namespace
}  // namespace zarno::e2e
