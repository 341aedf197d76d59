#include "db/TenantStatements.h"

#include <stdexcept>

#include "base/UnicodeCase.h"

namespace zarno::db {
namespace {

using enum VariableType;
using Session = TenantSessionName;
using Kind = TenantStatementKind;

constexpr TenantVariable kSelectUserVariables[] = {{":MANDANT", Integer}, {":BENUTZERID", String}};

constexpr TenantVariable kCheckUnternehmenVariables[] = {{":MANDANT", Integer},
                                                         {":KENNUNGUNTERNEHMEN", String}};

constexpr TenantVariable kInsertUnternehmenVariables[] = {
    {":MANDANT", Integer},
    {":KENNUNGUNTERNEHMEN", String},
    {":KURZNAME", String},
    {":FORMATAUFTRAGSNUMMER", String},
    {":FORMATRAHMENVERTRAGSNUMMER", String},
    {":FORMATPARTNERNUMMER", String},
    {":FORMATANSPRECHPARTNER", String},
    {":FORMATPROJEKT", String},
    {":FORMATTECHNISCHERPLATZ", String},
    {":FORMATANFRAGENUMMER", String},
    {":FORMATANGEBOTSNUMMER", String},
    {":FORMATKOMMISSION", String},
    {":FORMATGERUESTNUMMER", String},
    {":ABBAUAUFMASSNUMMER", Integer},
};

constexpr TenantVariable kEMailUnternehmenVariables[] = {{":MANDANT", Float},
                                                         {":KENNUNGUNTERNEHMEN", String}};

constexpr TenantVariable kInsertEMailUnternehmenVariables[] = {
    {":MANDANT", Integer},          {":KENNUNGUNTERNEHMEN", String},
    {":BEZEICHNUNG", String},       {":EMAILADRESSE", String},
    {":DATEIFORMAT", Integer},      {":EMAILSYSTEM", String},
    {":ENCRYPTIONMETHOD", Integer}, {":MAXEMAILSIZEINMB", Integer},
    {":MESSAGEQUEUENAME", String},  {":DATENTRANSFERMEDIUM", String},
};

constexpr TenantVariable kFirmaVariables[] = {
    {":MANDANT", Integer}, {":KENNUNGUNTERNEHMEN", String}, {":PARTNERNUMMER", String}};

// The tool neither reads nor writes these two columns of firmen.
constexpr std::string_view kFirmaColumnsWithoutField[] = {"ONBOARDINGKEY", "ONBOARDINGPIN"};

constexpr TenantVariable kInsertFirmaVariables[] = {
    {":MANDANT", Integer},
    {":KENNUNGUNTERNEHMEN", String},
    {":PARTNERNUMMER", String},
    {":KURZNAME", String},
    {":DATENTRANSFERMEDIUM", String},
    {":DATENTRANSFERPROTOKOLL", String},
    {":DATEIFORMAT", String},
    {":EMAILADRESSE", String},
    {":ZIPWAREPASSWORT", String},
    {":EMAILPIN", String},
    {":MESSAGEQUEUENAME", String},
    {":MESSAGEQUEUEUSERNAME", String},
    {":MESSAGEQUEUEPASSWORD", String},
    {":EMAILINAKTIV", Integer},
    {":STLVNICHTSENDEN", Integer},
    {":LOCKRELEASE", Integer},
};

constexpr TenantVariable kOptionenUpdateVariables[] = {
    {":MANDANT", Integer}, {":USERNAME", String}, {":OPTIONID", String}};

constexpr TenantVariable kInsertOptionVariables[] = {
    {":MANDANT", Integer}, {":USERNAME", String}, {":OPTIONID", String}, {":WERT", String}};

constexpr TenantStatement kTenantStatements[] = {
    {kTenantQuery,
     Session::DBSelectOracleSession,
     Kind::DataSet,
     "select * from tvxcs.mandanten\n"
     "where\n"
     "  mandant > 0\n"
     "order by Mandant",
     {}},
    {kSelectUserQuery, Session::TVXOracleSession, Kind::DataSet,
     "select INTERNALUSERNAME,INTERNALPASSWORD from tvxcs.benutzer\n"
     "where\n"
     "  mandant = :mandant and\n"
     "  benutzerid = :benutzerid",
     kSelectUserVariables},
    {kCheckUnternehmenQuery, Session::TVXOracleSession, Kind::DataSet,
     "select * from tvxcs.unternehmen\n"
     "where\n"
     "  mandant = :mandant and\n"
     "  kennungunternehmen = :kennungunternehmen",
     kCheckUnternehmenVariables},
    {kInsertUnternehmenQuery, Session::TVXOracleSession, Kind::Statement,
     "insert into tvxcs.unternehmen\n"
     "(MANDANT,KENNUNGUNTERNEHMEN,KURZNAME,FORMATAUFTRAGSNUMMER,FORMATRAHMENVERTRAGSNUMMER,\n"
     "FORMATPARTNERNUMMER,FORMATANSPRECHPARTNER,FORMATPROJEKT,FORMATTECHNISCHERPLATZ,\n"
     "FORMATANFRAGENUMMER,FORMATANGEBOTSNUMMER,FORMATKOMMISSION,FORMATGERUESTNUMMER,\n"
     "ABBAUAUFMASSNUMMER)\n"
     "values\n"
     "(:MANDANT,:KENNUNGUNTERNEHMEN,:KURZNAME,:FORMATAUFTRAGSNUMMER,:FORMATRAHMENVERTRAGSNUMMER,\n"
     ":FORMATPARTNERNUMMER,:FORMATANSPRECHPARTNER,:FORMATPROJEKT,:FORMATTECHNISCHERPLATZ,\n"
     ":FORMATANFRAGENUMMER,:FORMATANGEBOTSNUMMER,:FORMATKOMMISSION,:FORMATGERUESTNUMMER,\n"
     ":ABBAUAUFMASSNUMMER)",
     kInsertUnternehmenVariables},
    {kEMailUnternehmenQuery, Session::TVXOracleSession, Kind::EditableDataSet,
     "select EMailUnternehmen.*, EMailUnternehmen.ROWID from tvxcs.EMailUnternehmen\n"
     "where\n"
     "  mandant = :mandant and\n"
     "  kennungunternehmen = :kennungunternehmen",
     kEMailUnternehmenVariables},
    {kInsertEMailUnterehmenQuery, Session::TVXOracleSession, Kind::Statement,
     "insert into tvxcs.EMailunternehmen\n"
     "(mandant,KENNUNGUNTERNEHMEN,BEZEICHNUNG,EMAILADRESSE,DATEIFORMAT,EMAILSYSTEM,"
     "ENCRYPTIONMETHOD,MAXEMAILSIZEINMB,MESSAGEQUEUENAME,DATENTRANSFERMEDIUM)\n"
     "values\n"
     "(:mandant,:KENNUNGUNTERNEHMEN,:BEZEICHNUNG,:EMAILADRESSE,:DATEIFORMAT,:EMAILSYSTEM,"
     ":ENCRYPTIONMETHOD,:MAXEMAILSIZEINMB,:MESSAGEQUEUENAME,:DATENTRANSFERMEDIUM)",
     kInsertEMailUnternehmenVariables},
    {kFirmaQuery, Session::TVXOracleSession, Kind::EditableDataSet,
     "select firmen.*, firmen.ROWID from tvxcs.firmen\n"
     "where\n"
     "  mandant = :mandant and\n"
     "  kennungunternehmen = :kennungunternehmen and\n"
     "  partnernummer = :partnernummer",
     kFirmaVariables, kFirmaColumnsWithoutField},
    {kInsertFirmaQuery, Session::TVXOracleSession, Kind::Statement,
     "insert into tvxcs.firmen\n"
     "(Mandant,KennungUnternehmen,Partnernummer,Kurzname,DATENTRANSFERMEDIUM,"
     "DATENTRANSFERPROTOKOLL,DATEIFORMAT,EMAILADRESSE,ZIPWAREPASSWORT,EMAILPIN,\n"
     "MESSAGEQUEUENAME,MESSAGEQUEUEUSERNAME,MESSAGEQUEUEPASSWORD,EMAILINAKTIV,STLVNICHTSENDEN,"
     "LOCKRELEASE)\n"
     "values\n"
     "(:Mandant,:KennungUnternehmen,:Partnernummer,:Kurzname,:DATENTRANSFERMEDIUM,"
     ":DATENTRANSFERPROTOKOLL,:DATEIFORMAT,:EMAILADRESSE,:ZIPWAREPASSWORT,:EMAILPIN,\n"
     ":MESSAGEQUEUENAME,:MESSAGEQUEUEUSERNAME,:MESSAGEQUEUEPASSWORD,:EMAILINAKTIV,"
     ":STLVNICHTSENDEN,:LOCKRELEASE)",
     kInsertFirmaVariables},
    {kOptionenUpdateQuery, Session::TVXOracleSession, Kind::EditableDataSet,
     "select optionen.*,optionen.RowID from tvxcs.optionen\n"
     "where\n"
     "  mandant = :mandant and\n"
     "  username = :username and\n"
     "  optionid = :optionid",
     kOptionenUpdateVariables},
    {kInsertOptionQuery, Session::TVXOracleSession, Kind::Statement,
     "insert into tvxcs.optionen\n"
     "(Mandant,Username,OptionID,Wert)\n"
     "values\n"
     "(:Mandant,:Username,:OptionID,:Wert)",
     kInsertOptionVariables},
};

// kTenantStatementNames lists the components of this table, in its order.
constexpr bool NamesFollowTheTable() {
  if (std::size(kTenantStatements) != std::size(kTenantStatementNames)) return false;
  for (std::size_t i = 0; i < std::size(kTenantStatements); ++i) {
    if (kTenantStatements[i].component.Component() != kTenantStatementNames[i]) return false;
  }
  return true;
}
static_assert(NamesFollowTheTable());

template <typename Statement>
Statement& Lookup(std::map<std::string, std::unique_ptr<Statement>, std::less<>>& statements,
                  std::string_view component, const char* kind) {
  auto found = statements.find(component);
  if (found == statements.end()) {
    throw std::out_of_range(std::string(component) + " is no " + kind + " of this session");
  }
  return *found->second;
}

}  // namespace

std::span<const TenantStatement> TenantStatements() {
  return kTenantStatements;
}

const TenantStatement& FindTenantStatement(std::string_view component) {
  for (const TenantStatement& statement : kTenantStatements) {
    if (statement.component == component) return statement;
  }
  throw std::out_of_range("Unknown tenant statement " + std::string(component));
}

std::vector<std::string> TenantKeyColumns(std::string_view table) {
  const auto bareName = [](std::string_view name) {
    const std::size_t dot = name.rfind('.');
    return base::UpperCase(dot == std::string_view::npos ? name : name.substr(dot + 1));
  };
  const std::string wanted = bareName(table);
  for (const TenantStatement& statement : kTenantStatements) {
    if (statement.kind == TenantStatementKind::Statement || statement.variables.empty()) continue;
    const std::string sql = base::UpperCase(statement.sql);
    const std::size_t from = sql.find(" FROM ");
    if (from == std::string::npos) continue;
    const std::size_t start = from + 6;
    const std::string_view name =
        std::string_view(sql).substr(start, sql.find_first_of(" \n", start) - start);
    if (bareName(name) != wanted) continue;
    std::vector<std::string> keys;
    for (const TenantVariable& variable : statement.variables) {
      keys.push_back(base::UpperCase(variable.name.substr(1)));
    }
    return keys;
  }
  return {};
}

TenantSession::TenantSession(TenantSessionName name, DriverDirectory& drivers)
    : name_(name), session_(drivers) {
  session_.SetThreadSafe(name == TenantSessionName::DBSelectOracleSession);
  for (const TenantStatement& statement : kTenantStatements) {
    if (statement.session != name) continue;
    OracleStatementBase* created = nullptr;
    const std::string sql(statement.sql);
    if (statement.kind == TenantStatementKind::Statement) {
      auto query = std::make_unique<OracleQuery>(session_, sql);
      created = query.get();
      queries_.emplace(std::string(statement.component), std::move(query));
    } else {
      auto dataSet = std::make_unique<OracleDataSet>(
          session_, sql,
          std::vector<std::string>(statement.columnsWithoutField.begin(),
                                   statement.columnsWithoutField.end()));
      created = dataSet.get();
      dataSets_.emplace(std::string(statement.component), std::move(dataSet));
    }
    for (const TenantVariable& variable : statement.variables) {
      created->DeclareVariable(variable.name, variable.type);
    }
  }
}

TenantSession::~TenantSession() {
  // Statements first, while the session they registered with still exists.
  dataSets_.clear();
  queries_.clear();
}

OracleDataSet& TenantSession::DataSet(StatementName component) {
  return Lookup(dataSets_, component.Component(), "dataset");
}

OracleQuery& TenantSession::Query(StatementName component) {
  return Lookup(queries_, component.Component(), "statement");
}

}  // namespace zarno::db
