#include <gtest/gtest.h>

#include <stdexcept>

#include "onboarding/DatabaseSelector.h"

namespace zarno::onboarding {
namespace {

class FakeSelector : public DatabaseSelector {
 public:
  int SelectNewDBAlias(const std::string& Datenbank, std::int32_t Mandant) override {
    askedAlias = Datenbank;
    askedTenant = Mandant;
    if (fails) throw std::runtime_error("ORA-12154: TNS:could not resolve the connect identifier");
    return result;
  }
  std::string SelectedAlias() const override { return alias; }
  std::int32_t SelectedMandant() const override { return mandant; }

  int result = kSelectionOk;
  bool fails = false;
  std::string alias = "PROD";
  std::int32_t mandant = 12;
  std::string askedAlias;
  std::int32_t askedTenant = -99;
};

TEST(ChooseDatabase, asks_with_the_typed_alias_and_the_tenant_read_with_value) {
  struct Case {
    const char* tenantText;
    std::int32_t asked;
  };
  for (const Case& c : {Case{"0007", 7}, Case{"abc", 0}, Case{"$10", 16}, Case{"7 ", 0}}) {
    SCOPED_TRACE(c.tenantText);
    FakeSelector selector;
    ChooseDatabase(selector, " xe ", c.tenantText);
    EXPECT_EQ(selector.askedAlias, " xe ");
    EXPECT_EQ(selector.askedTenant, c.asked);
  }
}

TEST(ChooseDatabase, ok_gives_the_alias_and_the_tenant_padded_to_four_digits) {
  struct Case {
    std::int32_t mandant;
    const char* text;
  };
  for (const Case& c :
       {Case{12, "0012"}, Case{7, "0007"}, Case{9999, "9999"}, Case{12345, "12345"}}) {
    SCOPED_TRACE(c.text);
    FakeSelector selector;
    selector.mandant = c.mandant;
    const auto choice = ChooseDatabase(selector, "XE", "0001");
    ASSERT_TRUE(choice.has_value());
    EXPECT_EQ(choice->datenbank, "PROD");
    EXPECT_EQ(choice->mandant, c.text);
  }
}

TEST(ChooseDatabase, ok_without_an_alias_or_a_tenant_keeps_that_field) {
  struct Case {
    const char* alias;
    std::int32_t mandant;
    const char* datenbank;
    const char* tenantText;
  };
  // -1: an alias without tenants; "" and 0: no alias listed at all.
  for (const Case& c :
       {Case{"PROD", -1, "PROD", "0042"}, Case{"", 0, "XE", "0042"}, Case{"", 7, "XE", "0007"}}) {
    SCOPED_TRACE(c.mandant);
    FakeSelector selector;
    selector.alias = c.alias;
    selector.mandant = c.mandant;
    const auto choice = ChooseDatabase(selector, "XE", "0042");
    ASSERT_TRUE(choice.has_value());
    EXPECT_EQ(choice->datenbank, c.datenbank);
    EXPECT_EQ(choice->mandant, c.tenantText);
  }
}

TEST(ChooseDatabase, any_other_result_changes_nothing) {
  for (int result : {2, 0, 3}) {
    FakeSelector selector;
    selector.result = result;
    EXPECT_FALSE(ChooseDatabase(selector, "XE", "0001").has_value()) << result;
  }
}

TEST(ChooseDatabase, error_of_the_dialog_propagates) {
  FakeSelector selector;
  selector.fails = true;
  EXPECT_THROW(ChooseDatabase(selector, "XE", "0001"), std::runtime_error);
}

}  // namespace
}  // namespace zarno::onboarding
