// The client side of ITVXDataHUB: the proxy that turns each call into one exchange through a
// SOAP message and a transport channel, its factories and its registration.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "datahub/ROTransportChannel.h"
#include "datahub/ROTypeRegistry.h"
#include "datahub/soap/ITVXDataHUB.h"
#include "datahub/soap/ROSOAPMessage.h"

namespace zarno::datahub::soap {

// A service address split into its parts ("https://host:443/onboarding").
struct TROUri {
  std::string protocol;  // lower case: "http", "https"
  std::string host;
  int port = 0;      // the protocol's default when the address names none
  std::string path;  // "/" when the address names none
  std::string text;  // the address as given

  // Throws EROException "Invalid URL format" for text without "scheme://host".
  static TROUri Parse(std::string_view url);
};

// Makes the channel for an address; main hands in the libcurl channel's maker.
using TROChannelFactory = std::function<std::unique_ptr<ROTransportChannel>(const TROUri&)>;

// The remoting layer's proxy base: the message it works on, the channel (shared or its own)
// and an optional interface name replacing the one the proxy reports.
class TROProxy {
 public:
  virtual ~TROProxy() = default;
  TROProxy(const TROProxy&) = delete;
  TROProxy& operator=(const TROProxy&) = delete;

  TROSOAPMessage& Message() noexcept { return *message_; }
  ROTransportChannel& Channel() noexcept { return *channel_; }
  // The interface name of the requests: the one given to the proxy, else GetInterfaceName().
  std::string InterfaceName() const;
  void SetInterfaceName(std::optional<std::string> name) { interfaceName_ = std::move(name); }
  virtual std::string_view GetInterfaceName() const = 0;

 protected:
  // Works on `message` (its own) over the shared `channel`, which must outlive the proxy.
  TROProxy(std::unique_ptr<TROSOAPMessage> message, ROTransportChannel& channel);
  // Works on `message` over `channel`, both its own.
  TROProxy(std::unique_ptr<TROSOAPMessage> message, std::unique_ptr<ROTransportChannel> channel);

 private:
  std::unique_ptr<TROSOAPMessage> message_;
  std::unique_ptr<ROTransportChannel> ownedChannel_;
  ROTransportChannel* channel_;
  std::optional<std::string> interfaceName_;
};

class TTVXDataHUB_Proxy final : public TROProxy, public ITVXDataHUB {
 public:
  // Over its own message and a shared channel that must outlive the proxy.
  TTVXDataHUB_Proxy(std::unique_ptr<TROSOAPMessage> message, ROTransportChannel& channel)
      : TROProxy(std::move(message), channel) {}
  // Over its own message and channel.
  TTVXDataHUB_Proxy(std::unique_ptr<TROSOAPMessage> message,
                    std::unique_ptr<ROTransportChannel> channel)
      : TROProxy(std::move(message), std::move(channel)) {}

  // "TVXDataHUB".
  std::string_view GetInterfaceName() const override;

  // The class the registry files under ITVXDataHUB_IID.
  static const TROProxyClass& ProxyClass() noexcept;

  void CreateMessageQueue(const std::string& APIKey, const TMessageQueue* MessageQueue,
                          std::string& MessageQueueIDCreated,
                          std::unique_ptr<TReturnCode>& ReturnCode) override;
  void DropMessageQueue(const std::string& APIKey, const std::string& MessageQueueName,
                        std::unique_ptr<TReturnCode>& ReturnCode) override;
  void ListMessageQueue(const std::string& APIKey,
                        std::unique_ptr<TMessageQueueDirectoryList>& MessageQueueDirectoryList,
                        std::unique_ptr<TReturnCode>& ReturnCode) override;
  void UpdateMessageQueue(const std::string& APIKey, const std::string& OldMessageQueueName,
                          const TMessageQueueDirectoryEntry* MessageQueueDirectoryEntry,
                          std::unique_ptr<TReturnCode>& ReturnCode) override;
  void InsertMessageQueue(const std::string& APIKey,
                          const TMessageQueueDirectoryEntry* MessageQueueDirectoryEntry,
                          std::unique_ptr<TReturnCode>& ReturnCode) override;
  void SendMessage(const std::string& SendToMessageQueue, const TMessage* Message,
                   const std::string& HashCode, std::string& MessageIDCreated,
                   std::unique_ptr<TReturnCode>& ReturnCode) override;
  void ListMessages(const TLogin* Login, std::unique_ptr<TMessageQueueList>& MessageQueueList,
                    std::unique_ptr<TReturnCode>& ReturnCode) override;
  void RetrieveMessage(const TLogin* Login, const std::string& MessageID,
                       std::unique_ptr<TMessage>& Message,
                       std::unique_ptr<TReturnCode>& ReturnCode) override;
  void DeleteMessage(const TLogin* Login, const std::string& MessageID,
                     std::unique_ptr<TReturnCode>& ReturnCode) override;
  void GetLog(const std::string& APIKey, TDateTime FromDate, TDateTime ToDate,
              const std::string& LogText, const std::string& BodyText,
              const std::string& MessageQueueName, const std::string& MessageID,
              std::unique_ptr<TLogList>& LogInfos,
              std::unique_ptr<TReturnCode>& ReturnCode) override;
  void CreateOnBoarding(const std::string& APIKey, const std::string& MainCompanyID,
                        const TOnboardingList* OnboardInfo, std::string& OnboardKey,
                        std::string& OnboardPin, std::unique_ptr<TReturnCode>& ReturnCode) override;
  void DropOnboarding(const std::string& APIKey, const std::string& MainCompanyID,
                      const TVendors* Vendors, std::unique_ptr<TReturnCode>& ReturnCode) override;
  void ListOnboarding(const std::string& APIKey, const std::string& MainCompanyID,
                      std::unique_ptr<TOnboardingList>& OnboardingList,
                      std::unique_ptr<TReturnCode>& ReturnCode) override;
  void GetOnboardingInfo(const std::string& APIKey, const std::string& OnboardingKey,
                         const std::string& OnboardingPin,
                         std::unique_ptr<TOnboardingList>& OnboardingInfo,
                         std::unique_ptr<TReturnCode>& ReturnCode) override;
  void CreateOnboardingCompany(const std::string& APIKey,
                               const TOnboardingCompany* OnboardingCompany,
                               std::unique_ptr<TReturnCode>& ReturnCode) override;
  void UpdateOnboardingCompany(const std::string& APIKey,
                               const TOnboardingCompany* OnboardingCompany,
                               std::unique_ptr<TReturnCode>& ReturnCode) override;
  void DropOnboardingCompany(const std::string& APIKey, const std::string& MainCompanyID,
                             std::unique_ptr<TReturnCode>& ReturnCode) override;
  void ListOnboardingCompany(const std::string& APIKey,
                             std::unique_ptr<TOnboardingCompanyList>& OnboardingCompanyList,
                             std::unique_ptr<TReturnCode>& ReturnCode) override;

 private:
  // One argument of a call, bound to the caller's value or variable.
  class InArgument;
  class OutArgument;

  // The one call sequence every operation runs.
  void Call(std::string_view operation, std::initializer_list<InArgument> in,
            std::initializer_list<OutArgument> out);
};

// The proxy's registry entry, which can also make proxies.
class TTVXDataHUB_ProxyClass final : public TROProxyClass {
 public:
  std::string_view ClassName() const override { return "TTVXDataHUB_Proxy"; }
  // As CoTVXDataHUB::Create over a message and a channel.
  std::shared_ptr<ITVXDataHUB> CreateProxy(const TROSOAPMessage& message,
                                           ROTransportChannel& channel) const;
};

// The factories. A proxy lives while a reference to it exists.
struct CoTVXDataHUB {
  // Works on its own copy of aMessage (with its client identifier) over aTransportChannel,
  // which is shared, not copied, and must outlive the proxy.
  static std::shared_ptr<ITVXDataHUB> Create(const TROSOAPMessage& aMessage,
                                             ROTransportChannel& aTransportChannel);
  // Makes and owns a message with aDefaultNamespaces and the channel makeChannel gives for aUri
  // (its target set to the address).
  static std::shared_ptr<ITVXDataHUB> Create(const TROUri& aUri,
                                             std::span<const std::string> aDefaultNamespaces,
                                             const TROChannelFactory& makeChannel);
  // Parses aUrl, then as above.
  static std::shared_ptr<ITVXDataHUB> Create(std::string_view aUrl,
                                             std::span<const std::string> aDefaultNamespaces,
                                             const TROChannelFactory& makeChannel);
};

// Start-table row TVXDataHUB_Intf: registers the contract's types and the proxy class;
// the stop step unregisters them in the same order.
void RegisterTVXDataHUB_Intf(TROTypeRegistry& registry = TROTypeRegistry::Global());
void UnregisterTVXDataHUB_Intf(TROTypeRegistry& registry = TROTypeRegistry::Global());

}  // namespace zarno::datahub::soap
