#include "tools/datahub-sim/SimOperations.h"

#include <array>

namespace zarno::sim {
namespace {

using K = ParamKind;

constexpr SimParam kApiKey{"APIKey", K::kString, {}};
constexpr SimParam kReturnCode{"ReturnCode", K::kRecord, "TReturnCode"};
constexpr SimParam kLogin{"Login", K::kRecord, "TLogin"};
constexpr SimParam kMainCompanyId{"MainCompanyID", K::kString, {}};
constexpr SimParam kMessageId{"MessageID", K::kString, {}};
constexpr SimParam kDirectoryEntry{"MessageQueueDirectoryEntry", K::kRecord,
                                   "TMessageQueueDirectoryEntry"};
constexpr SimParam kOnboardingCompany{"OnboardingCompany", K::kRecord, "TOnboardingCompany"};

constexpr std::array kCreateMessageQueueIn{kApiKey,
                                           SimParam{"MessageQueue", K::kRecord, "TMessageQueue"}};
constexpr std::array kCreateMessageQueueOut{SimParam{"MessageQueueIDCreated", K::kString, {}},
                                            kReturnCode};
constexpr std::array kDropMessageQueueIn{kApiKey, SimParam{"MessageQueueName", K::kString, {}}};
constexpr std::array kApiKeyOnly{kApiKey};
constexpr std::array kListMessageQueueOut{
    SimParam{"MessageQueueDirectoryList", K::kList, "TMessageQueueDirectoryList"}, kReturnCode};
constexpr std::array kUpdateMessageQueueIn{kApiKey, SimParam{"OldMessageQueueName", K::kString, {}},
                                           kDirectoryEntry};
constexpr std::array kInsertMessageQueueIn{kApiKey, kDirectoryEntry};
constexpr std::array kSendMessageIn{SimParam{"SendToMessageQueue", K::kString, {}},
                                    SimParam{"Message", K::kRecord, "TMessage"},
                                    SimParam{"HashCode", K::kString, {}}};
constexpr std::array kSendMessageOut{SimParam{"MessageIDCreated", K::kString, {}}, kReturnCode};
constexpr std::array kLoginOnly{kLogin};
constexpr std::array kListMessagesOut{SimParam{"MessageQueueList", K::kList, "TMessageQueueList"},
                                      kReturnCode};
constexpr std::array kLoginAndMessageId{kLogin, kMessageId};
constexpr std::array kRetrieveMessageOut{SimParam{"Message", K::kRecord, "TMessage"}, kReturnCode};
constexpr std::array kGetLogIn{kApiKey,
                               SimParam{"FromDate", K::kDateTime, {}},
                               SimParam{"ToDate", K::kDateTime, {}},
                               SimParam{"LogText", K::kString, {}},
                               SimParam{"BodyText", K::kString, {}},
                               SimParam{"MessageQueueName", K::kString, {}},
                               kMessageId};
constexpr std::array kGetLogOut{SimParam{"LogInfos", K::kList, "TLogList"}, kReturnCode};
constexpr std::array kCreateOnBoardingIn{kApiKey, kMainCompanyId,
                                         SimParam{"OnboardInfo", K::kList, "TOnboardingList"}};
constexpr std::array kCreateOnBoardingOut{SimParam{"OnboardKey", K::kString, {}},
                                          SimParam{"OnboardPin", K::kString, {}}, kReturnCode};
constexpr std::array kDropOnboardingIn{kApiKey, kMainCompanyId,
                                       SimParam{"Vendors", K::kList, "TVendors"}};
constexpr std::array kApiKeyAndCompany{kApiKey, kMainCompanyId};
constexpr std::array kListOnboardingOut{SimParam{"OnboardingList", K::kList, "TOnboardingList"},
                                        kReturnCode};
constexpr std::array kGetOnboardingInfoIn{kApiKey, SimParam{"OnboardingKey", K::kString, {}},
                                          SimParam{"OnboardingPin", K::kString, {}}};
constexpr std::array kGetOnboardingInfoOut{SimParam{"OnboardingInfo", K::kList, "TOnboardingList"},
                                           kReturnCode};
constexpr std::array kApiKeyAndCompanyRecord{kApiKey, kOnboardingCompany};
constexpr std::array kListOnboardingCompanyOut{
    SimParam{"OnboardingCompanyList", K::kList, "TOnboardingCompanyList"}, kReturnCode};
constexpr std::array kReturnCodeOnly{kReturnCode};

constexpr std::array<SimOperation, 18> kOperations{{
    {"CreateMessageQueue", kCreateMessageQueueIn, kCreateMessageQueueOut},
    {"DropMessageQueue", kDropMessageQueueIn, kReturnCodeOnly},
    {"ListMessageQueue", kApiKeyOnly, kListMessageQueueOut},
    {"UpdateMessageQueue", kUpdateMessageQueueIn, kReturnCodeOnly},
    {"InsertMessageQueue", kInsertMessageQueueIn, kReturnCodeOnly},
    {"SendMessage", kSendMessageIn, kSendMessageOut},
    {"ListMessages", kLoginOnly, kListMessagesOut},
    {"RetrieveMessage", kLoginAndMessageId, kRetrieveMessageOut},
    {"DeleteMessage", kLoginAndMessageId, kReturnCodeOnly},
    {"GetLog", kGetLogIn, kGetLogOut},
    {"CreateOnBoarding", kCreateOnBoardingIn, kCreateOnBoardingOut},
    {"DropOnboarding", kDropOnboardingIn, kReturnCodeOnly},
    {"ListOnboarding", kApiKeyAndCompany, kListOnboardingOut},
    {"GetOnboardingInfo", kGetOnboardingInfoIn, kGetOnboardingInfoOut},
    {"CreateOnboardingCompany", kApiKeyAndCompanyRecord, kReturnCodeOnly},
    {"UpdateOnboardingCompany", kApiKeyAndCompanyRecord, kReturnCodeOnly},
    {"DropOnboardingCompany", kApiKeyAndCompany, kReturnCodeOnly},
    {"ListOnboardingCompany", kApiKeyOnly, kListOnboardingCompanyOut},
}};

struct NamePair {
  std::string_view key;
  std::string_view value;
};

constexpr std::array kListItems{
    NamePair{"TCompanies", "string"},
    NamePair{"TFiles", "TFile"},
    NamePair{"TLogList", "TLogEntry"},
    NamePair{"TMessageQueueDirectoryList", "TMessageQueueDirectoryEntry"},
    NamePair{"TMessageQueueList", "TMessageQueueListEntry"},
    NamePair{"TOnboardingCompanyList", "TOnboardingCompany"},
    NamePair{"TOnboardingList", "TOnboardInfo"},
    NamePair{"TVendors", "TVendor"},
};

constexpr std::array kNestedLists{
    NamePair{"AttachedFiles", "TFiles"},
    NamePair{"SubCompanies", "TCompanies"},
};

constexpr std::array<std::string_view, 12> kOnboardInfoFields{
    "CompanyID",           "VendorID",
    "VendorName",          "CompanyMessageQueue",
    "CompanyEMailAddress", "ContractorMessageQueue",
    "MessageQueueUserID",  "MessageQueuePassword",
    "ZIPPassword",         "EMailPin",
    "OnboardKey",          "OnboardPIN"};

template <std::size_t N>
std::string_view Lookup(const std::array<NamePair, N>& table, std::string_view key) {
  for (const auto& entry : table) {
    if (entry.key == key) return entry.value;
  }
  return {};
}

}  // namespace

std::span<const SimOperation> SimOperations() {
  return kOperations;
}

const SimOperation* FindSimOperation(std::string_view name) {
  for (const auto& operation : kOperations) {
    if (operation.name == name) return &operation;
  }
  return nullptr;
}

std::string_view ListItemName(std::string_view listType) {
  const auto item = Lookup(kListItems, listType);
  return item.empty() ? std::string_view("item") : item;
}

std::string_view NestedListItemName(std::string_view fieldName) {
  const auto list = Lookup(kNestedLists, fieldName);
  return list.empty() ? std::string_view("item") : ListItemName(list);
}

std::span<const std::string_view> OnboardInfoFields() {
  return kOnboardInfoFields;
}

}  // namespace zarno::sim
