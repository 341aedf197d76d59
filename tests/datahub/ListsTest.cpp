// Lists of the data contract: growth, resizing, deleting, index errors, ownership of items,
// copies, enumerators and the text search of TCompanies.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "RecordingSerializer.h"
#include "datahub/ROExceptions.h"
#include "datahub/TVXDataHUB_Intf.h"

namespace zarno::datahub {
namespace {

// "C0", "C1", ...; built by appending, which GCC 12 at -O3 does not misreport under -Wrestrict
// as it does `"C" + std::to_string(i)`.
std::string Numbered(char letter, int i) {
  std::string text(1, letter);
  text += std::to_string(i);
  return text;
}

using testing::Item;
using testing::List;
using testing::Record;
using testing::RecordingWriter;
using testing::Text;
using testing::TreeReader;

// An onboarding entry that counts the live instances, so that frees can be observed.
class CountedInfo : public TOnboardInfo {
 public:
  CountedInfo() { ++live; }
  ~CountedInfo() override { --live; }
  static inline int live = 0;
};

class ListOwnership : public ::testing::Test {
 protected:
  void SetUp() override { CountedInfo::live = 0; }
  void TearDown() override { EXPECT_EQ(CountedInfo::live, 0) << "an item leaked"; }
};

std::string ErrorText(const std::function<void()>& action) {
  try {
    action();
  } catch (const EROException& error) {
    return error.what();
  }
  return "no error";
}

TEST(ListGrowth, successive_growths_from_empty_follow_the_rule) {
  TOnboardingList list;
  std::vector<int> capacities;
  for (int i = 0; i < 10; ++i) {
    list.Grow();
    capacities.push_back(list.Capacity());
  }
  EXPECT_EQ(capacities, (std::vector<int>{4, 8, 12, 28, 44, 60, 76, 95, 118, 147}));
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.InnerArray().size(), 147u);
}

TEST(ListGrowth, add_grows_on_the_1st_5th_9th_and_13th_item_for_records_and_texts) {
  TVendors vendors;
  TCompanies companies;
  std::vector<int> vendorCapacities;
  std::vector<int> companyCapacities;
  for (int i = 0; i < 13; ++i) {
    EXPECT_EQ(vendors.Add(std::make_unique<TVendor>()), i);
    EXPECT_EQ(companies.Add(Numbered('C', i)), i);
    vendorCapacities.push_back(vendors.Capacity());
    companyCapacities.push_back(companies.Capacity());
  }
  const std::vector<int> expected = {4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12, 28};
  EXPECT_EQ(vendorCapacities, expected);
  EXPECT_EQ(companyCapacities, expected);
  EXPECT_EQ(companies.InnerArray().size(), 28u);
}

TEST(ListResize, int_resize_to_the_count_keeps_spare_capacity_and_delete_drops_it) {
  TOnboardingList list;
  for (int i = 0; i < 5; ++i) list.Add();
  ASSERT_EQ(list.Capacity(), 8);
  list.IntResize(5, true);
  EXPECT_EQ(list.Capacity(), 8);
  list.Delete(4);
  EXPECT_EQ(list.Count(), 4);
  EXPECT_EQ(list.Capacity(), 4);
  EXPECT_EQ(list.InnerArray().size(), 4u);
}

TEST(ListResize, int_resize_sets_exact_storage_and_fills_new_slots_as_asked) {
  TOnboardingList list;
  list.IntResize(3, false);
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Capacity(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(list.GetItems(i), nullptr);
  list.Resize(5);
  EXPECT_EQ(list.GetItems(2), nullptr);
  EXPECT_NE(list.GetItems(3), nullptr);
  EXPECT_NE(list.GetItems(4), nullptr);
  list.IntResize(1, true);
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Capacity(), 1);

  TCompanies companies;
  companies.Add("A");
  companies.IntResize(3, false);
  EXPECT_EQ(companies.Capacity(), 3);
  EXPECT_EQ(companies.GetItems(0), "A");
  EXPECT_EQ(companies.GetItems(2), "");
}

TEST(ListResize, a_negative_count_is_refused_and_changes_nothing) {
  TOnboardingList list;
  list.Add();
  EXPECT_EQ(ErrorText([&] { list.IntResize(-1, false); }), "Invalid element count -1");
  EXPECT_EQ(list.Count(), 1);
}

TEST(ListDelete, later_items_move_down_and_deleting_the_last_moves_nothing) {
  TCompanies companies;
  for (const char* text : {"A", "B", "C", "D"}) companies.Add(text);
  companies.Delete(1);
  EXPECT_EQ(std::vector<std::string>(companies.InnerArray().begin(), companies.InnerArray().end()),
            (std::vector<std::string>{"A", "C", "D"}));
  companies.Delete(2);
  EXPECT_EQ(std::vector<std::string>(companies.InnerArray().begin(), companies.InnerArray().end()),
            (std::vector<std::string>{"A", "C"}));

  TVendors vendors;
  TVendor* first = vendors.Add();
  TVendor* second = vendors.Add();
  TVendor* third = vendors.Add();
  vendors.Delete(2);
  EXPECT_EQ(vendors.GetItems(0), first);
  EXPECT_EQ(vendors.GetItems(1), second);
  vendors.Delete(0);
  EXPECT_EQ(vendors.GetItems(0), second);
  EXPECT_EQ(vendors.Count(), 1);
  (void)third;
}

// Every checked operation, on a list of two items, with its bad index and expected message.
TEST(ListIndex, out_of_range_indexes_raise_their_messages_and_change_nothing) {
  TOnboardingList list;
  list.Add()->SetCompanyID("A");
  list.Add()->SetCompanyID("B");
  TCompanies companies;
  companies.Add("A");
  companies.Add("B");
  struct Case {
    const char* name;
    std::function<void()> action;
    const char* message;
  };
  const Case cases[] = {
      {"GetItems(count)", [&] { list.GetItems(2); }, "Array index out of bounds (2)."},
      {"GetItems(-1)", [&] { list.GetItems(-1); }, "Array index out of bounds (-1)."},
      {"SetItems(count)", [&] { list.SetItems(2, std::make_unique<TOnboardInfo>()); },
       "Array index out of bounds (2)."},
      {"GetItemRef(-1)", [&] { list.GetItemRef(-1); }, "Array index out of bounds (-1)."},
      {"SetItemRef(5)", [&] { list.SetItemRef(5, nullptr); }, "Array index out of bounds (5)."},
      {"Current before MoveNext", [&] { list.GetEnumerator()->Current(); },
       "Array index out of bounds (-1)."},
      {"Delete(count)", [&] { list.Delete(2); }, "Invalid index 2"},
      {"Delete(-1)", [&] { list.Delete(-1); }, "Invalid index -1"},
      {"TCompanies GetItems(count)", [&] { companies.GetItems(2); },
       "Array index out of bounds (2)."},
      {"TCompanies SetItems(-1)", [&] { companies.SetItems(-1, "X"); },
       "Array index out of bounds (-1)."},
      {"TCompanies GetItemRef(2)", [&] { companies.GetItemRef(2); },
       "Array index out of bounds (2)."},
      {"TCompanies Current before MoveNext", [&] { companies.GetEnumerator()->Current(); },
       "Array index out of bounds (-1)."},
      {"TCompanies Delete(count)", [&] { companies.Delete(2); }, "Invalid index 2"},
      {"TCompanies Delete(-1)", [&] { companies.Delete(-1); }, "Invalid index -1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ErrorText(c.action), c.message);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.GetItems(0)->CompanyID(), "A");
    EXPECT_EQ(list.GetItems(1)->CompanyID(), "B");
    ASSERT_EQ(companies.Count(), 2);
    EXPECT_EQ(companies.GetItems(1), "B");
  }
}

TEST_F(ListOwnership, set_items_with_the_same_record_frees_nothing_and_with_another_frees_the_old) {
  TOnboardingList list;
  auto* first = new CountedInfo;  // the list adopts raw records, as Add and SetItems promise
  list.Add(first);
  list.SetItems(0, first);
  EXPECT_EQ(CountedInfo::live, 1);
  EXPECT_EQ(list.GetItems(0), first);

  list.SetItems(0, std::make_unique<CountedInfo>());
  EXPECT_EQ(CountedInfo::live, 1);
  EXPECT_NE(list.GetItems(0), first);

  list.SetItemRef(0, nullptr);
  EXPECT_EQ(CountedInfo::live, 0);
  EXPECT_EQ(list.GetItems(0), nullptr);
}

TEST_F(ListOwnership, delete_clear_shrink_and_destruction_free_the_items_removed) {
  {
    TOnboardingList list;
    for (int i = 0; i < 6; ++i) list.Add(std::make_unique<CountedInfo>());
    list.Delete(0);
    EXPECT_EQ(CountedInfo::live, 5);
    list.IntResize(2, false);
    EXPECT_EQ(CountedInfo::live, 2);
    list.Clear();
    EXPECT_EQ(CountedInfo::live, 0);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Capacity(), 0);
    list.Add(std::make_unique<CountedInfo>());
    list.Add(std::make_unique<CountedInfo>());
  }
  EXPECT_EQ(CountedInfo::live, 0);
}

TEST_F(ListOwnership, a_record_of_a_foreign_type_is_refused_and_stays_with_the_caller) {
  TOnboardingList list;
  list.Add();
  TVendor vendor;
  EXPECT_EQ(ErrorText([&] { list.SetItemRef(0, &vendor); }),
            "Cannot store a TVendor in a TOnboardingList");
  EXPECT_NE(list.GetItems(0), nullptr);
}

TEST_F(ListOwnership, reading_a_list_stores_each_item_and_frees_what_the_slot_held) {
  TOnboardingList list;
  list.IntResize(2, false);
  list.SetItems(0, std::make_unique<CountedInfo>());
  TreeReader reader(List({Item(Record({{"CompanyID", Text("C1")}})), nullptr}));
  list.ReadComplex(reader);
  EXPECT_EQ(CountedInfo::live, 0);
  ASSERT_NE(list.GetItems(0), nullptr);
  EXPECT_EQ(list.GetItems(0)->CompanyID(), "C1");
  EXPECT_EQ(list.GetItems(1), nullptr);
  EXPECT_EQ(reader.requested,
            (std::vector<std::string>{"TOnboardInfo", "CompanyID", "VendorID", "VendorName",
                                      "CompanyMessageQueue", "CompanyEMailAddress",
                                      "ContractorMessageQueue", "MessageQueueUserID",
                                      "MessageQueuePassword", "ZIPPassword", "EMailPin",
                                      "OnboardKey", "OnboardPIN", "TOnboardInfo"}));
}

TEST(ListWrite, items_are_written_under_their_element_names_after_change_class) {
  for (const bool strict : {true, false}) {
    SCOPED_TRACE(strict ? "strict" : "alphabetical");
    TVendors vendors;
    vendors.Add()->SetVendorID("V");
    vendors.Add(static_cast<TVendor*>(nullptr));
    RecordingWriter writer(strict);
    vendors.WriteComplex(writer);
    ASSERT_EQ(writer.lines.front(), "ChangeClass TVendors");
    EXPECT_EQ(writer.lines[1], "Struct TVendor:TVendor");
    EXPECT_EQ(writer.lines.back(), "Struct TVendor:TVendor absent");

    TCompanies companies;
    companies.Add("A&B");
    RecordingWriter textWriter(strict);
    companies.WriteComplex(textWriter);
    EXPECT_EQ(textWriter.lines,
              (std::vector<std::string>{"ChangeClass TCompanies", "String string=A&B"}));
  }
}

TEST(ListAssign, copy_keeps_empty_slots_clones_records_and_follows_the_growth_rule) {
  TOnboardingList source;
  source.Add()->SetCompanyID("A");
  source.Add(static_cast<TOnboardInfo*>(nullptr));
  for (int i = 0; i < 3; ++i) source.Add()->SetCompanyID(Numbered('N', i));
  source.IntResize(5, false);

  TOnboardingList target;
  target.Add()->SetCompanyID("old");
  target.Assign(&source);
  ASSERT_EQ(target.Count(), 5);
  EXPECT_EQ(target.Capacity(), 8);
  EXPECT_EQ(target.GetItems(0)->CompanyID(), "A");
  EXPECT_NE(target.GetItems(0), source.GetItems(0));
  EXPECT_EQ(target.GetItems(1), nullptr);
  EXPECT_EQ(target.GetItems(4)->CompanyID(), "N2");

  std::unique_ptr<TOnboardingList> clone = source.Clone();
  ASSERT_EQ(clone->Count(), 5);
  EXPECT_EQ(clone->GetItems(1), nullptr);
  EXPECT_EQ(clone->GetItems(2)->CompanyID(), "N0");
}

TEST(ListAssign, texts_are_copied_into_exact_storage) {
  TCompanies source;
  for (const char* text : {"A", "B", "C", "D", "E"}) source.Add(text);
  TCompanies target;
  target.Add("old");
  target.Assign(&source);
  EXPECT_EQ(target.Count(), 5);
  EXPECT_EQ(target.Capacity(), 5);
  EXPECT_EQ(target.GetItems(4), "E");
  EXPECT_EQ(source.Clone()->GetItems(2), "C");
}

TEST(ListAssign, foreign_and_nil_sources_raise_the_conversion_error_and_change_nothing) {
  TOnboardingList list;
  list.Add()->SetCompanyID("kept");
  TCompanies companies;
  companies.Add("kept");
  TOnboardInfo info;
  TFiles files;
  struct Case {
    const char* name;
    std::function<void()> action;
    const char* message;
  };
  const Case cases[] = {
      {"nil into a record list", [&] { list.Assign(nullptr); },
       "Cannot assign a nil to a TOnboardingList"},
      {"a record into a record list", [&] { list.Assign(&info); },
       "Cannot assign a TOnboardInfo to a TOnboardingList"},
      {"another list type", [&] { list.Assign(&files); },
       "Cannot assign a TFiles to a TOnboardingList"},
      {"nil into TCompanies", [&] { companies.Assign(nullptr); },
       "Cannot assign a nil to a TCompanies"},
      {"a record list into TCompanies", [&] { companies.Assign(&files); },
       "Cannot assign a TFiles to a TCompanies"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.action();
      ADD_FAILURE() << "no error";
    } catch (const EConvertError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
    EXPECT_EQ(list.GetItems(0)->CompanyID(), "kept");
    EXPECT_EQ(companies.GetItems(0), "kept");
  }
}

TEST(ListAssign, assigning_a_list_to_itself_keeps_its_items) {
  TOnboardingList list;
  list.Add()->SetCompanyID("A");
  list.Assign(&list);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.GetItems(0)->CompanyID(), "A");
  TCompanies companies;
  companies.Add("A");
  companies.Assign(&companies);
  ASSERT_EQ(companies.Count(), 1);
  EXPECT_EQ(companies.GetItems(0), "A");
}

TEST(ListEnumerator, empty_list_gives_false_at_once_and_a_list_gives_its_items_in_order) {
  TOnboardingList empty;
  EXPECT_FALSE(empty.GetEnumerator()->MoveNext());
  TCompanies noTexts;
  EXPECT_FALSE(noTexts.GetEnumerator()->MoveNext());

  TCompanies companies;
  companies.Add("A");
  companies.Add("B");
  std::unique_ptr<TCompaniesEnumerator> enumerator = companies.GetEnumerator();
  std::vector<std::string> seen;
  while (enumerator->MoveNext()) seen.push_back(enumerator->Current());
  EXPECT_EQ(seen, (std::vector<std::string>{"A", "B"}));
  EXPECT_FALSE(enumerator->MoveNext());
  EXPECT_EQ(enumerator->Current(), "B");

  TOnboardingList list;
  TOnboardInfo* first = list.Add();
  list.Add(static_cast<TOnboardInfo*>(nullptr));
  std::vector<TOnboardInfo*> items;
  for (TOnboardInfo* item : list) items.push_back(item);
  EXPECT_EQ(items, (std::vector<TOnboardInfo*>{first, nullptr}));
}

TEST(CompaniesSearch, index_of_is_case_sensitive_and_starts_where_asked) {
  TCompanies companies;
  for (const char* text : {"Alpha", "beta", "Beta", "alpha"}) companies.Add(text);
  struct Case {
    const char* value;
    int startFrom;
    int expected;
  };
  const Case cases[] = {
      {"Beta", 0, 2},  {"beta", 0, 1},   {"alpha", 0, 3},  {"Alpha", 1, -1},
      {"alpha", 3, 3}, {"alpha", 4, -1}, {"gamma", 0, -1}, {"", 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.value) + " from " + std::to_string(c.startFrom));
    EXPECT_EQ(companies.IndexOf(c.value, c.startFrom), c.expected);
    EXPECT_EQ(companies.GetIndex(c.value, c.startFrom), c.expected);
  }
  EXPECT_EQ(companies.GetIndex("Name", "Alpha", 0, 0), -1);
  EXPECT_EQ(ErrorText([&] { companies.IndexOf("Alpha", -1); }), "Array index out of bounds (-1).");
}

TEST(ListTypes, item_types_and_sizes) {
  TOnboardingList list;
  TCompanies companies;
  EXPECT_EQ(&list.GetItemType(), &TOnboardInfo::StaticTypeInfo());
  EXPECT_EQ(&list.GetItemClass(), &TOnboardInfo::StaticTypeInfo());
  EXPECT_EQ(companies.GetItemType().Name(), "string");
  EXPECT_EQ(companies.GetItemType().Kind(), TROTypeKind::Text);
  EXPECT_EQ(list.GetItemSize(), static_cast<int>(sizeof(void*)));
  EXPECT_EQ(companies.GetItemSize(), static_cast<int>(sizeof(void*)));
}

}  // namespace
}  // namespace zarno::datahub
