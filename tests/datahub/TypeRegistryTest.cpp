// The type registry and the registration of the contract at start and stop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datahub/ROExceptions.h"
#include "datahub/TVXDataHUB_Intf.h"

namespace zarno::datahub {
namespace {

class FakeProxyClass : public TROProxyClass {
 public:
  std::string_view ClassName() const override { return "TTVXDataHUB_Proxy"; }
};

std::vector<std::string> Names(const std::vector<const TROTypeInfo*>& types) {
  std::vector<std::string> names;
  for (const TROTypeInfo* type : types) names.emplace_back(type->Name());
  return names;
}

TEST(Registry, start_registers_the_nineteen_types_in_order_then_the_proxy_and_stop_removes_all) {
  TROTypeRegistry registry;
  FakeProxyClass proxy;
  RegisterTVXDataHUBTypes(proxy, registry);
  EXPECT_EQ(
      Names(registry.RegisteredTypes("TVXDataHUB")),
      (std::vector<std::string>{
          "TMessage", "TFile", "TMessageQueue", "TReturnCode", "TLogin", "TMessageQueueListEntry",
          "TMessageQueueDirectoryEntry", "TLogEntry", "TOnboardInfo", "TOnboardingCompany",
          "TVendor", "TCompanies", "TFiles", "TLogList", "TMessageQueueDirectoryList",
          "TMessageQueueList", "TOnboardingCompanyList", "TOnboardingList", "TVendors"}));
  EXPECT_EQ(registry.FindProxyClass("{7b847e0c-5f02-4c46-8711-6b0f59c7e1f6}"), &proxy);

  UnregisterTVXDataHUBTypes(registry);
  EXPECT_TRUE(registry.RegisteredTypes("TVXDataHUB").empty());
  EXPECT_EQ(registry.FindProxyClass(ITVXDataHUB_IID), nullptr);
}

TEST(Registry, a_failed_registration_leaves_nothing_behind) {
  TROTypeRegistry registry;
  FakeProxyClass proxy;
  FakeProxyClass other;
  registry.RegisterProxyClass(ITVXDataHUB_IID, other);
  EXPECT_THROW(RegisterTVXDataHUBTypes(proxy, registry), EROException);
  EXPECT_TRUE(registry.RegisteredTypes("TVXDataHUB").empty());
  EXPECT_EQ(registry.FindProxyClass(ITVXDataHUB_IID), &other);

  registry.UnregisterProxyClass(ITVXDataHUB_IID);
  RegisterTVXDataHUBTypes(proxy, registry);
  EXPECT_THROW(registry.RegisterType(TOnboardInfo::StaticTypeInfo(), "TVXDataHUB"), EROException);
  EXPECT_EQ(registry.RegisteredTypes("TVXDataHUB").size(), 19u);
}

TEST(Registry, types_are_found_by_exact_name_within_the_given_namespaces) {
  TROTypeRegistry registry;
  FakeProxyClass proxy;
  RegisterTVXDataHUBTypes(proxy, registry);
  registry.RegisterType(TVendor::StaticTypeInfo(), "Other");
  const std::vector<std::string> namespaces = DefaultNamespaces();
  ASSERT_EQ(namespaces, (std::vector<std::string>{"TVXDataHUB"}));
  struct Case {
    const char* name;
    std::vector<std::string> namespaces;
    const TROTypeInfo* expected;
  };
  const Case cases[] = {
      {"TOnboardInfo", namespaces, &TOnboardInfo::StaticTypeInfo()},
      {"TCompanies", namespaces, &TCompanies::StaticTypeInfo()},
      {"tonboardinfo", namespaces, nullptr},
      {"TOnboardInfo", {"Other"}, nullptr},
      {"TVendor", {"Other"}, &TVendor::StaticTypeInfo()},
      {"TROComplexType", namespaces, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(registry.FindType(c.name, c.namespaces), c.expected);
  }
}

TEST(TypeInfo, derives_from_and_create_follow_the_hierarchy) {
  const TROTypeInfo& list = TOnboardingList::StaticTypeInfo();
  EXPECT_TRUE(list.DerivesFrom(list));
  EXPECT_TRUE(list.DerivesFrom(TROArray::StaticTypeInfo()));
  EXPECT_TRUE(list.DerivesFrom(TROComplexType::StaticTypeInfo()));
  EXPECT_FALSE(list.DerivesFrom(TVendors::StaticTypeInfo()));
  EXPECT_FALSE(TOnboardInfo::StaticTypeInfo().DerivesFrom(TROArray::StaticTypeInfo()));
  EXPECT_EQ(list.ItemType(), &TOnboardInfo::StaticTypeInfo());
  EXPECT_TRUE(list.IsList());

  for (const TROTypeInfo* type : TVXDataHUBTypes()) {
    SCOPED_TRACE(std::string(type->Name()));
    std::unique_ptr<TROComplexType> created = type->Create();
    EXPECT_EQ(&created->GetTypeInfo(), type);
    if (type->IsList()) {
      EXPECT_EQ(type->CreateArray()->Count(), 0);
    }
  }
  EXPECT_THROW(TROArray::StaticTypeInfo().Create(), EROException);
  EXPECT_THROW(TOnboardInfo::StaticTypeInfo().CreateArray(), EROException);
  EXPECT_THROW(TextTypeInfo().Create(), EROException);
}

}  // namespace
}  // namespace zarno::datahub
