// The schema model of the fake client library: the tables, columns, privileges, triggers and
// character sets a test sets (fake_oci_schema_* in FakeSchema.cpp), from which the fake parses
// statements without running them (OCI_PARSE_ONLY) and answers the data dictionary's queries.
// Internal to the fake; the tests reach it through FakeSchemaScript.h.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fake_schema {

struct ParseError {
  int code = 0;
  std::string message;
};

// Whether a test set a model since the last reset.
bool Active();
void Reset();

// The error the server would give parsing `sql` for `user`; none when it parses.
std::optional<ParseError> Parse(const std::string& sql, const std::string& user);

// A dictionary query's answer: its columns in the fake's column notation
// ("NAME:VARCHAR2(30),N:NUMBER") and its rows.
struct Answer {
  std::string columns;
  std::vector<std::vector<std::optional<std::string>>> rows;
};
// The answer to `sql` when it is one of the dictionary queries the model knows, for `user` and
// the text `binds` (upper-case names without the colon); none for any other query.
std::optional<Answer> Dictionary(const std::string& sql, const std::string& user,
                                 const std::map<std::string, std::string>& binds);

}  // namespace fake_schema
