// The TVXDataHUB service interface: eighteen operations, each one request/response exchange,
// each ending with the out-parameter ReturnCode. The proxy does not judge the return code.
//
// Parameters: in-parameters are the caller's and stay so (a record or list may be none, then it
// is left out of the request). Out-parameters are owning handles: a call first sets each to
// none, which frees whatever the caller left in it, and then fills it from the response; what
// they hold afterwards belongs to the caller, also when the call raises (then they hold what was
// read before the failure). Text out-parameters are emptied when the call begins.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "datahub/TVXDataHUB_Intf.h"

namespace zarno::datahub::soap {

// The remoting layer's base service interface.
class IROService {
 public:
  virtual ~IROService() = default;
};

class ITVXDataHUB : public IROService {
 public:
  virtual void CreateMessageQueue(const std::string& APIKey, const TMessageQueue* MessageQueue,
                                  std::string& MessageQueueIDCreated,
                                  std::unique_ptr<TReturnCode>& ReturnCode) = 0;
  virtual void DropMessageQueue(const std::string& APIKey, const std::string& MessageQueueName,
                                std::unique_ptr<TReturnCode>& ReturnCode) = 0;
  virtual void ListMessageQueue(
      const std::string& APIKey,
      std::unique_ptr<TMessageQueueDirectoryList>& MessageQueueDirectoryList,
      std::unique_ptr<TReturnCode>& ReturnCode) = 0;
  virtual void UpdateMessageQueue(const std::string& APIKey, const std::string& OldMessageQueueName,
                                  const TMessageQueueDirectoryEntry* MessageQueueDirectoryEntry,
                                  std::unique_ptr<TReturnCode>& ReturnCode) = 0;
  virtual void InsertMessageQueue(const std::string& APIKey,
                                  const TMessageQueueDirectoryEntry* MessageQueueDirectoryEntry,
                                  std::unique_ptr<TReturnCode>& ReturnCode) = 0;
  virtual void SendMessage(const std::string& SendToMessageQueue, const TMessage* Message,
                           const std::string& HashCode, std::string& MessageIDCreated,
                           std::unique_ptr<TReturnCode>& ReturnCode) = 0;
  virtual void ListMessages(const TLogin* Login,
                            std::unique_ptr<TMessageQueueList>& MessageQueueList,
                            std::unique_ptr<TReturnCode>& ReturnCode) = 0;
  virtual void RetrieveMessage(const TLogin* Login, const std::string& MessageID,
                               std::unique_ptr<TMessage>& Message,
                               std::unique_ptr<TReturnCode>& ReturnCode) = 0;
  virtual void DeleteMessage(const TLogin* Login, const std::string& MessageID,
                             std::unique_ptr<TReturnCode>& ReturnCode) = 0;
  virtual void GetLog(const std::string& APIKey, TDateTime FromDate, TDateTime ToDate,
                      const std::string& LogText, const std::string& BodyText,
                      const std::string& MessageQueueName, const std::string& MessageID,
                      std::unique_ptr<TLogList>& LogInfos,
                      std::unique_ptr<TReturnCode>& ReturnCode) = 0;
  virtual void CreateOnBoarding(const std::string& APIKey, const std::string& MainCompanyID,
                                const TOnboardingList* OnboardInfo, std::string& OnboardKey,
                                std::string& OnboardPin,
                                std::unique_ptr<TReturnCode>& ReturnCode) = 0;
  virtual void DropOnboarding(const std::string& APIKey, const std::string& MainCompanyID,
                              const TVendors* Vendors,
                              std::unique_ptr<TReturnCode>& ReturnCode) = 0;
  virtual void ListOnboarding(const std::string& APIKey, const std::string& MainCompanyID,
                              std::unique_ptr<TOnboardingList>& OnboardingList,
                              std::unique_ptr<TReturnCode>& ReturnCode) = 0;
  virtual void GetOnboardingInfo(const std::string& APIKey, const std::string& OnboardingKey,
                                 const std::string& OnboardingPin,
                                 std::unique_ptr<TOnboardingList>& OnboardingInfo,
                                 std::unique_ptr<TReturnCode>& ReturnCode) = 0;
  virtual void CreateOnboardingCompany(const std::string& APIKey,
                                       const TOnboardingCompany* OnboardingCompany,
                                       std::unique_ptr<TReturnCode>& ReturnCode) = 0;
  virtual void UpdateOnboardingCompany(const std::string& APIKey,
                                       const TOnboardingCompany* OnboardingCompany,
                                       std::unique_ptr<TReturnCode>& ReturnCode) = 0;
  virtual void DropOnboardingCompany(const std::string& APIKey, const std::string& MainCompanyID,
                                     std::unique_ptr<TReturnCode>& ReturnCode) = 0;
  virtual void ListOnboardingCompany(const std::string& APIKey,
                                     std::unique_ptr<TOnboardingCompanyList>& OnboardingCompanyList,
                                     std::unique_ptr<TReturnCode>& ReturnCode) = 0;
};

// The kinds a parameter can have on the wire.
enum class TVXParameterKind { String, DateTime, Record, List };

// One parameter of an operation: its name (also its element name) and kind; records and lists
// name their type.
struct TVXParameter {
  std::string_view name;
  TVXParameterKind kind;
  const TROTypeInfo& (*type)() noexcept = nullptr;
};

// One operation with its in- and out-parameters in call order.
struct TVXOperation {
  std::string_view name;
  std::span<const TVXParameter> in;
  std::span<const TVXParameter> out;
};

// The eighteen operations in interface order; the one place where parameter names and order
// are stated.
std::span<const TVXOperation> TVXDataHUBOperations() noexcept;
// The operation of that name (case-sensitive); throws EROException when there is none.
const TVXOperation& TVXDataHUBOperation(std::string_view name);

}  // namespace zarno::datahub::soap
