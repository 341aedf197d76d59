// What the onboarding benchmarks share: the answer of N entries (two vendors per company) and an
// embedded tenant database in a temporary folder.
#pragma once

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace zarno::datahub {
class TOnboardingList;
}

namespace zarno::bench {

inline constexpr char kOperator[] = "SYSDBA";
inline constexpr char kOperatorPassword[] = "bench-operator-pw";
inline constexpr char kInternalPassword[] = "bench-internal-pw";
inline constexpr char kApiKey[] = "BENCH-API-KEY-0000-0000-0000-0001";
inline constexpr char kPin[] = "4711";
inline constexpr int kTenant = 1;

// The fields of one TOnboardInfo the run uses.
struct BenchEntry {
  std::string CompanyID, VendorID, VendorName, CompanyMessageQueue, CompanyEMailAddress,
      ContractorMessageQueue, MessageQueueUserID, MessageQueuePassword, ZIPPassword, EMailPin;
};

// Entries 0 .. count-1; entries 2k and 2k+1 are two vendors of one company.
std::vector<BenchEntry> MakeEntries(int count);
// The same as the service's list, and as the simulator fixture's "entries".
std::unique_ptr<datahub::TOnboardingList> MakeList(const std::vector<BenchEntry>& entries);
nlohmann::ordered_json EntriesJson(const std::vector<BenchEntry>& entries);

// A tenant database with the internal and the operator account and tenant 1, removed with its
// folder at the end.
class BenchTenant {
 public:
  BenchTenant();
  ~BenchTenant();
  BenchTenant(const BenchTenant&) = delete;
  BenchTenant& operator=(const BenchTenant&) = delete;
  const std::string& File() const { return file_; }

 private:
  std::filesystem::path dir_;
  std::string file_;
};

}  // namespace zarno::bench
