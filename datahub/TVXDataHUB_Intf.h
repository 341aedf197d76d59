// The data contract of the TVXDataHUB service: eleven records and eight lists, registered under
// the namespace "TVXDataHUB". Each record property is named like its wire element (case
// included) over a private field f + name; the wire order of each record is its descriptor
// table in TVXDataHUB_Intf.cpp. Records own their nested lists; lists own their items.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "datahub/ROArray.h"
#include "datahub/ROComplexType.h"
#include "datahub/ROTypeRegistry.h"

namespace zarno::datahub {

class TFiles;
class TCompanies;

// A nested list property: GetName() creates an empty list when the field is absent; PeekName()
// looks without creating; SetName() replaces the field and hands the previous list back.
#define ZARNO_RO_LIST_PROPERTY(ListType, Name)                          \
 public:                                                                \
  ListType* Get##Name();                                                \
  ListType* Name() {                                                    \
    return Get##Name();                                                 \
  }                                                                     \
  const ListType* Peek##Name() const noexcept;                          \
  std::unique_ptr<ListType> Set##Name(std::unique_ptr<ListType> value); \
                                                                        \
 private:                                                               \
  std::unique_ptr<TROArray> f##Name

// TMessage: a message with attached files.
class TMessage : public TRORecord<TMessage> {
 public:
  static constexpr std::string_view kTypeName = "TMessage";

  ZARNO_RO_PROPERTY(std::string, MessageID);
  ZARNO_RO_PROPERTY(std::int32_t, SenderSystem);
  ZARNO_RO_PROPERTY(std::string, FromAddress);
  ZARNO_RO_PROPERTY(std::string, ToAddress);
  ZARNO_RO_PROPERTY(TDateTime, MessageDate);
  ZARNO_RO_PROPERTY(std::string, Subject);
  ZARNO_RO_PROPERTY(std::string, Body);
  ZARNO_RO_LIST_PROPERTY(TFiles, AttachedFiles);
  ZARNO_RO_PROPERTY(std::int32_t, MessageSize);

 private:
  friend class TRORecord<TMessage>;
  static std::span<const RecordField<TMessage>> Fields();
};

// TFile: one attached file.
class TFile : public TRORecord<TFile> {
 public:
  static constexpr std::string_view kTypeName = "TFile";

  ZARNO_RO_PROPERTY(std::string, FileID);
  ZARNO_RO_PROPERTY(std::string, Filename);
  ZARNO_RO_PROPERTY(std::string, FileBody);
  ZARNO_RO_PROPERTY(std::string, HashCode);

 private:
  friend class TRORecord<TFile>;
  static std::span<const RecordField<TFile>> Fields();
};

// TMessageQueue: a message queue to be created.
class TMessageQueue : public TRORecord<TMessageQueue> {
 public:
  static constexpr std::string_view kTypeName = "TMessageQueue";

  ZARNO_RO_PROPERTY(std::string, MessageQueueName);
  ZARNO_RO_PROPERTY(std::string, MessageQueueOwner);
  ZARNO_RO_PROPERTY(std::string, Shortname);
  ZARNO_RO_PROPERTY(std::string, UserID);
  ZARNO_RO_PROPERTY(std::string, Password);
  ZARNO_RO_PROPERTY(std::string, EMailAddress);
  ZARNO_RO_PROPERTY(std::int32_t, PushPull);
  ZARNO_RO_PROPERTY(std::string, ForwardEMail);
  ZARNO_RO_PROPERTY(std::string, ForwardTVXHubID);
  ZARNO_RO_PROPERTY(std::string, ForwardTVXHubUserID);
  ZARNO_RO_PROPERTY(std::string, ForwardTVXHubPassword);
  ZARNO_RO_PROPERTY(std::string, ZIPPassword);
  ZARNO_RO_PROPERTY(std::string, MainCompanyID);
  ZARNO_RO_PROPERTY(std::string, CompanyID);
  ZARNO_RO_PROPERTY(std::string, VendorID);
  ZARNO_RO_PROPERTY(std::string, TechnicalContactEMail);
  ZARNO_RO_PROPERTY(std::string, emailpin);
  ZARNO_RO_PROPERTY(std::string, databasename);
  ZARNO_RO_PROPERTY(std::int32_t, clientid);
  ZARNO_RO_PROPERTY(std::string, systemid);
  ZARNO_RO_LIST_PROPERTY(TCompanies, SubCompanies);
  ZARNO_RO_PROPERTY(std::int32_t, MaxMessageSize);
  ZARNO_RO_PROPERTY(std::string, InfoEMailAddress);
  ZARNO_RO_PROPERTY(std::string, Description);

 private:
  friend class TRORecord<TMessageQueue>;
  static std::span<const RecordField<TMessageQueue>> Fields();
};

// TReturnCode: the outcome of every operation (ReturnCode 0 is success).
class TReturnCode : public TRORecord<TReturnCode> {
 public:
  static constexpr std::string_view kTypeName = "TReturnCode";

  ZARNO_RO_PROPERTY(std::int32_t, ReturnCode);
  ZARNO_RO_PROPERTY(std::string, ReturnText);

 private:
  friend class TRORecord<TReturnCode>;
  static std::span<const RecordField<TReturnCode>> Fields();
};

// TLogin: the credentials of a queue for the message operations.
class TLogin : public TRORecord<TLogin> {
 public:
  static constexpr std::string_view kTypeName = "TLogin";

  ZARNO_RO_PROPERTY(std::string, MessageQueueName);
  ZARNO_RO_PROPERTY(std::string, Username);
  ZARNO_RO_PROPERTY(std::string, Password);

 private:
  friend class TRORecord<TLogin>;
  static std::span<const RecordField<TLogin>> Fields();
};

// TMessageQueueListEntry: one message in a queue listing.
class TMessageQueueListEntry : public TRORecord<TMessageQueueListEntry> {
 public:
  static constexpr std::string_view kTypeName = "TMessageQueueListEntry";

  ZARNO_RO_PROPERTY(std::string, MessageID);
  ZARNO_RO_PROPERTY(TDateTime, ReceivedOn);
  ZARNO_RO_PROPERTY(std::string, SenderQueueName);
  ZARNO_RO_PROPERTY(TDateTime, SenderDate);
  ZARNO_RO_PROPERTY(std::string, SenderMessageID);
  ZARNO_RO_PROPERTY(std::string, Subject);
  ZARNO_RO_PROPERTY(std::int32_t, MessageSize);

 private:
  friend class TRORecord<TMessageQueueListEntry>;
  static std::span<const RecordField<TMessageQueueListEntry>> Fields();
};

// TMessageQueueDirectoryEntry: one message queue as listed, inserted or updated.
class TMessageQueueDirectoryEntry : public TRORecord<TMessageQueueDirectoryEntry> {
 public:
  static constexpr std::string_view kTypeName = "TMessageQueueDirectoryEntry";

  ZARNO_RO_PROPERTY(std::string, MessageQueueName);
  ZARNO_RO_PROPERTY(std::string, MessageQueueOwner);
  ZARNO_RO_PROPERTY(std::string, MessageQueueID);
  ZARNO_RO_PROPERTY(TDateTime, Created);
  ZARNO_RO_PROPERTY(std::string, Username);
  ZARNO_RO_PROPERTY(std::string, Password);
  ZARNO_RO_PROPERTY(std::int32_t, Active);
  ZARNO_RO_PROPERTY(std::string, EMailAddress);
  ZARNO_RO_PROPERTY(std::int32_t, PushPull);
  ZARNO_RO_PROPERTY(std::string, ForwardEMail);
  ZARNO_RO_PROPERTY(std::string, ForwardTVXHubID);
  ZARNO_RO_PROPERTY(std::string, ForwardUsername);
  ZARNO_RO_PROPERTY(std::string, ForwardPassword);
  ZARNO_RO_PROPERTY(std::string, ZIPPassword);
  ZARNO_RO_PROPERTY(std::string, MainCompanyID);
  ZARNO_RO_PROPERTY(std::string, CompanyID);
  ZARNO_RO_PROPERTY(std::string, VendorID);
  ZARNO_RO_PROPERTY(std::string, TechnicalContactEMail);
  ZARNO_RO_PROPERTY(std::string, emailpin);
  ZARNO_RO_PROPERTY(std::string, databasename);
  ZARNO_RO_PROPERTY(std::int32_t, clientid);
  ZARNO_RO_PROPERTY(std::string, systemid);
  ZARNO_RO_PROPERTY(std::string, servername);
  ZARNO_RO_PROPERTY(std::int32_t, MSQCompanyEntities);
  ZARNO_RO_LIST_PROPERTY(TCompanies, SubCompanies);
  ZARNO_RO_PROPERTY(std::int32_t, MaxMessageSize);
  ZARNO_RO_PROPERTY(std::string, InfoEMailAddress);
  ZARNO_RO_PROPERTY(std::string, Description);

 private:
  friend class TRORecord<TMessageQueueDirectoryEntry>;
  static std::span<const RecordField<TMessageQueueDirectoryEntry>> Fields();
};

// TLogEntry: one entry of the service log.
class TLogEntry : public TRORecord<TLogEntry> {
 public:
  static constexpr std::string_view kTypeName = "TLogEntry";

  ZARNO_RO_PROPERTY(std::int64_t, LogID);
  ZARNO_RO_PROPERTY(std::string, MessageQueueID);
  ZARNO_RO_PROPERTY(std::string, MessageID);
  ZARNO_RO_PROPERTY(std::string, MessageQueueName);
  ZARNO_RO_PROPERTY(std::int32_t, LogType);
  ZARNO_RO_PROPERTY(TDateTime, LogTime);
  ZARNO_RO_PROPERTY(std::string, LogText);
  ZARNO_RO_PROPERTY(std::string, LogBodyText);
  ZARNO_RO_PROPERTY(std::string, ForwardTo);
  ZARNO_RO_PROPERTY(std::int32_t, MessageSize);

 private:
  friend class TRORecord<TLogEntry>;
  static std::span<const RecordField<TLogEntry>> Fields();
};

// TOnboardInfo: one onboarding entry: a company/vendor pair with its queues and credentials.
class TOnboardInfo : public TRORecord<TOnboardInfo> {
 public:
  static constexpr std::string_view kTypeName = "TOnboardInfo";

  ZARNO_RO_PROPERTY(std::string, CompanyID);
  ZARNO_RO_PROPERTY(std::string, VendorID);
  ZARNO_RO_PROPERTY(std::string, VendorName);
  ZARNO_RO_PROPERTY(std::string, CompanyMessageQueue);
  ZARNO_RO_PROPERTY(std::string, CompanyEMailAddress);
  ZARNO_RO_PROPERTY(std::string, ContractorMessageQueue);
  ZARNO_RO_PROPERTY(std::string, MessageQueueUserID);
  ZARNO_RO_PROPERTY(std::string, MessageQueuePassword);
  ZARNO_RO_PROPERTY(std::string, ZIPPassword);
  ZARNO_RO_PROPERTY(std::string, EMailPin);
  ZARNO_RO_PROPERTY(std::string, OnboardKey);
  ZARNO_RO_PROPERTY(std::string, OnboardPIN);

 private:
  friend class TRORecord<TOnboardInfo>;
  static std::span<const RecordField<TOnboardInfo>> Fields();
};

// TOnboardingCompany: a company registered for onboarding.
class TOnboardingCompany : public TRORecord<TOnboardingCompany> {
 public:
  static constexpr std::string_view kTypeName = "TOnboardingCompany";

  ZARNO_RO_PROPERTY(std::string, CompanyID);
  ZARNO_RO_PROPERTY(std::string, Description);
  ZARNO_RO_PROPERTY(std::string, OnboardingAPIKey);
  ZARNO_RO_PROPERTY(std::int32_t, Subcompanies);
  ZARNO_RO_PROPERTY(std::string, TVXVendorID);

 private:
  friend class TRORecord<TOnboardingCompany>;
  static std::span<const RecordField<TOnboardingCompany>> Fields();
};

// TVendor: a company/vendor pair.
class TVendor : public TRORecord<TVendor> {
 public:
  static constexpr std::string_view kTypeName = "TVendor";

  ZARNO_RO_PROPERTY(std::string, CompanyID);
  ZARNO_RO_PROPERTY(std::string, VendorID);

 private:
  friend class TRORecord<TVendor>;
  static std::span<const RecordField<TVendor>> Fields();
};

#undef ZARNO_RO_LIST_PROPERTY

// The record lists.

class TFiles : public TRORecordList<TFiles, TFile> {
 public:
  static constexpr std::string_view kTypeName = "TFiles";
};
using TFilesEnumerator = TROArrayEnumerator<TFiles>;

class TLogList : public TRORecordList<TLogList, TLogEntry> {
 public:
  static constexpr std::string_view kTypeName = "TLogList";
};
using TLogListEnumerator = TROArrayEnumerator<TLogList>;

class TMessageQueueDirectoryList
    : public TRORecordList<TMessageQueueDirectoryList, TMessageQueueDirectoryEntry> {
 public:
  static constexpr std::string_view kTypeName = "TMessageQueueDirectoryList";
};
using TMessageQueueDirectoryListEnumerator = TROArrayEnumerator<TMessageQueueDirectoryList>;

class TMessageQueueList : public TRORecordList<TMessageQueueList, TMessageQueueListEntry> {
 public:
  static constexpr std::string_view kTypeName = "TMessageQueueList";
};
using TMessageQueueListEnumerator = TROArrayEnumerator<TMessageQueueList>;

class TOnboardingCompanyList : public TRORecordList<TOnboardingCompanyList, TOnboardingCompany> {
 public:
  static constexpr std::string_view kTypeName = "TOnboardingCompanyList";
};
using TOnboardingCompanyListEnumerator = TROArrayEnumerator<TOnboardingCompanyList>;

class TOnboardingList : public TRORecordList<TOnboardingList, TOnboardInfo> {
 public:
  static constexpr std::string_view kTypeName = "TOnboardingList";
};
using TOnboardingListEnumerator = TROArrayEnumerator<TOnboardingList>;

class TVendors : public TRORecordList<TVendors, TVendor> {
 public:
  static constexpr std::string_view kTypeName = "TVendors";
};
using TVendorsEnumerator = TROArrayEnumerator<TVendors>;
// Search options of the search by property name (none is defined for texts).
using TROSearchOptions = unsigned;

// The list of texts (company identifiers).
class TCompanies : public TROArray {
 public:
  static constexpr std::string_view kTypeName = "TCompanies";
  using Enumerator = TROArrayEnumerator<TCompanies>;

  static const TROTypeInfo& StaticTypeInfo() noexcept;
  const TROTypeInfo& GetTypeInfo() const noexcept override { return StaticTypeInfo(); }

  int GetCount() const noexcept override { return slots_.Count(); }
  int Capacity() const noexcept { return slots_.Capacity(); }
  // The text at `index`. Raises "Array index out of bounds (%d)."
  const std::string& GetItems(int index) const;
  const std::string& Items(int index) const { return GetItems(index); }
  const std::string& operator[](int index) const { return GetItems(index); }
  void SetItems(int index, std::string value);
  int Add(std::string value);

  // AllocItems is ignored: new slots hold empty text.
  void IntResize(int anElementCount, bool AllocItems) override;
  const TROTypeInfo& GetItemType() const noexcept override { return TextTypeInfo(); }
  int GetItemSize() const noexcept override { return static_cast<int>(sizeof(void*)); }
  TROItemRef GetItemRef(int aIndex) const override;
  void Delete(int aIndex) override;
  void Clear() override { slots_.Release(); }
  void Grow() override { slots_.Grow(); }

  // The first index from aStartFrom on whose text equals aValue exactly, or -1. A negative
  // aStartFrom raises "Array index out of bounds (%d)."
  int IndexOf(std::string_view aValue, int aStartFrom = 0) const;
  int GetIndex(std::string_view aValue, int aStartFrom = 0) const {
    return IndexOf(aValue, aStartFrom);
  }
  // Texts have no properties: always -1.
  int GetIndex(std::string_view aPropertyName, std::string_view aPropertyValue, int aStartFrom,
               TROSearchOptions Options) const noexcept;

  // The storage; its length is the capacity.
  std::span<const std::string> InnerArray() const noexcept { return slots_.Storage(); }
  std::unique_ptr<Enumerator> GetEnumerator() const { return std::make_unique<Enumerator>(*this); }
  std::unique_ptr<TCompanies> Clone() const {
    return std::unique_ptr<TCompanies>(static_cast<TCompanies*>(TROComplexType::Clone().release()));
  }

  // A TCompanies source: Clear, Resize to its count, copy each text. Otherwise the list base's
  // assignment.
  void Assign(const TROComplexType* aSource) override;
  void ReadComplex(ROSerializer& aSerializer) override;
  void WriteComplex(ROSerializer& aSerializer) const override;

 private:
  detail::ArraySlots<std::string> slots_;
};
using TCompaniesEnumerator = TROArrayEnumerator<TCompanies>;

// The service namespace, also its service and interface name.
inline constexpr std::string_view DefaultNamespace = "TVXDataHUB";
// The interface identifier of ITVXDataHUB, under which its proxy class is registered.
inline constexpr std::string_view ITVXDataHUB_IID = "{7B847E0C-5F02-4C46-8711-6B0F59C7E1F6}";

// The namespace list in which response type names are looked up: { DefaultNamespace }.
std::vector<std::string> DefaultNamespaces();

// The nineteen types in registration order: the eleven records, then the eight lists.
std::span<const TROTypeInfo* const> TVXDataHUBTypes();

// Start step: registers the nineteen types under DefaultNamespace in order, then proxyClass
// under ITVXDataHUB_IID. On failure nothing stays registered.
void RegisterTVXDataHUBTypes(const TROProxyClass& proxyClass,
                             TROTypeRegistry& registry = TROTypeRegistry::Global());
// Stop step: unregisters the types in the same order, then the proxy class.
void UnregisterTVXDataHUBTypes(TROTypeRegistry& registry = TROTypeRegistry::Global());

}  // namespace zarno::datahub
