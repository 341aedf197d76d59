#include "FakeSchema.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <sstream>

namespace fake_schema {
namespace {

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

struct Column {
  std::string name;
  std::string type;  // "VARCHAR2", "NUMBER", "DATE"
  int length = 0;
  bool characterSemantics = false;
};

struct Trigger {
  std::string name, type, event, status;
};

struct Table {
  std::vector<Column> columns;
  std::vector<Trigger> triggers;
};

struct Model {
  bool active = false;
  std::string charset = "AL32UTF8";
  std::string ncharset = "AL16UTF16";
  std::string version = "19.0.0.0.0";
  std::map<std::string, Table> tables;  // "TVXCS.FIRMEN"
  // account -> table -> privileges ("SELECT", "INSERT", "UPDATE")
  std::map<std::string, std::map<std::string, std::set<std::string>>> grants;
};

Model& TheModel() {
  static Model model;
  return model;
}

std::string OwnerOf(const std::string& table) {
  return table.substr(0, table.find('.'));
}

// Whether `user` sees `table` at all (owner, or any privilege on it).
bool Visible(const std::string& user, const std::string& table) {
  const Model& model = TheModel();
  if (Upper(user) == OwnerOf(table)) return true;
  const auto account = model.grants.find(Upper(user));
  return account != model.grants.end() && account->second.count(table) != 0;
}

bool Allowed(const std::string& user, const std::string& table, const std::string& privilege) {
  if (Upper(user) == OwnerOf(table)) return true;
  const auto& grants = TheModel().grants;
  const auto account = grants.find(Upper(user));
  if (account == grants.end()) return false;
  const auto found = account->second.find(table);
  return found != account->second.end() && found->second.count(privilege) != 0;
}

// The words of a statement, upper case: identifiers (with "." between qualified parts kept as
// their own word), bind variables with their colon, and any other character on its own.
std::vector<std::string> Words(const std::string& sql) {
  std::vector<std::string> words;
  for (std::size_t i = 0; i < sql.size();) {
    const unsigned char c = static_cast<unsigned char>(sql[i]);
    if (std::isspace(c)) {
      ++i;
    } else if (std::isalnum(c) || c == '_' || c == ':') {
      std::size_t end = i + 1;
      while (end < sql.size() && (std::isalnum(static_cast<unsigned char>(sql[end])) ||
                                  sql[end] == '_' || sql[end] == '$' || sql[end] == '#'))
        ++end;
      words.push_back(Upper(sql.substr(i, end - i)));
      i = end;
    } else if (c == '\'') {
      const std::size_t end = sql.find('\'', i + 1);
      words.push_back(sql.substr(i, end == std::string::npos ? std::string::npos : end - i + 1));
      i = end == std::string::npos ? sql.size() : end + 1;
    } else {
      words.emplace_back(1, static_cast<char>(c));
      ++i;
    }
  }
  return words;
}

bool IsIdentifier(const std::string& word) {
  return !word.empty() && (std::isalpha(static_cast<unsigned char>(word[0])) || word[0] == '_');
}

const std::set<std::string>& Keywords() {
  static const std::set<std::string> keywords = {
      "SELECT", "FROM",  "WHERE", "AND", "OR",     "INSERT", "INTO", "VALUES", "UPDATE",
      "SET",    "ORDER", "BY",    "FOR", "NOWAIT", "NULL",   "IS",   "NOT",    "ROWID"};
  return keywords;
}

}  // namespace

bool Active() {
  return TheModel().active;
}

void Reset() {
  TheModel() = Model{};
}

std::optional<ParseError> Parse(const std::string& sql, const std::string& user) {
  const Model& model = TheModel();
  const std::vector<std::string> words = Words(sql);
  if (words.empty()) return ParseError{900, "ORA-00900: invalid SQL statement"};
  std::string privilege;
  std::string after;
  if (words[0] == "SELECT") {
    privilege = "SELECT";
    after = "FROM";
  } else if (words[0] == "INSERT") {
    privilege = "INSERT";
    after = "INTO";
  } else if (words[0] == "UPDATE") {
    privilege = "UPDATE";
    after = "UPDATE";
  } else {
    return ParseError{900, "ORA-00900: invalid SQL statement"};
  }
  const auto at = std::find(words.begin(), words.end(), after);
  if (at == words.end() || at + 1 == words.end())
    return ParseError{903, "ORA-00903: invalid table name"};
  std::string table = *(at + 1);
  std::string shortName = table;
  const std::size_t tableWords = (at + 2 != words.end() && *(at + 2) == ".") ? 3 : 1;
  if (tableWords == 3 && at + 3 != words.end()) {
    shortName = *(at + 3);
    table += "." + shortName;
  } else {
    table = Upper(user) + "." + table;
  }
  const auto found = model.tables.find(table);
  if (found == model.tables.end() || !Visible(user, table))
    return ParseError{942, "ORA-00942: table or view does not exist"};
  const std::size_t tableStart = static_cast<std::size_t>(at - words.begin()) + 1;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i >= tableStart && i < tableStart + tableWords) continue;
    const std::string& word = words[i];
    if (!IsIdentifier(word) || Keywords().count(word) != 0) continue;
    // A qualifier: "FIRMEN.*", "FIRMEN.ROWID".
    if (i + 1 < words.size() && words[i + 1] == "." && word == shortName) continue;
    const bool known = std::any_of(found->second.columns.begin(), found->second.columns.end(),
                                   [&](const Column& column) { return column.name == word; });
    if (!known) return ParseError{904, "ORA-00904: \"" + word + "\": invalid identifier"};
  }
  if (!Allowed(user, table, privilege))
    return ParseError{1031, "ORA-01031: insufficient privileges"};
  return std::nullopt;
}

std::optional<Answer> Dictionary(const std::string& sql, const std::string& user,
                                 const std::map<std::string, std::string>& binds) {
  const Model& model = TheModel();
  if (!model.active) return std::nullopt;
  const auto bind = [&](const char* name) {
    const auto found = binds.find(name);
    return found == binds.end() ? std::string() : found->second;
  };
  Answer answer;
  if (sql ==
      "SELECT PARAMETER, VALUE FROM NLS_DATABASE_PARAMETERS WHERE PARAMETER IN "
      "('NLS_RDBMS_VERSION', 'NLS_CHARACTERSET', 'NLS_NCHAR_CHARACTERSET')") {
    answer.columns = "PARAMETER:VARCHAR2(128),VALUE:VARCHAR2(64)";
    answer.rows = {{"NLS_CHARACTERSET", model.charset},
                   {"NLS_NCHAR_CHARACTERSET", model.ncharset},
                   {"NLS_RDBMS_VERSION", model.version}};
    return answer;
  }
  if (sql ==
      "SELECT COLUMN_NAME, DATA_TYPE, DATA_LENGTH, CHAR_LENGTH, CHAR_USED FROM ALL_TAB_COLUMNS "
      "WHERE OWNER = :OWNER AND TABLE_NAME = :TABLE_NAME ORDER BY COLUMN_ID") {
    answer.columns =
        "COLUMN_NAME:VARCHAR2(128),DATA_TYPE:VARCHAR2(128),DATA_LENGTH:NUMBER,CHAR_LENGTH:NUMBER,"
        "CHAR_USED:VARCHAR2(1)";
    const std::string table = bind("OWNER") + "." + bind("TABLE_NAME");
    const auto found = model.tables.find(table);
    if (found == model.tables.end() || !Visible(user, table)) return answer;
    const bool wide = model.charset == "AL32UTF8";
    for (const Column& column : found->second.columns) {
      const bool text = column.type.find("CHAR") != std::string::npos;
      const int bytes = column.characterSemantics ? column.length * (wide ? 4 : 1) : column.length;
      answer.rows.push_back({column.name, column.type, std::to_string(text ? bytes : 22),
                             std::to_string(text ? column.length : 0),
                             text
                                 ? std::optional<std::string>(column.characterSemantics ? "C" : "B")
                                 : std::nullopt});
    }
    return answer;
  }
  if (sql ==
      "SELECT TRIGGER_NAME, TRIGGER_TYPE, TRIGGERING_EVENT, STATUS FROM ALL_TRIGGERS "
      "WHERE TABLE_OWNER = :OWNER AND TABLE_NAME = :TABLE_NAME ORDER BY TRIGGER_NAME") {
    answer.columns =
        "TRIGGER_NAME:VARCHAR2(128),TRIGGER_TYPE:VARCHAR2(16),TRIGGERING_EVENT:VARCHAR2(246),"
        "STATUS:VARCHAR2(8)";
    const std::string table = bind("OWNER") + "." + bind("TABLE_NAME");
    const auto found = model.tables.find(table);
    if (found == model.tables.end() || !Visible(user, table)) return answer;
    for (const Trigger& trigger : found->second.triggers) {
      answer.rows.push_back({trigger.name, trigger.type, trigger.event, trigger.status});
    }
    return answer;
  }
  return std::nullopt;
}

}  // namespace fake_schema

using fake_schema::TheModel;

extern "C" {

// The database's character sets and version (defaults: AL32UTF8, AL16UTF16, 19.0.0.0.0).
void fake_oci_schema_server(const char* charset, const char* ncharset, const char* version) {
  fake_schema::Model& model = TheModel();
  model.active = true;
  model.charset = charset;
  model.ncharset = ncharset;
  model.version = version;
}

// A column of `table` ("TVXCS.FIRMEN"), which it creates: `type` "VARCHAR2", "NUMBER", "DATE",
// `length` in characters when `characterSemantics`, else in bytes.
void fake_oci_schema_column(const char* table, const char* column, const char* type, int length,
                            int characterSemantics) {
  fake_schema::Model& model = TheModel();
  model.active = true;
  model.tables[fake_schema::Upper(table)].columns.push_back(
      {fake_schema::Upper(column), type, length, characterSemantics != 0});
}

// Grants `account` the comma-separated `privileges` ("SELECT,INSERT,UPDATE") on `table`.
void fake_oci_schema_grant(const char* account, const char* table, const char* privileges) {
  fake_schema::Model& model = TheModel();
  model.active = true;
  std::set<std::string>& granted =
      model.grants[fake_schema::Upper(account)][fake_schema::Upper(table)];
  std::stringstream list(privileges);
  for (std::string privilege; std::getline(list, privilege, ',');)
    if (!privilege.empty()) granted.insert(privilege);
}

void fake_oci_schema_trigger(const char* table, const char* name, const char* type,
                             const char* event, const char* status) {
  fake_schema::Model& model = TheModel();
  model.active = true;
  model.tables[fake_schema::Upper(table)].triggers.push_back({name, type, event, status});
}

}  // extern "C"
