#include "bench/BenchTenant.h"

#include <stdlib.h>

#include <stdexcept>

#include "datahub/TVXDataHUB_Intf.h"
#include "db/drivers/sqlite/EmbeddedTenantDatabase.h"

namespace zarno::bench {

std::vector<BenchEntry> MakeEntries(int count) {
  std::vector<BenchEntry> entries;
  entries.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    // Appended, not "C" + text: GCC 12 warns falsely (-Wrestrict) about the latter at -O3.
    const std::string company = std::string("C").append(std::to_string(100000 + i / 2));
    const std::string vendor = std::string("V").append(std::to_string(100000 + i));
    entries.push_back({company, vendor, "Spedition " + vendor + " GmbH", "MQ-" + company,
                       "onboarding-" + company + "@example.org", "MQ-" + vendor, "mq-" + vendor,
                       "queue-pw-" + vendor, "zip-pw-" + vendor, "mail-pin-" + vendor});
  }
  return entries;
}

std::unique_ptr<datahub::TOnboardingList> MakeList(const std::vector<BenchEntry>& entries) {
  auto list = std::make_unique<datahub::TOnboardingList>();
  for (const BenchEntry& e : entries) {
    datahub::TOnboardInfo* item = list->Add();
    item->SetCompanyID(e.CompanyID);
    item->SetVendorID(e.VendorID);
    item->SetVendorName(e.VendorName);
    item->SetCompanyMessageQueue(e.CompanyMessageQueue);
    item->SetCompanyEMailAddress(e.CompanyEMailAddress);
    item->SetContractorMessageQueue(e.ContractorMessageQueue);
    item->SetMessageQueueUserID(e.MessageQueueUserID);
    item->SetMessageQueuePassword(e.MessageQueuePassword);
    item->SetZIPPassword(e.ZIPPassword);
    item->SetEMailPin(e.EMailPin);
  }
  return list;
}

nlohmann::ordered_json EntriesJson(const std::vector<BenchEntry>& entries) {
  nlohmann::ordered_json array = nlohmann::ordered_json::array();
  for (const BenchEntry& e : entries) {
    array.push_back({{"CompanyID", e.CompanyID},
                     {"VendorID", e.VendorID},
                     {"VendorName", e.VendorName},
                     {"CompanyMessageQueue", e.CompanyMessageQueue},
                     {"CompanyEMailAddress", e.CompanyEMailAddress},
                     {"ContractorMessageQueue", e.ContractorMessageQueue},
                     {"MessageQueueUserID", e.MessageQueueUserID},
                     {"MessageQueuePassword", e.MessageQueuePassword},
                     {"ZIPPassword", e.ZIPPassword},
                     {"EMailPin", e.EMailPin}});
  }
  return array;
}

BenchTenant::BenchTenant() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tvx-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make " + pattern);
  dir_ = pattern;
  file_ = (dir_ / "tenant.db").string();
  db::sqlite::CreateEmbeddedTenantDatabase(file_);
  db::sqlite::AddEmbeddedAccount(file_, "tvxinternal", kInternalPassword);
  db::sqlite::AddEmbeddedAccount(file_, kOperator, kOperatorPassword);
  db::sqlite::AddEmbeddedTenant(file_, kTenant, "Bench");
}

BenchTenant::~BenchTenant() {
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

}  // namespace zarno::bench
