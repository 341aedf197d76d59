#include "datahub/soap/TVXDataHUB_Proxy.h"

#include <cctype>
#include <charconv>
#include <stdexcept>
#include <type_traits>

#include "datahub/ROExceptions.h"

namespace zarno::datahub::soap {
namespace {

using Kind = TVXParameterKind;

// Text and Date leave the type entry unset; only records and lists carry one, and the argument
// checks rely on that.
constexpr TVXParameter Text(std::string_view name) {
  return {name, Kind::String};
}
constexpr TVXParameter Date(std::string_view name) {
  return {name, Kind::DateTime};
}
template <class T>
constexpr TVXParameter Typed(std::string_view name) {
  // The kind follows from the class: anything derived from TROArray is a List, the rest are
  // Records. The address of StaticTypeInfo is stored rather than its result, so the tables stay
  // compile-time constants and the function runs only when a call is checked.
  return {name, std::is_base_of_v<TROArray, T> ? Kind::List : Kind::Record, &T::StaticTypeInfo};
}

constexpr TVXParameter kReturnCode = Typed<TReturnCode>("ReturnCode");
constexpr TVXParameter kAPIKey = Text("APIKey");
// Shared by the operations that return nothing but the return code.
constexpr TVXParameter kOnlyReturnCode[] = {kReturnCode};

// In these tables position matters: Call pairs the n-th argument with the n-th entry, and values
// are written and read in this order under these names. A change here must be matched in the
// method that passes the arguments.
constexpr TVXParameter kCreateMessageQueueIn[] = {kAPIKey, Typed<TMessageQueue>("MessageQueue")};
constexpr TVXParameter kCreateMessageQueueOut[] = {Text("MessageQueueIDCreated"), kReturnCode};
constexpr TVXParameter kDropMessageQueueIn[] = {kAPIKey, Text("MessageQueueName")};
constexpr TVXParameter kListMessageQueueIn[] = {kAPIKey};
constexpr TVXParameter kListMessageQueueOut[] = {
    Typed<TMessageQueueDirectoryList>("MessageQueueDirectoryList"), kReturnCode};
constexpr TVXParameter kUpdateMessageQueueIn[] = {
    kAPIKey, Text("OldMessageQueueName"),
    Typed<TMessageQueueDirectoryEntry>("MessageQueueDirectoryEntry")};
constexpr TVXParameter kInsertMessageQueueIn[] = {
    kAPIKey, Typed<TMessageQueueDirectoryEntry>("MessageQueueDirectoryEntry")};
// The four operations on single messages (send, list, retrieve, delete) take no API key; the last
// three start with a Login record instead.
constexpr TVXParameter kSendMessageIn[] = {Text("SendToMessageQueue"), Typed<TMessage>("Message"),
                                           Text("HashCode")};
constexpr TVXParameter kSendMessageOut[] = {Text("MessageIDCreated"), kReturnCode};
constexpr TVXParameter kListMessagesIn[] = {Typed<TLogin>("Login")};
constexpr TVXParameter kListMessagesOut[] = {Typed<TMessageQueueList>("MessageQueueList"),
                                             kReturnCode};
constexpr TVXParameter kRetrieveMessageIn[] = {Typed<TLogin>("Login"), Text("MessageID")};
constexpr TVXParameter kRetrieveMessageOut[] = {Typed<TMessage>("Message"), kReturnCode};
constexpr TVXParameter kDeleteMessageIn[] = {Typed<TLogin>("Login"), Text("MessageID")};
// The only operation with DateTime inputs.
constexpr TVXParameter kGetLogIn[] = {kAPIKey,          Date("FromDate"), Date("ToDate"),
                                      Text("LogText"),  Text("BodyText"), Text("MessageQueueName"),
                                      Text("MessageID")};
constexpr TVXParameter kGetLogOut[] = {Typed<TLogList>("LogInfos"), kReturnCode};
constexpr TVXParameter kCreateOnBoardingIn[] = {kAPIKey, Text("MainCompanyID"),
                                                Typed<TOnboardingList>("OnboardInfo")};
constexpr TVXParameter kCreateOnBoardingOut[] = {Text("OnboardKey"), Text("OnboardPin"),
                                                 kReturnCode};
constexpr TVXParameter kDropOnboardingIn[] = {kAPIKey, Text("MainCompanyID"),
                                              Typed<TVendors>("Vendors")};
constexpr TVXParameter kListOnboardingIn[] = {kAPIKey, Text("MainCompanyID")};
constexpr TVXParameter kListOnboardingOut[] = {Typed<TOnboardingList>("OnboardingList"),
                                               kReturnCode};
constexpr TVXParameter kGetOnboardingInfoIn[] = {kAPIKey, Text("OnboardingKey"),
                                                 Text("OnboardingPin")};
constexpr TVXParameter kGetOnboardingInfoOut[] = {Typed<TOnboardingList>("OnboardingInfo"),
                                                  kReturnCode};
// Used by both CreateOnboardingCompany and UpdateOnboardingCompany, so an edit here changes both
// requests.
constexpr TVXParameter kOnboardingCompanyIn[] = {kAPIKey,
                                                 Typed<TOnboardingCompany>("OnboardingCompany")};
constexpr TVXParameter kDropOnboardingCompanyIn[] = {kAPIKey, Text("MainCompanyID")};
constexpr TVXParameter kListOnboardingCompanyIn[] = {kAPIKey};
constexpr TVXParameter kListOnboardingCompanyOut[] = {
    Typed<TOnboardingCompanyList>("OnboardingCompanyList"), kReturnCode};

// Each row holds the name, the inputs and the outputs. The name is both the lookup key for Call
// and the operation name put into the request, so its spelling and case count: "CreateOnBoarding"
// has a capital B where "CreateOnboardingCompany" has none. In every row ReturnCode is the last
// output.
constexpr TVXOperation kOperations[] = {
    {"CreateMessageQueue", kCreateMessageQueueIn, kCreateMessageQueueOut},
    {"DropMessageQueue", kDropMessageQueueIn, kOnlyReturnCode},
    {"ListMessageQueue", kListMessageQueueIn, kListMessageQueueOut},
    {"UpdateMessageQueue", kUpdateMessageQueueIn, kOnlyReturnCode},
    {"InsertMessageQueue", kInsertMessageQueueIn, kOnlyReturnCode},
    {"SendMessage", kSendMessageIn, kSendMessageOut},
    {"ListMessages", kListMessagesIn, kListMessagesOut},
    {"RetrieveMessage", kRetrieveMessageIn, kRetrieveMessageOut},
    {"DeleteMessage", kDeleteMessageIn, kOnlyReturnCode},
    {"GetLog", kGetLogIn, kGetLogOut},
    {"CreateOnBoarding", kCreateOnBoardingIn, kCreateOnBoardingOut},
    {"DropOnboarding", kDropOnboardingIn, kOnlyReturnCode},
    {"ListOnboarding", kListOnboardingIn, kListOnboardingOut},
    {"GetOnboardingInfo", kGetOnboardingInfoIn, kGetOnboardingInfoOut},
    {"CreateOnboardingCompany", kOnboardingCompanyIn, kOnlyReturnCode},
    {"UpdateOnboardingCompany", kOnboardingCompanyIn, kOnlyReturnCode},
    {"DropOnboardingCompany", kDropOnboardingCompanyIn, kOnlyReturnCode},
    {"ListOnboardingCompany", kListOnboardingCompanyIn, kListOnboardingCompanyOut},
};

constexpr std::string_view kLibraryName = "TVXDataHUB";

// The namespace list the proxy hands the message for each call, as text ("A;B").
std::string DefaultNamespacesText() {
  // The separator is added only once there is text before it, so one namespace stands alone and an
  // empty list gives an empty text.
  std::string text;
  for (const std::string& nameSpace : DefaultNamespaces()) {
    if (!text.empty()) text.push_back(';');
    text.append(nameSpace);
  }
  return text;
}

// Reached when a method's arguments and its table row disagree, which is a mistake in the program
// and not in the service's answer. The message names the operation and the parameter, or "(count)"
// when the numbers differ.
[[noreturn]] void BindingMismatch(std::string_view operation, std::string_view parameter) {
  throw std::logic_error("TTVXDataHUB_Proxy: the arguments of " + std::string(operation) +
                         " do not match its parameter \"" + std::string(parameter) + "\"");
}

}  // namespace

// The span views a constant table with static lifetime, so callers may keep it.
std::span<const TVXOperation> TVXDataHUBOperations() noexcept {
  return kOperations;
}

// Linear, case-sensitive search. The returned reference points into the constant table and stays
// valid; an unknown name throws instead of giving an empty result.
const TVXOperation& TVXDataHUBOperation(std::string_view name) {
  for (const TVXOperation& operation : kOperations) {
    if (operation.name == name) return operation;
  }
  throw EROException("Unknown operation \"" + std::string(name) + "\" of TVXDataHUB.");
}

// ---- URI

TROUri TROUri::Parse(std::string_view url) {
  const std::size_t schemeEnd = url.find("://");
  // Both a missing "://" and an empty scheme, as in "://host", are refused.
  if (schemeEnd == std::string_view::npos || schemeEnd == 0)
    throw EROException("Invalid URL format");
  TROUri uri;
  uri.text = std::string(url);
  // The scheme is lowered so that the "https" comparison for the default port works in any case.
  // The cast to unsigned char is needed because tolower is undefined for negative char values.
  for (char c : url.substr(0, schemeEnd)) {
    uri.protocol.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  std::string_view rest = url.substr(schemeEnd + 3);
  // The authority ends at the first of these characters, or at the end of the text when none is
  // present.
  const std::size_t authorityEnd = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, authorityEnd);
  uri.path = authorityEnd == std::string_view::npos ? "/" : std::string(rest.substr(authorityEnd));
  // User information has to go before the port is looked for; in "me:pw@host:81" the first colon
  // would otherwise be taken as the start of the port.
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  std::string_view port;
  // An IPv6 address contains colons itself, so its brackets decide where the host ends. "[::1]:99"
  // gives host "::1" without brackets and port "99"; after the bracket only a colon or nothing may
  // follow.
  if (!authority.empty() && authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) throw EROException("Invalid URL format");
    uri.host = std::string(authority.substr(1, close - 1));
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty() && after.front() != ':') throw EROException("Invalid URL format");
    port = after.empty() ? after : after.substr(1);
  } else {
    // With no colon the position is npos and substr takes the whole authority as host.
    const std::size_t colon = authority.find(':');
    uri.host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) port = authority.substr(colon + 1);
  }
  if (uri.host.empty()) throw EROException("Invalid URL format");
  if (port.empty()) {
    uri.port = uri.protocol == "https" ? 443 : 80;
  } else {
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), uri.port);
    // Conversion stops quietly at the first non-digit, so the end position is compared as well:
    // "80a" fails there, and "0" and "65536" fail the range test.
    if (error != std::errc() || end != port.data() + port.size() || uri.port < 1 ||
        uri.port > 65535) {
      throw EROException("Invalid URL format");
    }
  }
  return uri;
}

// ---- proxy base

TROProxy::TROProxy(std::unique_ptr<TROSOAPMessage> message, ROTransportChannel& channel)
    : message_(std::move(message)), channel_(&channel) {}

// The parameter is null after the move, so channel_ is taken from ownedChannel_. This depends on
// ownedChannel_ being declared before channel_ in the class, since members are initialized in
// declaration order. The other constructor leaves ownedChannel_ empty and the channel with its
// owner.
TROProxy::TROProxy(std::unique_ptr<TROSOAPMessage> message,
                   std::unique_ptr<ROTransportChannel> channel)
    : message_(std::move(message)),
      ownedChannel_(std::move(channel)),
      channel_(ownedChannel_.get()) {}

// A name set on the instance wins over the one the proxy class supplies.
std::string TROProxy::InterfaceName() const {
  return interfaceName_ ? *interfaceName_ : std::string(GetInterfaceName());
}

// ---- the call sequence

class TTVXDataHUB_Proxy::InArgument {
 public:
  // The constructors are implicit so that methods can list plain arguments in braces. Only the
  // address of the text is kept, so an InArgument is usable only while the caller's string lives,
  // which covers the duration of Call.
  InArgument(const std::string& text) : kind_(Kind::String), text_(&text) {}
  InArgument(TDateTime date) : kind_(Kind::DateTime), date_(date) {}
  // Kind and type come from the static class T and not from the object, so a null pointer still
  // passes the check in Write and goes on to the message as null.
  template <class T, class = std::enable_if_t<std::is_base_of_v<TROComplexType, T>>>
  InArgument(const T* value)
      : kind_(std::is_base_of_v<TROArray, T> ? Kind::List : Kind::Record),
        value_(value),
        type_(&T::StaticTypeInfo()) {}

  void Write(TROSOAPMessage& message, const TVXParameter& parameter,
             std::string_view operation) const {
    // Types are compared by the address of their type information, so the declared class must be
    // exactly the one in the table. The kind is tested first, so parameter.type is called only for
    // a record or list entry. Two texts in swapped order look alike here; their order in the
    // method must follow the table.
    if (parameter.kind != kind_ || (type_ != nullptr && type_ != &parameter.type())) {
      BindingMismatch(operation, parameter.name);
    }
    switch (kind_) {
      case Kind::String:
        message.WriteUnicodeString(parameter.name, *text_);
        break;
      case Kind::DateTime:
        message.WriteDateTime(parameter.name, date_);
        break;
      case Kind::Record:
        message.WriteStruct(parameter.name, value_, *type_);
        break;
      case Kind::List:
        // The downcast holds because the List kind is set only for classes derived from TROArray.
        message.WriteArray(parameter.name, static_cast<const TROArray*>(value_), *type_);
        break;
    }
  }

 private:
  Kind kind_;
  const std::string* text_ = nullptr;
  TDateTime date_ = 0;
  const TROComplexType* value_ = nullptr;
  const TROTypeInfo* type_ = nullptr;
};

// Wraps a caller's result variable, either a text or an owning handle of any record or list class.
// The handle's class is erased to a void pointer, and adopt_ keeps the one function that still
// knows it. The variable must outlive the call.
class TTVXDataHUB_Proxy::OutArgument {
 public:
  OutArgument(std::string& text) : kind_(Kind::String), text_(&text) {}
  template <class T>
  OutArgument(std::unique_ptr<T>& handle)
      : kind_(std::is_base_of_v<TROArray, T> ? Kind::List : Kind::Record),
        handle_(&handle),
        type_(&T::StaticTypeInfo()),
        adopt_([](void* target, std::unique_ptr<TROComplexType> value) {
          auto& typed = *static_cast<std::unique_ptr<T>*>(target);
          // The reader creates the expected type or one derived from it.
          typed.reset(static_cast<T*>(value.release()));
        }) {}

  // Empties a text, frees and clears a record or list.
  void Clear() const {
    if (kind_ == Kind::String) {
      text_->clear();
    } else {
      adopt_(handle_, nullptr);
    }
  }

  void Read(TROSOAPMessage& message, const TVXParameter& parameter,
            std::string_view operation) const {
    // Same rule as for inputs, but tested at read time, when the request has already been sent.
    if (parameter.kind != kind_ || (type_ != nullptr && type_ != &parameter.type())) {
      BindingMismatch(operation, parameter.name);
    }
    switch (kind_) {
      case Kind::String:
        message.ReadUnicodeString(parameter.name, *text_, -1);
        break;
      case Kind::DateTime:
        break;  // no operation hands a date back
      case Kind::Record:
        // A record's handle is replaced only after ReadStruct returns; if it throws, the handle
        // stays as Clear left it.
        adopt_(handle_, message.ReadStruct(parameter.name, *type_, -1));
        break;
      case Kind::List: {
        // ReadArray fills a TROArray handle, which the caller's more specific handle type cannot
        // stand in for, so the list passes through a local one. If reading throws, the local frees
        // what was built.
        std::unique_ptr<TROArray> list;
        message.ReadArray(parameter.name, *type_, list, -1);
        adopt_(handle_, std::move(list));
        break;
      }
    }
  }

 private:
  Kind kind_;
  std::string* text_ = nullptr;
  void* handle_ = nullptr;
  const TROTypeInfo* type_ = nullptr;
  // A plain function pointer suffices because the lambda captures nothing; it stays null for
  // texts, which never use it.
  void (*adopt_)(void*, std::unique_ptr<TROComplexType>) = nullptr;
};

// Runs one complete exchange. The lookup and the count check come first, so a failure there leaves
// the caller's results untouched; after that the results are cleared, and any error leaves through
// the cleanup below.
void TTVXDataHUB_Proxy::Call(std::string_view operationName, std::initializer_list<InArgument> in,
                             std::initializer_list<OutArgument> out) {
  const TVXOperation& operation = TVXDataHUBOperation(operationName);
  if (in.size() != operation.in.size() || out.size() != operation.out.size()) {
    BindingMismatch(operationName, "(count)");
  }
  TROSOAPMessage& message = Message();
  ROTransportChannel& channel = Channel();
  message.SetAutoGeneratedNamespaces(DefaultNamespacesText());
  // Clearing before the request means a failed call cannot leave results of an earlier one. It
  // also happens before the inputs are written, so a string passed as both input and output would
  // be sent empty.
  for (const OutArgument& argument : out) argument.Clear();

  // Whatever happens from here on, the call's state leaves the message and the channel.
  struct CallCleanup {
    TROSOAPMessage& message;
    ROTransportChannel& channel;
    ~CallCleanup() {
      try {
        message.UnsetAttributes(channel);
      } catch (...) {  // a destructor must not throw; the call's own error goes on
      }
      // Stands outside the try block so the stream is freed even when UnsetAttributes has thrown.
      message.FreeStream();
    }
  } cleanup{message, channel};

  // The request is opened, filled in table order, finalized and only then dispatched; the reads
  // after Dispatch work on the response through the same message object.
  message.InitializeRequestMessage(channel, kLibraryName, InterfaceName(), operation.name);
  for (std::size_t i = 0; i < in.size(); ++i) {
    in.begin()[i].Write(message, operation.in[i], operation.name);
  }
  message.Finalize();
  message.Dispatch(channel);
  // Outputs are read in table order, so when a later one fails the earlier ones already hold their
  // values. With ReturnCode last, a list or text read before it can be set while ReturnCode is
  // still empty.
  for (std::size_t i = 0; i < out.size(); ++i) {
    out.begin()[i].Read(message, operation.out[i], operation.name);
  }
}

std::string_view TTVXDataHUB_Proxy::GetInterfaceName() const {
  return "TVXDataHUB";
}

void TTVXDataHUB_Proxy::CreateMessageQueue(const std::string& APIKey,
                                           const TMessageQueue* MessageQueue,
                                           std::string& MessageQueueIDCreated,
                                           std::unique_ptr<TReturnCode>& ReturnCode) {
  // MessageQueue may be given as a raw pointer because InArgument only borrows it; the caller
  // keeps ownership. The same holds for the other record and list inputs below.
  Call("CreateMessageQueue", {APIKey, MessageQueue}, {MessageQueueIDCreated, ReturnCode});
}

void TTVXDataHUB_Proxy::DropMessageQueue(const std::string& APIKey,
                                         const std::string& MessageQueueName,
                                         std::unique_ptr<TReturnCode>& ReturnCode) {
  Call("DropMessageQueue", {APIKey, MessageQueueName}, {ReturnCode});
}

void TTVXDataHUB_Proxy::ListMessageQueue(
    const std::string& APIKey,
    std::unique_ptr<TMessageQueueDirectoryList>& MessageQueueDirectoryList,
    std::unique_ptr<TReturnCode>& ReturnCode) {
  Call("ListMessageQueue", {APIKey}, {MessageQueueDirectoryList, ReturnCode});
}

void TTVXDataHUB_Proxy::UpdateMessageQueue(
    const std::string& APIKey, const std::string& OldMessageQueueName,
    const TMessageQueueDirectoryEntry* MessageQueueDirectoryEntry,
    std::unique_ptr<TReturnCode>& ReturnCode) {
  Call("UpdateMessageQueue", {APIKey, OldMessageQueueName, MessageQueueDirectoryEntry},
       {ReturnCode});
}

void TTVXDataHUB_Proxy::InsertMessageQueue(
    const std::string& APIKey, const TMessageQueueDirectoryEntry* MessageQueueDirectoryEntry,
    std::unique_ptr<TReturnCode>& ReturnCode) {
  Call("InsertMessageQueue", {APIKey, MessageQueueDirectoryEntry}, {ReturnCode});
}

void TTVXDataHUB_Proxy::SendMessage(const std::string& SendToMessageQueue, const TMessage* Message,
                                    const std::string& HashCode, std::string& MessageIDCreated,
                                    std::unique_ptr<TReturnCode>& ReturnCode) {
  // HashCode is sent as the caller supplies it; nothing here computes or checks it.
  Call("SendMessage", {SendToMessageQueue, Message, HashCode}, {MessageIDCreated, ReturnCode});
}

void TTVXDataHUB_Proxy::ListMessages(const TLogin* Login,
                                     std::unique_ptr<TMessageQueueList>& MessageQueueList,
                                     std::unique_ptr<TReturnCode>& ReturnCode) {
  Call("ListMessages", {Login}, {MessageQueueList, ReturnCode});
}

void TTVXDataHUB_Proxy::RetrieveMessage(const TLogin* Login, const std::string& MessageID,
                                        std::unique_ptr<TMessage>& Message,
                                        std::unique_ptr<TReturnCode>& ReturnCode) {
  Call("RetrieveMessage", {Login, MessageID}, {Message, ReturnCode});
}

void TTVXDataHUB_Proxy::DeleteMessage(const TLogin* Login, const std::string& MessageID,
                                      std::unique_ptr<TReturnCode>& ReturnCode) {
  Call("DeleteMessage", {Login, MessageID}, {ReturnCode});
}

void TTVXDataHUB_Proxy::GetLog(const std::string& APIKey, TDateTime FromDate, TDateTime ToDate,
                               const std::string& LogText, const std::string& BodyText,
                               const std::string& MessageQueueName, const std::string& MessageID,
                               std::unique_ptr<TLogList>& LogInfos,
                               std::unique_ptr<TReturnCode>& ReturnCode) {
  // The two dates convert through the TDateTime constructor of InArgument; the five texts go by
  // position, with APIKey first and MessageID last.
  Call("GetLog", {APIKey, FromDate, ToDate, LogText, BodyText, MessageQueueName, MessageID},
       {LogInfos, ReturnCode});
}

void TTVXDataHUB_Proxy::CreateOnBoarding(const std::string& APIKey,
                                         const std::string& MainCompanyID,
                                         const TOnboardingList* OnboardInfo,
                                         std::string& OnboardKey, std::string& OnboardPin,
                                         std::unique_ptr<TReturnCode>& ReturnCode) {
  // Has three outputs: the two texts are emptied before the request and the return code handle is
  // reset.
  Call("CreateOnBoarding", {APIKey, MainCompanyID, OnboardInfo},
       {OnboardKey, OnboardPin, ReturnCode});
}

void TTVXDataHUB_Proxy::DropOnboarding(const std::string& APIKey, const std::string& MainCompanyID,
                                       const TVendors* Vendors,
                                       std::unique_ptr<TReturnCode>& ReturnCode) {
  Call("DropOnboarding", {APIKey, MainCompanyID, Vendors}, {ReturnCode});
}

void TTVXDataHUB_Proxy::ListOnboarding(const std::string& APIKey, const std::string& MainCompanyID,
                                       std::unique_ptr<TOnboardingList>& OnboardingList,
                                       std::unique_ptr<TReturnCode>& ReturnCode) {
  Call("ListOnboarding", {APIKey, MainCompanyID}, {OnboardingList, ReturnCode});
}

void TTVXDataHUB_Proxy::GetOnboardingInfo(const std::string& APIKey,
                                          const std::string& OnboardingKey,
                                          const std::string& OnboardingPin,
                                          std::unique_ptr<TOnboardingList>& OnboardingInfo,
                                          std::unique_ptr<TReturnCode>& ReturnCode) {
  // The method the connector calls; key and PIN are passed on unchanged.
  Call("GetOnboardingInfo", {APIKey, OnboardingKey, OnboardingPin}, {OnboardingInfo, ReturnCode});
}

void TTVXDataHUB_Proxy::CreateOnboardingCompany(const std::string& APIKey,
                                                const TOnboardingCompany* OnboardingCompany,
                                                std::unique_ptr<TReturnCode>& ReturnCode) {
  Call("CreateOnboardingCompany", {APIKey, OnboardingCompany}, {ReturnCode});
}

void TTVXDataHUB_Proxy::UpdateOnboardingCompany(const std::string& APIKey,
                                                const TOnboardingCompany* OnboardingCompany,
                                                std::unique_ptr<TReturnCode>& ReturnCode) {
  // Differs from CreateOnboardingCompany only in the operation name, as both rows share one input
  // table.
  Call("UpdateOnboardingCompany", {APIKey, OnboardingCompany}, {ReturnCode});
}

void TTVXDataHUB_Proxy::DropOnboardingCompany(const std::string& APIKey,
                                              const std::string& MainCompanyID,
                                              std::unique_ptr<TReturnCode>& ReturnCode) {
  Call("DropOnboardingCompany", {APIKey, MainCompanyID}, {ReturnCode});
}

void TTVXDataHUB_Proxy::ListOnboardingCompany(
    const std::string& APIKey, std::unique_ptr<TOnboardingCompanyList>& OnboardingCompanyList,
    std::unique_ptr<TReturnCode>& ReturnCode) {
  Call("ListOnboardingCompany", {APIKey}, {OnboardingCompanyList, ReturnCode});
}

// ---- factories and registration

const TROProxyClass& TTVXDataHUB_Proxy::ProxyClass() noexcept {
  // Built on first use, which C++ makes safe across threads, and the same object is returned each
  // time, so a registry may hold on to the reference until static destruction.
  static const TTVXDataHUB_ProxyClass proxyClass;
  return proxyClass;
}

std::shared_ptr<ITVXDataHUB> TTVXDataHUB_ProxyClass::CreateProxy(
    const TROSOAPMessage& message, ROTransportChannel& channel) const {
  // Forwards to the factory below, so proxies made through the class object and directly are set
  // up alike.
  return CoTVXDataHUB::Create(message, channel);
}

std::shared_ptr<ITVXDataHUB> CoTVXDataHUB::Create(const TROSOAPMessage& aMessage,
                                                  ROTransportChannel& aTransportChannel) {
  // The clone gives the proxy a message of its own, so its call state does not mix with the
  // caller's message. The channel is shared, not copied: it must outlive the proxy, and a new
  // target set on it affects every proxy using it.
  return std::make_shared<TTVXDataHUB_Proxy>(aMessage.Clone(), aTransportChannel);
}

std::shared_ptr<ITVXDataHUB> CoTVXDataHUB::Create(const TROUri& aUri,
                                                  std::span<const std::string> aDefaultNamespaces,
                                                  const TROChannelFactory& makeChannel) {
  // A missing factory and a factory that returns nothing raise the same error, naming the lowered
  // scheme.
  if (!makeChannel)
    throw EROException("No transport channel can be made for \"" + aUri.protocol + "\".");
  std::unique_ptr<ROTransportChannel> channel = makeChannel(aUri);
  if (!channel)
    throw EROException("No transport channel can be made for \"" + aUri.protocol + "\".");
  // Uses the full original text, so user information, letter case and query reach the channel
  // unchanged.
  channel->SetTargetUrl(aUri.text);
  auto message = std::make_unique<TROSOAPMessage>();
  message->SetDefaultNamespaces({aDefaultNamespaces.begin(), aDefaultNamespaces.end()});
  // Here the proxy owns both message and channel, so the caller has nothing to keep alive.
  return std::make_shared<TTVXDataHUB_Proxy>(std::move(message), std::move(channel));
}

std::shared_ptr<ITVXDataHUB> CoTVXDataHUB::Create(std::string_view aUrl,
                                                  std::span<const std::string> aDefaultNamespaces,
                                                  const TROChannelFactory& makeChannel) {
  // A malformed URL throws in Parse, before the factory is asked for a channel.
  return Create(TROUri::Parse(aUrl), aDefaultNamespaces, makeChannel);
}

void RegisterTVXDataHUB_Intf(TROTypeRegistry& registry) {
  // Registers the types together with the shared proxy class object, which is created here if
  // nothing has used it yet.
  RegisterTVXDataHUBTypes(TTVXDataHUB_Proxy::ProxyClass(), registry);
}

void UnregisterTVXDataHUB_Intf(TROTypeRegistry& registry) {
  // Needs only the registry; pass the same one that was given to RegisterTVXDataHUB_Intf.
  UnregisterTVXDataHUBTypes(registry);
}

}  // namespace zarno::datahub::soap
