// The access layer's datasets over the Oracle driver and the fake client library: a table with a
// column the driver cannot represent is read and written back without it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "db/DriverDirectory.h"
#include "db/OracleDataSet.h"
#include "db/OracleSession.h"
#include "db/drivers/oci/OciDriver.h"
#include "platform/Environment.h"
#include "tests/db/oci/FakeClient.h"

namespace zarno::db::oci {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace zarno::db::testing;

std::vector<std::string> FieldNames(const OracleDataSet& dataSet) {
  std::vector<std::string> names;
  for (const OracleField& field : dataSet.Fields()) names.push_back(field.Name());
  return names;
}

TEST(OciDataSet, a_lob_column_stays_out_of_the_fields_and_the_compare_and_is_not_written) {
  platform::SetEnvironmentValue("ORACLE_HOME", kFakeHome);
  FakeClient fake;
  fake.Reset();
  // The row lock and the re-read select the dataset's columns by ROWID.
  fake.AddQuery("where ROWID = :ROWID_", "ID:NUMBER,NAME:VARCHAR2(20)");
  fake.AddRow({"7", "Notiz"});
  fake.AddQuery("from tvxcs.notes", "ID:NUMBER,BODY:CLOB,NAME:VARCHAR2(20),ROWID:ROWID");
  fake.AddRow({"7", "(a large text)", "Notiz", "AAAR3sAAEAAAACXAAA"});

  OciDriver driver;
  SingleDriverDirectory drivers(driver);
  OracleSession session(drivers);
  session.LogonUsername = "scott";
  session.LogonPassword = "tiger";
  session.LogonDatabase = "XE";
  session.LogOn();
  OracleDataSet notes(session, "select notes.*, notes.ROWID from tvxcs.notes");
  notes.Open();
  ASSERT_FALSE(notes.Eof());
  EXPECT_THAT(FieldNames(notes), ElementsAre("ID", "NAME", "ROWID"));

  const std::string bodyError =
      "Field 'BODY' has the Oracle type CLOB, which cannot be read or written";
  EXPECT_EQ(GeneralErrorOf([&] { notes.FieldByName("Body"); }), bodyError);
  notes.Edit();
  EXPECT_EQ(GeneralErrorOf([&] { notes.FieldByName("BODY").SetAsString("new text"); }), bodyError);
  notes.FieldByName("NAME").SetAsString("Neu");
  notes.Post();
  session.LogOff();

  EXPECT_THAT(fake.Journal({"prepare select ID", "prepare SELECT ID", "prepare update"}),
              ElementsAre("prepare select ID,NAME from tvxcs.notes where ROWID = :ROWID_",
                          "prepare SELECT ID,NAME FROM tvxcs.notes WHERE ROWID = :ROWID_ FOR "
                          "UPDATE NOWAIT",
                          "prepare update tvxcs.notes set NAME = :C1 where ROWID = :ROWID_"));
  EXPECT_THAT(fake.Committed(),
              ElementsAre("execute update tvxcs.notes set NAME = :C1 where ROWID = :ROWID_ | "
                          ":C1=str:Neu | :ROWID_=str:AAAR3sAAEAAAACXAAA"));
  EXPECT_THAT(fake.Journal({"misuse"}), IsEmpty());
}

}  // namespace
}  // namespace zarno::db::oci
