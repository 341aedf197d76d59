#include "onboarding/OnboardingRun.h"

#include <initializer_list>
#include <string_view>
#include <variant>

#include "base/Trim.h"
#include "base/UnicodeCase.h"
#include "base/tvxstr.h"
#include "datahub/TVXDataHUB_Intf.h"
#include "db/DatabaseError.h"
#include "db/Driver.h"
#include "db/OracleDataSet.h"
#include "db/OracleQuery.h"
#include "db/OracleSession.h"
#include "db/TenantStatements.h"
#include "onboarding/RunLogTexts.h"

namespace zarno::onboarding {

namespace {

using datahub::TOnboardInfo;

// One variable or field and the value the run gives it. A text refers to the entry, a literal
// or a local of the caller, all of which outlive the row's write: the run copies no text to
// describe a row.
struct Assignment {
  std::string_view name;
  std::variant<std::string_view, int> value;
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
    if (const auto* text = std::get_if<std::string_view>(&a.value)) {
      field.SetAsString(*text);
    } else {
      field.SetAsInteger(std::get<int>(a.value));
    }
  }
}

// How one row of a table is written: found by `keys`; an existing row gets `written` (with
// nothing to write it stays as it is), a new one `insertOnly` and `written` (the variable names
// of the insert equal the column names).
struct RowWrite {
  Assignments keys;
  Assignments insertOnly;
  Assignments written;
};

// The part of the run that writes one table: the statements that find and add its row, and the
// lines it logs (an empty one is not written).
struct TableBlock {
  db::StatementName lookup;
  db::StatementName insert;
  std::string_view stepLine;            // before the lookup
  std::string_view existingRowLine;     // when the lookup found the row
  std::string_view newRowLine;          // before the insert
  std::string_view insertFailedFormat;  // a failed insert, with the error's message
};

constexpr TableBlock kCompanyBlock{.lookup = db::kCheckUnternehmenQuery,
                                   .insert = db::kInsertUnternehmenQuery,
                                   .stepLine = kCheckCompanyLine,
                                   .existingRowLine = kCompanyExistsLine,
                                   .newRowLine = kCompanyInsertLine,
                                   .insertFailedFormat = kInsertFailedLineFormat};
constexpr TableBlock kEMailCompanyBlock{.lookup = db::kEMailUnternehmenQuery,
                                        .insert = db::kInsertEMailUnterehmenQuery,
                                        .stepLine = kCheckEMailCompanyLine,
                                        .existingRowLine = kEMailCompanyEditLine,
                                        .newRowLine = kEMailCompanyInsertLine,
                                        .insertFailedFormat = kInsertFailedLineFormat};
constexpr TableBlock kVendorBlock{.lookup = db::kFirmaQuery,
                                  .insert = db::kInsertFirmaQuery,
                                  .stepLine = kVendorLine,
                                  .existingRowLine = kVendorEditLine,
                                  .newRowLine = kVendorInsertLine,
                                  .insertFailedFormat = kVendorInsertFailedLineFormat};
// The option rows log nothing but a failed insert.
constexpr TableBlock kOptionBlock{.lookup = db::kOptionenUpdateQuery,
                                  .insert = db::kInsertOptionQuery,
                                  .stepLine = {},
                                  .existingRowLine = {},
                                  .newRowLine = {},
                                  .insertFailedFormat = kInsertFailedLineFormat};

// The service's return code of success, and the one for a key and PIN it does not accept, after
// which the operator is asked to check them.
constexpr std::int32_t kReturnCodeSuccess = 0;
constexpr std::int32_t kReturnCodeKeyOrPinRejected = 1;

// Which entry field fills which column: kept beside the assignments below, which it names.
constexpr EntryColumn kEntryColumns[] = {
    {"UNTERNEHMEN", "KENNUNGUNTERNEHMEN", "CompanyID"},
    {"UNTERNEHMEN", "KURZNAME", "CompanyID"},
    {"EMAILUNTERNEHMEN", "KENNUNGUNTERNEHMEN", "CompanyID"},
    {"EMAILUNTERNEHMEN", "BEZEICHNUNG", "CompanyID"},
    {"EMAILUNTERNEHMEN", "EMAILADRESSE", "CompanyEMailAddress"},
    {"EMAILUNTERNEHMEN", "MESSAGEQUEUENAME", "CompanyMessageQueue"},
    {"FIRMEN", "KENNUNGUNTERNEHMEN", "CompanyID"},
    {"FIRMEN", "PARTNERNUMMER", "VendorID"},
    {"FIRMEN", "KURZNAME", "VendorName"},
    {"FIRMEN", "ZIPWAREPASSWORT", "ZIPPassword"},
    {"FIRMEN", "EMAILPIN", "EMailPin"},
    {"FIRMEN", "MESSAGEQUEUENAME", "ContractorMessageQueue"},
    {"FIRMEN", "MESSAGEQUEUEUSERNAME", "MessageQueueUserID"},
    {"FIRMEN", "MESSAGEQUEUEPASSWORD", "MessageQueuePassword"},
};

// One onboarding run, from the checks before the service call to the last option row.
class Run {
 public:
  Run(db::TenantSession& session, const RunValues& values, bool tenantFound, LineSink& log,
      const OnboardingServiceFactory& makeService)
      : session_(session),
        values_(values),
        tenantFound_(tenantFound),
        log_(log),
        makeService_(makeService),
        aMandant_(base::value(values.Database.Mandant)) {}

  // True when every entry and the four option rows were written; false when the run was
  // refused, the service call failed or its answer cannot be written.
  bool Execute() {
    if (Refused()) return false;

    const std::unique_ptr<OnboardingService> connector = makeService_(log_);
    std::unique_ptr<datahub::TOnboardingList> list;
    std::unique_ptr<datahub::TReturnCode> returnCode;
    Line(kGetOnboardingInfoLine);
    log_.Flush();
    try {
      connector->GetOnboardingInfo(values_.OnboardingKey, values_.OnboardingPIN, list, returnCode);
    } catch (const std::exception& e) {
      Line(base::TVXFormat(kExceptionLineFormat, {e.what()}));
      return false;
    }
    if (!AnswerUsable(list.get(), returnCode.get())) return false;

    for (int i = 0; i < list->Count(); ++i) Entry(*list->GetItems(i));
    Options();
    // Commit what the run wrote, so the rows exist for ZARNO as soon as the log asks to start it.
    log_.Flush();
    session_.Session().Connection().Commit();
    return true;
  }

 private:
  bool Refused() {
    if (aMandant_ < 1) {
      Line(base::TVXFormat(kInvalidTenantLineFormat, {aMandant_}));
      return true;
    }
    if (!session_.Session().Connected()) {
      Line(kNotConnectedLine);
      return true;
    }
    // Rows for a tenant that does not exist would be of no use and spend the key.
    if (!tenantFound_) {
      Line(base::TVXFormat(kUnknownTenantLineFormat, {aMandant_}));
      return true;
    }
    return false;
  }

  // The one place that judges the answer: true when its entries can be written, otherwise the
  // lines that say why not are logged.
  bool AnswerUsable(const datahub::TOnboardingList* list, const datahub::TReturnCode* returnCode) {
    if (returnCode == nullptr) return Unusable(kNoReturnCodeLine);
    if (returnCode->ReturnCode() != kReturnCodeSuccess) {
      Line(base::TVXFormat(kReturnCodeLineFormat,
                           {returnCode->ReturnCode(), returnCode->ReturnText()}));
      if (returnCode->ReturnCode() == kReturnCodeKeyOrPinRejected) {
        Line("");
        Line(kCheckKeyAndPinLine);
      }
      return false;
    }
    if (list == nullptr) return Unusable(kNoOnboardingListLine);
    for (int i = 0; i < list->Count(); ++i) {
      if (list->GetItems(i) == nullptr) return Unusable(kEmptyEntryLine);
    }
    return true;
  }

  bool Unusable(std::string_view why) {
    Line(why);
    return false;
  }

  void Entry(const TOnboardInfo& entry) {
    Line(base::TVXFormat(kEntryLineFormat,
                         {entry.CompanyID(), entry.VendorID(), entry.VendorName()}));
    Line("");
    Company(entry);
    EMailCompany(entry);
    Vendor(entry);
  }

  // An existing company row is left as it is.
  void Company(const TOnboardInfo& entry) {
    WriteRow(kCompanyBlock,
             {.keys = {{"MANDANT", aMandant_}, {"KENNUNGUNTERNEHMEN", entry.CompanyID()}},
              .insertOnly = {{"MANDANT", aMandant_},
                             {"KENNUNGUNTERNEHMEN", entry.CompanyID()},
                             {"KURZNAME", entry.CompanyID()},
                             {"FORMATAUFTRAGSNUMMER", std::string_view()},
                             {"FORMATRAHMENVERTRAGSNUMMER", std::string_view()},
                             {"FORMATPARTNERNUMMER", std::string_view()},
                             {"FORMATANSPRECHPARTNER", std::string_view()},
                             {"FORMATPROJEKT", std::string_view()},
                             {"FORMATTECHNISCHERPLATZ", std::string_view()},
                             {"FORMATANFRAGENUMMER", std::string_view()},
                             {"FORMATANGEBOTSNUMMER", std::string_view()},
                             {"FORMATKOMMISSION", std::string_view()},
                             {"FORMATGERUESTNUMMER", std::string_view()},
                             {"ABBAUAUFMASSNUMMER", 0}},
              .written = {}});
  }

  void EMailCompany(const TOnboardInfo& entry) {
    WriteRow(kEMailCompanyBlock,
             {.keys = {{"Mandant", aMandant_}, {"KennungUnternehmen", entry.CompanyID()}},
              .insertOnly = {{"MANDANT", aMandant_},
                             {"KENNUNGUNTERNEHMEN", entry.CompanyID()},
                             {"BEZEICHNUNG", entry.CompanyID()}},
              .written = {{"EMAILADRESSE", entry.CompanyEMailAddress()},
                          {"DATEIFORMAT", 1},
                          {"EMAILSYSTEM", std::string_view("TVX")},
                          {"ENCRYPTIONMETHOD", 3},
                          {"MAXEMAILSIZEINMB", 0},
                          {"MESSAGEQUEUENAME", entry.CompanyMessageQueue()},
                          {"DATENTRANSFERMEDIUM", std::string_view("MSG-Queue")}}});
  }

  void Vendor(const TOnboardInfo& entry) {
    WriteRow(kVendorBlock, {.keys = {{"Mandant", aMandant_},
                                     {"KennungUnternehmen", entry.CompanyID()},
                                     {"Partnernummer", entry.VendorID()}},
                            .insertOnly = {{"Mandant", aMandant_},
                                           {"KennungUnternehmen", entry.CompanyID()},
                                           {"Partnernummer", entry.VendorID()},
                                           {"Kurzname", entry.VendorName()},
                                           {"EMAILADRESSE", std::string_view()}},
                            .written = {{"DATENTRANSFERMEDIUM", std::string_view("MSG-Queue")},
                                        {"DATENTRANSFERPROTOKOLL", std::string_view()},
                                        {"DATEIFORMAT", std::string_view("BS-KS XML")},
                                        {"ZIPWAREPASSWORT", entry.ZIPPassword()},
                                        {"EMAILPIN", entry.EMailPin()},
                                        {"MESSAGEQUEUENAME", entry.ContractorMessageQueue()},
                                        {"MESSAGEQUEUEUSERNAME", entry.MessageQueueUserID()},
                                        {"MESSAGEQUEUEPASSWORD", entry.MessageQueuePassword()},
                                        {"EMAILINAKTIV", 0},
                                        {"STLVNICHTSENDEN", 0},
                                        {"LOCKRELEASE", 0}}});
  }

  // The two message-queue options for the operator's user ID (as typed, also when the login
  // mapped it) and for the batch user.
  void Options() {
    const std::string aBenutzerID = base::UpperCase(base::Trim(values_.Database.BenutzerID));
    for (const std::string& username : {aBenutzerID, std::string(kBatchUser)}) {
      for (const std::string option : kOptionIds) {
        WriteRow(
            kOptionBlock,
            {.keys = {{"Mandant", aMandant_}, {"Username", username}, {"OptionID", option}},
             .insertOnly = {{"Mandant", aMandant_}, {"Username", username}, {"OptionID", option}},
             .written = {{"WERT", std::string_view("True")}}});
      }
    }
  }

  // Logs the block's step, then looks the row up: an existing one gets the written fields, a
  // missing one is inserted. An insert that fails for the entry's values is logged and the run
  // goes on; every other failure propagates.
  void WriteRow(const TableBlock& block, const RowWrite& row) {
    LineIfAny(block.stepLine);
    db::OracleDataSet& lookup = session_.DataSet(block.lookup);
    Bind(lookup, {row.keys});
    lookup.Open();
    if (!lookup.Eof()) {
      LineIfAny(block.existingRowLine);
      if (row.written.size() != 0) {
        lookup.Edit();
        SetFields(lookup, row.written);
        lookup.Post();
      }
      lookup.Close();
      return;
    }
    lookup.Close();
    LineIfAny(block.newRowLine);
    db::OracleQuery& insert = session_.Query(block.insert);
    Bind(insert, {row.insertOnly, row.written});
    try {
      insert.Execute();
    } catch (const db::EOracleError& e) {
      // Only an error of the entry's own values leaves the others to be written; a lock, a busy
      // or broken file or a lost connection stops the run as a failed post does.
      if (!db::IsEntryDataError(e)) throw;
      Line(base::TVXFormat(block.insertFailedFormat, {e.what()}));
    }
  }

  void Line(std::string_view line) { log_.DisplayMessage(line); }
  void LineIfAny(std::string_view line) {
    if (!line.empty()) Line(line);
  }

  db::TenantSession& session_;
  const RunValues& values_;
  const bool tenantFound_;
  LineSink& log_;
  const OnboardingServiceFactory& makeService_;
  const std::int32_t aMandant_;
};

}  // namespace

std::span<const EntryColumn> EntryColumns() {
  return kEntryColumns;
}

bool DoOnboaring(db::TenantSession& session, const RunValues& values, bool tenantFound,
                 LineSink& log, const OnboardingServiceFactory& makeService) {
  return Run(session, values, tenantFound, log, makeService).Execute();
}

}  // namespace zarno::onboarding
