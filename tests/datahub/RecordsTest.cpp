// Records of the data contract: element order, writing, reading with the field-read error,
// deep copies and the nested-list properties.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "RecordingSerializer.h"
#include "datahub/ROExceptions.h"
#include "datahub/TVXDataHUB_Intf.h"

namespace zarno::datahub {
namespace {

using testing::Element;
using testing::Item;
using testing::List;
using testing::Record;
using testing::RecordingWriter;
using testing::Text;
using testing::TreeReader;

std::vector<std::string> WrittenNames(const TROComplexType& record, bool strict) {
  RecordingWriter writer(strict);
  record.WriteComplex(writer);
  return writer.ElementNames();
}

// The kinds of a record's elements in declaration order: s string, i Integer, l Int64,
// d DateTime, L nested list.
std::string KindSignature(const TROComplexType& record) {
  RecordingWriter writer;
  record.WriteComplex(writer);
  std::string signature;
  for (const std::string& line : writer.lines) {
    if (line.starts_with("String")) signature += 's';
    if (line.starts_with("Integer")) signature += 'i';
    if (line.starts_with("Int64")) signature += 'l';
    if (line.starts_with("DateTime")) signature += 'd';
    if (line.starts_with("Array")) signature += 'L';
  }
  return signature;
}

TEST(RecordWrite,
     new_onboard_info_under_strict_order_writes_twelve_empty_texts_in_declaration_order) {
  RecordingWriter writer(true);
  TOnboardInfo().WriteComplex(writer);
  EXPECT_EQ(writer.lines,
            (std::vector<std::string>{
                "ChangeClass TOnboardInfo", "String CompanyID=", "String VendorID=",
                "String VendorName=", "String CompanyMessageQueue=", "String CompanyEMailAddress=",
                "String ContractorMessageQueue=", "String MessageQueueUserID=",
                "String MessageQueuePassword=", "String ZIPPassword=", "String EMailPin=",
                "String OnboardKey=", "String OnboardPIN="}));
}

TEST(RecordWrite, every_record_has_the_kinds_of_its_elements_in_declaration_order) {
  struct Case {
    std::unique_ptr<TROComplexType> record;
    std::string signature;
  };
  Case cases[] = {
      {std::make_unique<TMessage>(), "sissdssLi"},
      {std::make_unique<TFile>(), "ssss"},
      {std::make_unique<TMessageQueue>(), "ssssssisssssssssssisLiss"},
      {std::make_unique<TReturnCode>(), "is"},
      {std::make_unique<TLogin>(), "sss"},
      {std::make_unique<TMessageQueueListEntry>(), "sdsdssi"},
      {std::make_unique<TMessageQueueDirectoryEntry>(), "sssdssisisssssssssssissiLiss"},
      {std::make_unique<TLogEntry>(), "lsssidsssi"},
      {std::make_unique<TOnboardInfo>(), "ssssssssssss"},
      {std::make_unique<TOnboardingCompany>(), "sssis"},
      {std::make_unique<TVendor>(), "ss"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.record->ClassName()));
    EXPECT_EQ(KindSignature(*c.record), c.signature);
  }
}

TEST(RecordWrite, alphabetical_order_ignores_case_and_calls_no_change_class) {
  struct Case {
    std::unique_ptr<TROComplexType> record;
    std::vector<std::string> leadingNames;
  };
  Case cases[] = {
      {std::make_unique<TOnboardingCompany>(),
       {"CompanyID", "Description", "OnboardingAPIKey", "Subcompanies", "TVXVendorID"}},
      {std::make_unique<TMessageQueue>(), {"clientid", "CompanyID", "databasename", "Description"}},
      {std::make_unique<TOnboardInfo>(),
       {"CompanyEMailAddress", "CompanyID", "CompanyMessageQueue", "ContractorMessageQueue",
        "EMailPin", "MessageQueuePassword", "MessageQueueUserID", "OnboardKey", "OnboardPIN",
        "VendorID", "VendorName", "ZIPPassword"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.record->ClassName()));
    RecordingWriter writer(false);
    c.record->WriteComplex(writer);
    ASSERT_GE(writer.lines.size(), c.leadingNames.size());
    EXPECT_FALSE(writer.lines.front().starts_with("ChangeClass"));
    const std::vector<std::string> names = writer.ElementNames();
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + c.leadingNames.size()),
              c.leadingNames);
  }
}

TEST(RecordWrite, alphabetical_and_declaration_order_hold_the_same_elements) {
  TMessageQueueDirectoryEntry record;
  std::vector<std::string> strict = WrittenNames(record, true);
  std::vector<std::string> alphabetical = WrittenNames(record, false);
  EXPECT_NE(strict, alphabetical);
  std::ranges::sort(strict);
  std::ranges::sort(alphabetical);
  EXPECT_EQ(strict, alphabetical);
}

TEST(RecordWrite, values_and_nested_lists_are_written_as_they_are) {
  TMessage message;
  message.SetMessageID("M1");
  message.SetSenderSystem(-7);
  message.SetMessageDate(44284.5);
  message.GetAttachedFiles()->Add()->SetFilename("a.txt");
  message.GetAttachedFiles()->Add(static_cast<TFile*>(nullptr));

  RecordingWriter writer(true);
  message.WriteComplex(writer);
  EXPECT_EQ(writer.lines,
            (std::vector<std::string>{
                "ChangeClass TMessage", "String MessageID=M1", "Integer SenderSystem=-7",
                "String FromAddress=", "String ToAddress=", "DateTime MessageDate=44284.5",
                "String Subject=", "String Body=", "Array AttachedFiles:TFiles",
                "ChangeClass TFiles", "Struct TFile:TFile", "ChangeClass TFile",
                "String FileID=", "String Filename=a.txt", "String FileBody=", "String HashCode=",
                "Struct TFile:TFile absent", "Integer MessageSize=0"}));
}

TEST(RecordWrite, absent_nested_list_is_written_as_absent_and_stays_absent) {
  TMessageQueue queue;
  queue.Setclientid(42);
  RecordingWriter writer(true);
  queue.WriteComplex(writer);
  EXPECT_NE(std::ranges::find(writer.lines, "Array SubCompanies:TCompanies absent"),
            writer.lines.end());
  EXPECT_NE(std::ranges::find(writer.lines, "Integer clientid=42"), writer.lines.end());
  EXPECT_EQ(queue.PeekSubCompanies(), nullptr);
}

TEST(RecordRead, fields_are_read_by_name_and_missing_ones_keep_their_value) {
  TReturnCode code;
  code.SetReturnText("before");
  TreeReader reader(Record({{"ReturnCode", Text("-3")}}));
  code.ReadComplex(reader);
  EXPECT_EQ(code.ReturnCode(), -3);
  EXPECT_EQ(code.ReturnText(), "before");
  EXPECT_EQ(reader.requested, (std::vector<std::string>{"ReturnCode", "ReturnText"}));
}

TEST(RecordRead, alphabetical_order_reads_in_sorted_name_order) {
  TVendor vendor;
  TreeReader reader(Record({{"VendorID", Text("V")}, {"CompanyID", Text("C")}}), false);
  vendor.ReadComplex(reader);
  EXPECT_EQ(vendor.CompanyID(), "C");
  EXPECT_EQ(vendor.VendorID(), "V");
  EXPECT_EQ(reader.requested, (std::vector<std::string>{"CompanyID", "VendorID"}));
}

TEST(RecordRead, all_scalar_kinds_are_read) {
  TLogEntry entry;
  TreeReader reader(Record({{"LogID", Text("9007199254740993")},
                            {"LogType", Text("2")},
                            {"LogTime", Text("44284.25")},
                            {"LogText", Text("t")}}));
  entry.ReadComplex(reader);
  EXPECT_EQ(entry.LogID(), 9007199254740993LL);
  EXPECT_EQ(entry.LogType(), 2);
  EXPECT_DOUBLE_EQ(entry.LogTime(), 44284.25);
  EXPECT_EQ(entry.LogText(), "t");
}

TEST(RecordRead, a_failing_field_is_wrapped_with_kind_message_and_name_and_keeps_the_field) {
  TReturnCode code;
  code.SetReturnCode(5);
  TreeReader reader(Record({{"ReturnCode", Text("x1")}}));
  try {
    code.ReadComplex(reader);
    FAIL() << "no error";
  } catch (const EROException& error) {
    EXPECT_STREQ(error.ClassName(), "EROException");
    EXPECT_STREQ(error.what(),
                 "Exception \"EConvertError\" with message \"'x1' is not a valid integer value\" "
                 "happens during reading field \"ReturnCode\".");
  }
  EXPECT_EQ(code.ReturnCode(), 5);
}

TEST(RecordRead, a_failure_in_a_nested_item_is_wrapped_once_per_level) {
  Element document = Record({{"MessageQueueDirectoryList",
                              List({Item(Record({})), Item(Record({{"Active", Text("yes")}}))})}});
  TreeReader reader(document);
  std::unique_ptr<TROArray> list;
  try {
    reader.ReadArray("MessageQueueDirectoryList", TMessageQueueDirectoryList::StaticTypeInfo(),
                     list, -1);
    FAIL() << "no error";
  } catch (const EROException& error) {
    const std::string inner =
        "Exception \"EConvertError\" with message \"'yes' is not a valid integer value\" happens "
        "during reading field \"Active\".";
    const std::string item = "Exception \"EROException\" with message \"" + inner +
                             "\" happens during reading field \"TMessageQueueDirectoryEntry\".";
    EXPECT_EQ(error.what(), "Exception \"EROException\" with message \"" + item +
                                "\" happens during reading field \"MessageQueueDirectoryList\".");
  }
  EXPECT_EQ(list, nullptr);
}

TEST(RecordRead, nested_list_is_replaced_by_what_the_reader_hands_back) {
  struct Case {
    const char* name;
    Element document;
    int expectedCount;  // -1: absent
  };
  Case cases[] = {
      {"missing element gives none", Record({}), -1},
      {"empty element gives an empty list", Record({{"AttachedFiles", List({})}}), 0},
      {"items by position, nil item empty",
       Record({{"AttachedFiles", List({Item(Record({{"FileID", Text("F1")}})), nullptr})}}), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMessage message;
    message.GetAttachedFiles()->Add()->SetFileID("old");
    TreeReader reader(c.document);
    message.ReadComplex(reader);
    const TFiles* files = message.PeekAttachedFiles();
    if (c.expectedCount < 0) {
      EXPECT_EQ(files, nullptr);
    } else {
      ASSERT_NE(files, nullptr);
      EXPECT_EQ(files->Count(), c.expectedCount);
      EXPECT_EQ(files->Capacity(), c.expectedCount);
    }
    if (c.expectedCount == 2) {
      EXPECT_EQ(files->GetItems(0)->FileID(), "F1");
      EXPECT_EQ(files->GetItems(1), nullptr);
    }
  }
}

TEST(RecordRead, a_failing_nested_list_leaves_the_current_list_in_place) {
  TMessageQueue queue;
  TCompanies* current = queue.GetSubCompanies();
  current->Add("C1");
  Element document = Record(
      {{"clientid", Text("1")}, {"SubCompanies", List({Item(Text("A")), Item(Text("!fail"))})}});
  TreeReader reader(document);
  EXPECT_THROW(queue.ReadComplex(reader), EROException);
  EXPECT_EQ(queue.PeekSubCompanies(), current);
  ASSERT_EQ(current->Count(), 1);
  EXPECT_EQ(current->GetItems(0), "C1");
  EXPECT_EQ(queue.clientid(), 1);
}

TEST(RecordAssign, nil_source_raises_the_conversion_error_and_changes_nothing) {
  TMessage message;
  message.SetSubject("kept");
  try {
    message.Assign(nullptr);
    FAIL() << "no error";
  } catch (const EConvertError& error) {
    EXPECT_STREQ(error.what(), "Cannot assign a nil to a TMessage");
  }
  EXPECT_EQ(message.Subject(), "kept");
}

TEST(RecordAssign, a_source_of_another_type_changes_nothing_and_raises_nothing) {
  TOnboardInfo info;
  info.SetCompanyID("mine");
  TVendor vendor;
  vendor.SetCompanyID("theirs");
  EXPECT_NO_THROW(info.Assign(&vendor));
  TOnboardingList list;
  EXPECT_NO_THROW(info.Assign(&list));
  EXPECT_EQ(info.CompanyID(), "mine");
}

TEST(RecordAssign, scalars_are_copied_and_nested_lists_follow_the_source) {
  TMessage withFiles;
  withFiles.SetMessageID("src");
  withFiles.SetMessageDate(1.25);
  withFiles.GetAttachedFiles()->Add()->SetFileID("F");
  TMessage withoutFiles;

  {
    SCOPED_TRACE("absent in source frees the target's list");
    TMessage target;
    target.GetAttachedFiles()->Add();
    target.Assign(&withoutFiles);
    EXPECT_EQ(target.PeekAttachedFiles(), nullptr);
  }
  {
    SCOPED_TRACE("present only in source gives a deep copy");
    TMessage target;
    target.Assign(&withFiles);
    EXPECT_EQ(target.MessageID(), "src");
    EXPECT_DOUBLE_EQ(target.MessageDate(), 1.25);
    ASSERT_NE(target.PeekAttachedFiles(), nullptr);
    EXPECT_NE(target.PeekAttachedFiles(), withFiles.PeekAttachedFiles());
    EXPECT_NE(target.PeekAttachedFiles()->GetItems(0), withFiles.PeekAttachedFiles()->GetItems(0));
    EXPECT_EQ(target.PeekAttachedFiles()->GetItems(0)->FileID(), "F");
  }
  {
    SCOPED_TRACE("present in both assigns into the target's own list");
    TMessage target;
    TFiles* own = target.GetAttachedFiles();
    own->Add();
    own->Add();
    target.Assign(&withFiles);
    EXPECT_EQ(target.PeekAttachedFiles(), own);
    EXPECT_EQ(own->Count(), 1);
    EXPECT_EQ(own->GetItems(0)->FileID(), "F");
  }
}

TEST(RecordAssign, assigning_a_record_to_itself_keeps_it) {
  TMessage message;
  message.SetBody("b");
  message.GetAttachedFiles()->Add()->SetFileID("F");
  message.Assign(&message);
  EXPECT_EQ(message.Body(), "b");
  ASSERT_EQ(message.GetAttachedFiles()->Count(), 1);
  EXPECT_EQ(message.GetAttachedFiles()->GetItems(0)->FileID(), "F");
}

TEST(RecordClone, clone_is_a_deep_copy_of_the_same_type) {
  TMessageQueueDirectoryEntry entry;
  entry.Setemailpin("1234");
  entry.SetCreated(44000.75);
  entry.GetSubCompanies()->Add("C1");
  std::unique_ptr<TMessageQueueDirectoryEntry> copy = entry.Clone();
  EXPECT_EQ(copy->GetTypeInfo().Name(), "TMessageQueueDirectoryEntry");
  EXPECT_EQ(copy->emailpin(), "1234");
  EXPECT_DOUBLE_EQ(copy->Created(), 44000.75);
  ASSERT_NE(copy->PeekSubCompanies(), nullptr);
  EXPECT_NE(copy->PeekSubCompanies(), entry.PeekSubCompanies());
  EXPECT_EQ(copy->PeekSubCompanies()->GetItems(0), "C1");

  std::unique_ptr<TROComplexType> generic = static_cast<const TROComplexType&>(entry).Clone();
  EXPECT_NE(dynamic_cast<TMessageQueueDirectoryEntry*>(generic.get()), nullptr);
}

TEST(RecordNestedList, getter_creates_an_empty_list_once_and_setter_hands_back_the_old_one) {
  TMessage message;
  EXPECT_EQ(message.PeekAttachedFiles(), nullptr);
  TFiles* created = message.GetAttachedFiles();
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(created->Count(), 0);
  EXPECT_EQ(message.AttachedFiles(), created);

  auto replacement = std::make_unique<TFiles>();
  TFiles* replacementAddress = replacement.get();
  std::unique_ptr<TFiles> previous = message.SetAttachedFiles(std::move(replacement));
  EXPECT_EQ(previous.get(), created);
  EXPECT_EQ(message.PeekAttachedFiles(), replacementAddress);

  message.FreeInternalProperties();
  EXPECT_EQ(message.PeekAttachedFiles(), nullptr);
}

}  // namespace
}  // namespace zarno::datahub

namespace zarno::datahub {
namespace {

TEST(RecordHandOver, owned_as_keeps_none_hands_over_the_right_type_and_refuses_another) {
  EXPECT_EQ(OwnedAs<TReturnCode>(nullptr), nullptr);
  std::unique_ptr<TReturnCode> code = OwnedAs<TReturnCode>(std::make_unique<TReturnCode>());
  EXPECT_NE(code, nullptr);
  try {
    OwnedAs<TReturnCode>(std::make_unique<TVendor>());
    FAIL() << "no error";
  } catch (const EROException& error) {
    EXPECT_STREQ(error.what(),
                 "Unexpected class found in stream; class \"TVendor\" does not descend from "
                 "\"TReturnCode\".");
  }
}

}  // namespace
}  // namespace zarno::datahub
