// The records folder: the records' names, their exclusive and private creation, the removal of
// old ones (and of nothing else) and the listing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "onboarding/RunRecord.h"
#include "platform/FileAccess.h"
#include "tests/support/TestSupport.h"

namespace zarno::onboarding {
namespace {

using Clock = RunRecord::Clock;
using namespace std::chrono_literals;

// 2027-01-04 01:23:45 UTC
const Clock::time_point kStart =
    std::chrono::sys_days(std::chrono::year(2027) / 1 / 4) + 1h + 23min + 45s;

// The password is a word found nowhere else in these values, so that the file test can search a
// record for it.
DatabasePageValues Page(const std::string& tenant = "0001") {
  return {"XE", tenant, "sysdba", "secret"};
}

// Binary mode keeps the bytes as written. A file that cannot be opened gives an empty string, not
// an error.
std::string Read(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The temporary stream closes at the end of the statement, so the file is complete on return.
// Existing content is replaced.
void Touch(const std::filesystem::path& file) {
  std::ofstream(file, std::ios::binary) << "{}";
}

// Sorted because directory_iterator promises no order. Subfolders are listed as well, which the
// removal test relies on.
std::vector<std::string> Names(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(RunRecordNames, are_the_start_in_utc_and_the_tenant_and_read_back) {
  // 1 h, 23 min and 45 s after midnight give "012345". The tenant is padded to four digits, so "7"
  // becomes "0007", and text that is no number becomes "0000".
  EXPECT_EQ(RecordFileName(kStart, "0001"), "20270104-012345-mandant-0001.json");
  EXPECT_EQ(RecordFileName(kStart, "7"), "20270104-012345-mandant-0007.json");
  // The number is added only from 2 on; the first record of a second has none.
  EXPECT_EQ(RecordFileName(kStart, "0001", 2), "20270104-012345-mandant-0001-2.json");
  EXPECT_EQ(RecordFileName(kStart, "kein Mandant"), "20270104-012345-mandant-0000.json");

  const auto parsed = ParseRecordFileName("20270104-012345-mandant-0001-3.json");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->start, kStart);
  EXPECT_EQ(parsed->number, 3);
  // Near misses, each wrong in one place: month 13, second 60, a tenant of two digits, or a suffix
  // that is never written, such as "-1" or "-02". The removal of old records must not take such
  // files for its own.
  for (const char* foreign :
       {"20270104-012345-mandant-0001.json.bak", "20270104-012345-mandant-0001.txt",
        "20271304-012345-mandant-0001.json", "20270104-012360-mandant-0001.json",
        "20270104-012345-mandant-01.json", "20270104-012345-mandant-0001-1.json",
        "20270104-012345-mandant-0001-02.json", "notes.json", "x20270104-012345-mandant-0001.json",
        "20270104-012345-tenant-0001.json"}) {
    SCOPED_TRACE(foreign);
    EXPECT_FALSE(ParseRecordFileName(foreign));
  }
}

TEST(RunRecordFiles, are_made_exclusively_with_a_suffix_in_the_same_second_for_the_owner_alone) {
  test::TemporaryFolder dir;
  // Neither "state" nor "runs" exists yet, so the first CreateRecordFile has to make both.
  const std::filesystem::path folder = dir.path() / "state" / "runs";
  const RunRecord record(Page(), RunMode::Run, kStart);
  // The same record three times: each call must find the taken name and move to the next number
  // instead of overwriting the file.
  const std::filesystem::path first = CreateRecordFile(folder, record);
  const std::filesystem::path second = CreateRecordFile(folder, record);
  const std::filesystem::path third = CreateRecordFile(folder, record);
  EXPECT_EQ(first.filename(), "20270104-012345-mandant-0001.json");
  EXPECT_EQ(second.filename(), "20270104-012345-mandant-0001-2.json");
  EXPECT_EQ(third.filename(), "20270104-012345-mandant-0001-3.json");
  // A record of another tenant in the same second has a name of its own.
  EXPECT_EQ(CreateRecordFile(folder, RunRecord(Page("0002"), RunMode::Run, kStart)).filename(),
            "20270104-012345-mandant-0002.json");

  const nlohmann::json json = nlohmann::json::parse(Read(first));
  EXPECT_EQ(json["format"], 2);
  // The file says "incomplete" with null end values from its creation, so a run that dies midway
  // leaves a truthful record.
  EXPECT_EQ(json["outcome"], "incomplete");
  EXPECT_EQ(json["start"], "2027-01-04T01:23:45Z");
  EXPECT_TRUE(json["end"].is_null());
  EXPECT_TRUE(json["exitStatus"].is_null());
  EXPECT_EQ(Read(first).find("secret"), std::string::npos);

  const platform::RegularFileContent content = platform::ReadRegularFile(first.string(), 1 << 20);
  // The rights are read from the file itself: group and others may neither read nor change it, and
  // others may not change the folder.
  EXPECT_FALSE(content.rights.groupMayRead || content.rights.othersMayRead);
  EXPECT_FALSE(content.rights.groupMayChange || content.rights.othersMayChange);
  EXPECT_FALSE(platform::OthersMayChangeFolder(folder.string()));
}

TEST(RunRecordFiles, a_folder_that_cannot_be_made_refuses_the_run) {
  test::TemporaryFolder dir;
  // A plain file where a parent folder is needed makes the creation fail for any user, even one
  // whom missing rights would not stop.
  Touch(dir.path() / "plain-file");
  try {
    CreateRecordFile(dir.path() / "plain-file" / "runs", RunRecord(Page(), RunMode::Run, kStart));
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_THAT(error.what(), ::testing::HasSubstr("the run's record cannot be made in "));
    EXPECT_THAT(error.what(), ::testing::HasSubstr("so the run does not start"));
  }
}

TEST(RunRecordFiles, records_folder_off_makes_none) {
  config::Settings settings;
  // "off" is a switch and not a folder name, in any case of its letters as the second check shows.
  // BeginRecord then gives an empty result and the run has no record.
  settings.RecordsFolder = "off";
  EXPECT_FALSE(RecordsFolderOf(settings));
  EXPECT_FALSE(BeginRecord(settings, RunRecord(Page(), RunMode::Run, kStart)));
  settings.RecordsFolder = "OFF";
  EXPECT_FALSE(RecordsFolderOf(settings));
}

TEST(RemoveOldRecords, removes_only_records_older_than_the_days_kept) {
  test::TemporaryFolder dir;
  const std::filesystem::path folder = dir.path();
  // The age is measured from this fixed time against the start in the name: with 30 days kept, the
  // record of 31 days ago goes and the one of 29 days ago stays.
  const Clock::time_point now = kStart;
  const std::filesystem::path old = folder / RecordFileName(now - 31 * 24h, "0001");
  const std::filesystem::path oldSuffix = folder / RecordFileName(now - 400 * 24h, "0003", 2);
  const std::filesystem::path young = folder / RecordFileName(now - 29 * 24h, "0001");
  // A record's name followed by 16 hex digits and ".tmp" is also treated as a record file, and
  // goes once it is old.
  const std::filesystem::path oldTemporary =
      folder / (RecordFileName(now - 40 * 24h, "0001") + ".0123456789abcdef.tmp");
  const std::filesystem::path youngTemporary =
      folder / (RecordFileName(now, "0001") + ".fedcba9876543210.tmp");
  for (const auto& file : {old, oldSuffix, young, oldTemporary, youngTemporary}) Touch(file);
  // Files of others, however old, stay: by name...
  for (const char* foreign : {"notes.txt", "20200101-000000-mandant-0001.json.bak",
                              "20200101-000000-mandant-0001.tmp", "old.json"})
    Touch(folder / foreign);
  // ...and a folder with a record's name.
  std::filesystem::create_directory(folder / RecordFileName(now - 500 * 24h, "0009"));
  // Set from the real clock, as these are file times. The foreign files get old times so that age
  // alone is shown not to remove them; the old temporary file is old by both name and time.
  const auto longAgo = std::filesystem::file_time_type::clock::now() - 1000 * 24h;
  for (const char* name : {"notes.txt", "old.json"})
    std::filesystem::last_write_time(folder / name, longAgo);
  std::filesystem::last_write_time(oldTemporary, longAgo);

  RemoveOldRecords(folder, 30, now);
  // Ten items were made and three go: the two old records and the old temporary file. The folder
  // stays although its name is 500 days old.
  EXPECT_THAT(Names(folder),
              ::testing::UnorderedElementsAre(
                  young.filename().string(), youngTemporary.filename().string(), "notes.txt",
                  "20200101-000000-mandant-0001.json.bak", "20200101-000000-mandant-0001.tmp",
                  "old.json", RecordFileName(now - 500 * 24h, "0009")));
  // 0 keeps all.
  RemoveOldRecords(folder, 0, now + 20000 * 24h);
  // 20000 days later everything would be too old, so only the special meaning of 0 keeps all
  // seven.
  EXPECT_EQ(Names(folder).size(), 7u);
}

TEST(ListRecords, lists_newest_first_with_the_committed_rows_counted) {
  test::TemporaryFolder dir;
  const std::filesystem::path folder = dir.path() / "runs";
  const RunRecord early(Page("0001"), RunMode::Run, kStart - 1h);
  const RunRecord late(Page("0002"), RunMode::DryRun, kStart);
  const std::filesystem::path earlyFile = CreateRecordFile(folder, early);
  const std::filesystem::path lateFile = CreateRecordFile(folder, late);
  // The same second as lateFile, so this one gets the suffix "-2". It is listed first, so the
  // higher number counts as the newer one.
  const std::filesystem::path sameSecond = CreateRecordFile(folder, late);
  // The kind is left at its default, which is counted as an insert below.
  RecordedChange insert;
  insert.table = "FIRMEN";
  insert.commit = CommitState::Committed;
  RecordedChange update = insert;
  update.kind = db::RowChangeKind::Update;
  RecordedChange pending = insert;
  pending.commit = CommitState::Pending;
  // Replaces the "incomplete" document with a finished one. Of its four changes the pending one is
  // not counted, which leaves 2 inserted and 1 updated.
  std::ofstream(earlyFile, std::ios::binary | std::ios::trunc)
      << early.FinishedDocument({insert, insert, update, pending}, kOutcomeCompleted, 0);
  Touch(folder / "notes.txt");
  // A record's name with unreadable content: it is still listed, in its place by the time in its
  // name, but marked as not readable.
  std::ofstream(folder / RecordFileName(kStart - 2h, "0001"), std::ios::binary) << "not json";

  const std::vector<RecordSummary> records = ListRecords(folder);
  // Three created records and the broken one; notes.txt is left out because of its name.
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0].file, sameSecond);
  EXPECT_EQ(records[1].file, lateFile);
  EXPECT_EQ(records[1].mode, "dry-run");
  EXPECT_EQ(records[1].outcome, "incomplete");
  EXPECT_EQ(records[1].tenant, "0002");
  EXPECT_EQ(records[2].file, earlyFile);
  EXPECT_TRUE(records[2].readable);
  EXPECT_EQ(records[2].start, "2027-01-04T00:23:45Z");
  EXPECT_EQ(records[2].alias, "XE");
  EXPECT_EQ(records[2].userId, "sysdba");
  EXPECT_EQ(records[2].outcome, "completed");
  EXPECT_EQ(records[2].inserted, 2);
  EXPECT_EQ(records[2].updated, 1);
  EXPECT_FALSE(records[3].readable);
  // A folder that does not exist gives an empty list and no error.
  EXPECT_TRUE(ListRecords(dir.path() / "missing").empty());
}

}  // namespace
}  // namespace zarno::onboarding
