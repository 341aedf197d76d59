#include "onboarding/OnboardingRun.h"

#include <initializer_list>
#include <string_view>
#include <variant>

#include "base/tvxstr.h"
#include "datahub/TVXDataHUB_Intf.h"
#include "db/Driver.h"
#include "db/OracleDataSet.h"
#include "db/OracleQuery.h"
#include "db/OracleSession.h"
#include "db/TenantStatements.h"
#include "onboarding/RunLogTexts.h"

namespace tvx::onboarding {

namespace {

using datahub::TOnboardInfo;

// One variable or field and the value the run gives it.
struct Assignment {
  std::string_view name;
  std::variant<std::string, int> value;
};
using Assignments = std::initializer_list<Assignment>;

// Clears every variable of `statement`, then binds each group of assignments in turn.
void Bind(db::OracleStatementBase& statement, std::initializer_list<Assignments> groups) {
  statement.ClearVariables();
  for (const Assignments& group : groups) {
    for (const Assignment& a : group) {
      std::visit([&](const auto& v) { statement.SetVariable(a.name, v); }, a.value);
    }
  }
}

void SetFields(db::OracleDataSet& dataSet, Assignments assignments) {
  for (const Assignment& a : assignments) {
    db::OracleField& field = dataSet.FieldByName(a.name);
    if (const auto* text = std::get_if<std::string>(&a.value)) {
      field.SetAsString(*text);
    } else {
      field.SetAsInteger(std::get<int>(a.value));
    }
  }
}

// How one row of a table is written: found by `keys`; an existing row gets `written`, a new
// one `insertOnly` and `written` (the variable names of the insert equal the column names).
struct RowWrite {
  Assignments keys;
  Assignments insertOnly;
  Assignments written;
};

// Opens `lookup`; a row there is edited and posted, otherwise `insert` runs. `beforeWrite` is
// told which of the two follows; `onInsertFailed` receives the message of a failed insert.
// Every other failure propagates.
template <typename BeforeWrite, typename InsertFailed>
void EditOrInsert(db::OracleDataSet& lookup, db::OracleQuery& insert, const RowWrite& row,
                  BeforeWrite beforeWrite, InsertFailed onInsertFailed) {
  Bind(lookup, {row.keys});
  lookup.Open();
  if (!lookup.Eof()) {
    beforeWrite(true);
    lookup.Edit();
    SetFields(lookup, row.written);
    lookup.Post();
    lookup.Close();
    return;
  }
  lookup.Close();
  beforeWrite(false);
  Bind(insert, {row.insertOnly, row.written});
  try {
    insert.Execute();
  } catch (const std::exception& e) {
    onInsertFailed(e.what());
  }
}

class Run {
 public:
  Run(db::TenantSession& session, const RunValues& values, LineSink& log)
      : session_(session),
        values_(values),
        log_(log),
        aMandant_(base::value(values.Database.Mandant)) {}

  bool Refused() {
    if (aMandant_ < 1) {
      Line(base::TVXFormat(kInvalidMandantLineFormat, {aMandant_}));
      return true;
    }
    if (!session_.Session().Connected()) {
      Line(kNotConnectedLine);
      return true;
    }
    return false;
  }

  // Why the answer cannot be written, or empty when it can.
  static std::string_view UnusableAnswer(const datahub::TOnboardingList* list,
                                         const datahub::TReturnCode* returnCode) {
    if (returnCode == nullptr) return kNoReturnCodeLine;
    if (returnCode->ReturnCode() != 0) return {};
    if (list == nullptr) return kNoOnboardingListLine;
    for (int i = 0; i < list->Count(); ++i) {
      if (list->GetItems(i) == nullptr) return kEmptyEntryLine;
    }
    return {};
  }

  void Entry(const TOnboardInfo& entry) {
    Line(base::TVXFormat(kEntryLineFormat,
                         {entry.CompanyID(), entry.VendorID(), entry.VendorName()}));
    Line("");
    Company(entry);
    EMailCompany(entry);
    Vendor(entry);
  }

  void Options() {
    const std::string aBenutzerID = base::UpperCase(base::Trim(values_.Database.BenutzerID));
    const std::string batchUser = "TVXBATCH";
    const std::pair<const std::string*, std::string_view> rows[] = {
        {&aBenutzerID, "MESSAGEQUEUEAKTIV"},
        {&aBenutzerID, "CONTRACTORMESSAGEQUEUE"},
        {&batchUser, "MESSAGEQUEUEAKTIV"},
        {&batchUser, "CONTRACTORMESSAGEQUEUE"},
    };
    for (const auto& [username, optionId] : rows) {
      const std::string option(optionId);
      EditOrInsert(
          session_.DataSet("OptionenUpdateQuery"), session_.Query("InsertOptionQuery"),
          {.keys = {{"Mandant", aMandant_}, {"Username", *username}, {"OptionID", option}},
           .insertOnly = {{"Mandant", aMandant_}, {"Username", *username}, {"OptionID", option}},
           .written = {{"WERT", std::string("True")}}},
          [](bool) {}, [&](const char* message) { ErrorLine(message); });
    }
  }

  void Line(std::string_view line) { log_.DisplayMessage(line); }

 private:
  void ErrorLine(const char* message) { Line(base::TVXFormat(kInsertFailedLineFormat, {message})); }

  void Company(const TOnboardInfo& entry) {
    Line(kCheckCompanyLine);
    db::OracleDataSet& check = session_.DataSet("CheckUnternehmenQuery");
    Bind(check, {{{"MANDANT", aMandant_}, {"KENNUNGUNTERNEHMEN", entry.CompanyID()}}});
    check.Open();
    if (!check.Eof()) {
      Line(kCompanyExistsLine);
      check.Close();
      return;
    }
    check.Close();
    Line(kCompanyInsertLine);
    db::OracleQuery& insert = session_.Query("InsertUnternehmenQuery");
    Bind(insert, {{{"MANDANT", aMandant_},
                   {"KENNUNGUNTERNEHMEN", entry.CompanyID()},
                   {"KURZNAME", entry.CompanyID()},
                   {"FORMATAUFTRAGSNUMMER", std::string()},
                   {"FORMATRAHMENVERTRAGSNUMMER", std::string()},
                   {"FORMATPARTNERNUMMER", std::string()},
                   {"FORMATANSPRECHPARTNER", std::string()},
                   {"FORMATPROJEKT", std::string()},
                   {"FORMATTECHNISCHERPLATZ", std::string()},
                   {"FORMATANFRAGENUMMER", std::string()},
                   {"FORMATANGEBOTSNUMMER", std::string()},
                   {"FORMATKOMMISSION", std::string()},
                   {"FORMATGERUESTNUMMER", std::string()},
                   {"ABBAUAUFMASSNUMMER", 0}}});
    try {
      insert.Execute();
    } catch (const std::exception& e) {
      ErrorLine(e.what());
    }
  }

  void EMailCompany(const TOnboardInfo& entry) {
    Line(kCheckEMailCompanyLine);
    EditOrInsert(
        session_.DataSet("EMailUnternehmenQuery"), session_.Query("InsertEMailUnterehmenQuery"),
        {.keys = {{"Mandant", aMandant_}, {"KennungUnternehmen", entry.CompanyID()}},
         .insertOnly = {{"MANDANT", aMandant_},
                        {"KENNUNGUNTERNEHMEN", entry.CompanyID()},
                        {"BEZEICHNUNG", entry.CompanyID()}},
         .written = {{"EMAILADRESSE", entry.CompanyEMailAddress()},
                     {"DATEIFORMAT", 1},
                     {"EMAILSYSTEM", std::string("TVX")},
                     {"ENCRYPTIONMETHOD", 3},
                     {"MAXEMAILSIZEINMB", 0},
                     {"MESSAGEQUEUENAME", entry.CompanyMessageQueue()},
                     {"DATENTRANSFERMEDIUM", std::string("MSG-Queue")}}},
        [&](bool exists) { Line(exists ? kEMailCompanyEditLine : kEMailCompanyInsertLine); },
        [&](const char* message) { ErrorLine(message); });
  }

  void Vendor(const TOnboardInfo& entry) {
    Line(kVendorLine);
    EditOrInsert(
        session_.DataSet("FirmaQuery"), session_.Query("InsertFirmaQuery"),
        {.keys = {{"Mandant", aMandant_},
                  {"KennungUnternehmen", entry.CompanyID()},
                  {"Partnernummer", entry.VendorID()}},
         .insertOnly = {{"Mandant", aMandant_},
                        {"KennungUnternehmen", entry.CompanyID()},
                        {"Partnernummer", entry.VendorID()},
                        {"Kurzname", entry.VendorName()},
                        {"EMAILADRESSE", std::string()}},
         .written = {{"DATENTRANSFERMEDIUM", std::string("MSG-Queue")},
                     {"DATENTRANSFERPROTOKOLL", std::string()},
                     {"DATEIFORMAT", std::string("BS-KS XML")},
                     {"ZIPWAREPASSWORT", entry.ZIPPassword()},
                     {"EMAILPIN", entry.EMailPin()},
                     {"MESSAGEQUEUENAME", entry.ContractorMessageQueue()},
                     {"MESSAGEQUEUEUSERNAME", entry.MessageQueueUserID()},
                     {"MESSAGEQUEUEPASSWORD", entry.MessageQueuePassword()},
                     {"EMAILINAKTIV", 0},
                     {"STLVNICHTSENDEN", 0},
                     {"LOCKRELEASE", 0}}},
        [&](bool exists) { Line(exists ? kVendorEditLine : kVendorInsertLine); },
        [&](const char* message) { Line(std::string(kVendorInsertFailedPrefix) + message); });
  }

  db::TenantSession& session_;
  const RunValues& values_;
  LineSink& log_;
  const std::int32_t aMandant_;
};

}  // namespace

bool DoOnboaring(db::TenantSession& session, const RunValues& values, LineSink& log,
                 const OnboardingServiceFactory& makeService) {
  Run run(session, values, log);
  if (run.Refused()) return false;

  const std::unique_ptr<OnboardingService> connector = makeService(log);
  std::unique_ptr<datahub::TOnboardingList> list;
  std::unique_ptr<datahub::TReturnCode> returnCode;

  run.Line(kGetOnboardingInfoLine);
  try {
    connector->GetOnboardingInfo(values.OnboardingKey, values.OnboardingPIN, list, returnCode);
  } catch (const std::exception& e) {
    run.Line(base::TVXFormat(kExceptionLineFormat, {e.what()}));
    return false;
  }

  if (const std::string_view problem = Run::UnusableAnswer(list.get(), returnCode.get());
      !problem.empty()) {
    run.Line(problem);
    return false;
  }
  if (returnCode->ReturnCode() != 0) {
    run.Line(base::TVXFormat(kReturnCodeLineFormat,
                             {returnCode->ReturnCode(), returnCode->ReturnText()}));
    if (returnCode->ReturnCode() == 1) {
      run.Line("");
      run.Line(kCheckKeyAndPinLine);
    }
    return false;
  }

  for (int i = 0; i < list->Count(); ++i) run.Entry(*list->GetItems(i));
  run.Options();

  // Commit what the run wrote, so the rows exist for ZARNO as soon as the log asks to start it.
  session.Session().Connection().Commit();
  return true;
}

}  // namespace tvx::onboarding
