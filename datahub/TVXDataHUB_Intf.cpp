#include "datahub/TVXDataHUB_Intf.h"

#include <array>
#include <string>

#include "datahub/ROExceptions.h"
#include "datahub/RORecordImpl.h"

namespace zarno::datahub {
namespace {

// The getter of a nested list: creates an empty list when the field is absent.
template <class L>
L* EnsureList(std::unique_ptr<TROArray>& field) {
  if (!field) field = std::make_unique<L>();
  return static_cast<L*>(field.get());
}

template <class L>
std::unique_ptr<L> ReplaceList(std::unique_ptr<TROArray>& field, std::unique_ptr<L> value) {
  std::unique_ptr<L> previous(static_cast<L*>(field.release()));
  field = std::move(value);
  return previous;
}

}  // namespace

// Descriptor tables: element name and field, in declaration order (the wire order under strict
// field order).

std::span<const RecordField<TMessage>> TMessage::Fields() {
  using R = TMessage;
  static const RecordField<R> fields[] = {
      {"MessageID", &R::fMessageID},
      {"SenderSystem", &R::fSenderSystem},
      {"FromAddress", &R::fFromAddress},
      {"ToAddress", &R::fToAddress},
      {"MessageDate", &R::fMessageDate},
      {"Subject", &R::fSubject},
      {"Body", &R::fBody},
      {"AttachedFiles", &R::fAttachedFiles, &TFiles::StaticTypeInfo},
      {"MessageSize", &R::fMessageSize},
  };
  return fields;
}

std::span<const RecordField<TFile>> TFile::Fields() {
  using R = TFile;
  static const RecordField<R> fields[] = {
      {"FileID", &R::fFileID},
      {"Filename", &R::fFilename},
      {"FileBody", &R::fFileBody},
      {"HashCode", &R::fHashCode},
  };
  return fields;
}

std::span<const RecordField<TMessageQueue>> TMessageQueue::Fields() {
  using R = TMessageQueue;
  static const RecordField<R> fields[] = {
      {"MessageQueueName", &R::fMessageQueueName},
      {"MessageQueueOwner", &R::fMessageQueueOwner},
      {"Shortname", &R::fShortname},
      {"UserID", &R::fUserID},
      {"Password", &R::fPassword},
      {"EMailAddress", &R::fEMailAddress},
      {"PushPull", &R::fPushPull},
      {"ForwardEMail", &R::fForwardEMail},
      {"ForwardTVXHubID", &R::fForwardTVXHubID},
      {"ForwardTVXHubUserID", &R::fForwardTVXHubUserID},
      {"ForwardTVXHubPassword", &R::fForwardTVXHubPassword},
      {"ZIPPassword", &R::fZIPPassword},
      {"MainCompanyID", &R::fMainCompanyID},
      {"CompanyID", &R::fCompanyID},
      {"VendorID", &R::fVendorID},
      {"TechnicalContactEMail", &R::fTechnicalContactEMail},
      {"emailpin", &R::femailpin},
      {"databasename", &R::fdatabasename},
      {"clientid", &R::fclientid},
      {"systemid", &R::fsystemid},
      {"SubCompanies", &R::fSubCompanies, &TCompanies::StaticTypeInfo},
      {"MaxMessageSize", &R::fMaxMessageSize},
      {"InfoEMailAddress", &R::fInfoEMailAddress},
      {"Description", &R::fDescription},
  };
  return fields;
}

std::span<const RecordField<TReturnCode>> TReturnCode::Fields() {
  using R = TReturnCode;
  static const RecordField<R> fields[] = {
      {"ReturnCode", &R::fReturnCode},
      {"ReturnText", &R::fReturnText},
  };
  return fields;
}

std::span<const RecordField<TLogin>> TLogin::Fields() {
  using R = TLogin;
  static const RecordField<R> fields[] = {
      {"MessageQueueName", &R::fMessageQueueName},
      {"Username", &R::fUsername},
      {"Password", &R::fPassword},
  };
  return fields;
}

std::span<const RecordField<TMessageQueueListEntry>> TMessageQueueListEntry::Fields() {
  using R = TMessageQueueListEntry;
  static const RecordField<R> fields[] = {
      {"MessageID", &R::fMessageID},
      {"ReceivedOn", &R::fReceivedOn},
      {"SenderQueueName", &R::fSenderQueueName},
      {"SenderDate", &R::fSenderDate},
      {"SenderMessageID", &R::fSenderMessageID},
      {"Subject", &R::fSubject},
      {"MessageSize", &R::fMessageSize},
  };
  return fields;
}

std::span<const RecordField<TMessageQueueDirectoryEntry>> TMessageQueueDirectoryEntry::Fields() {
  using R = TMessageQueueDirectoryEntry;
  static const RecordField<R> fields[] = {
      {"MessageQueueName", &R::fMessageQueueName},
      {"MessageQueueOwner", &R::fMessageQueueOwner},
      {"MessageQueueID", &R::fMessageQueueID},
      {"Created", &R::fCreated},
      {"Username", &R::fUsername},
      {"Password", &R::fPassword},
      {"Active", &R::fActive},
      {"EMailAddress", &R::fEMailAddress},
      {"PushPull", &R::fPushPull},
      {"ForwardEMail", &R::fForwardEMail},
      {"ForwardTVXHubID", &R::fForwardTVXHubID},
      {"ForwardUsername", &R::fForwardUsername},
      {"ForwardPassword", &R::fForwardPassword},
      {"ZIPPassword", &R::fZIPPassword},
      {"MainCompanyID", &R::fMainCompanyID},
      {"CompanyID", &R::fCompanyID},
      {"VendorID", &R::fVendorID},
      {"TechnicalContactEMail", &R::fTechnicalContactEMail},
      {"emailpin", &R::femailpin},
      {"databasename", &R::fdatabasename},
      {"clientid", &R::fclientid},
      {"systemid", &R::fsystemid},
      {"servername", &R::fservername},
      {"MSQCompanyEntities", &R::fMSQCompanyEntities},
      {"SubCompanies", &R::fSubCompanies, &TCompanies::StaticTypeInfo},
      {"MaxMessageSize", &R::fMaxMessageSize},
      {"InfoEMailAddress", &R::fInfoEMailAddress},
      {"Description", &R::fDescription},
  };
  return fields;
}

std::span<const RecordField<TLogEntry>> TLogEntry::Fields() {
  using R = TLogEntry;
  static const RecordField<R> fields[] = {
      {"LogID", &R::fLogID},         {"MessageQueueID", &R::fMessageQueueID},
      {"MessageID", &R::fMessageID}, {"MessageQueueName", &R::fMessageQueueName},
      {"LogType", &R::fLogType},     {"LogTime", &R::fLogTime},
      {"LogText", &R::fLogText},     {"LogBodyText", &R::fLogBodyText},
      {"ForwardTo", &R::fForwardTo}, {"MessageSize", &R::fMessageSize},
  };
  return fields;
}

std::span<const RecordField<TOnboardInfo>> TOnboardInfo::Fields() {
  using R = TOnboardInfo;
  static const RecordField<R> fields[] = {
      {"CompanyID", &R::fCompanyID},
      {"VendorID", &R::fVendorID},
      {"VendorName", &R::fVendorName},
      {"CompanyMessageQueue", &R::fCompanyMessageQueue},
      {"CompanyEMailAddress", &R::fCompanyEMailAddress},
      {"ContractorMessageQueue", &R::fContractorMessageQueue},
      {"MessageQueueUserID", &R::fMessageQueueUserID},
      {"MessageQueuePassword", &R::fMessageQueuePassword},
      {"ZIPPassword", &R::fZIPPassword},
      {"EMailPin", &R::fEMailPin},
      {"OnboardKey", &R::fOnboardKey},
      {"OnboardPIN", &R::fOnboardPIN},
  };
  return fields;
}

std::span<const RecordField<TOnboardingCompany>> TOnboardingCompany::Fields() {
  using R = TOnboardingCompany;
  static const RecordField<R> fields[] = {
      {"CompanyID", &R::fCompanyID},
      {"Description", &R::fDescription},
      {"OnboardingAPIKey", &R::fOnboardingAPIKey},
      {"Subcompanies", &R::fSubcompanies},
      {"TVXVendorID", &R::fTVXVendorID},
  };
  return fields;
}

std::span<const RecordField<TVendor>> TVendor::Fields() {
  using R = TVendor;
  static const RecordField<R> fields[] = {
      {"CompanyID", &R::fCompanyID},
      {"VendorID", &R::fVendorID},
  };
  return fields;
}

// The nested list properties.
#define ZARNO_RO_LIST_PROPERTY_IMPL(Record, ListType, Name)                      \
  ListType* Record::Get##Name() {                                                \
    return EnsureList<ListType>(f##Name);                                        \
  }                                                                              \
  const ListType* Record::Peek##Name() const noexcept {                          \
    return static_cast<const ListType*>(f##Name.get());                          \
  }                                                                              \
  std::unique_ptr<ListType> Record::Set##Name(std::unique_ptr<ListType> value) { \
    return ReplaceList(f##Name, std::move(value));                               \
  }

ZARNO_RO_LIST_PROPERTY_IMPL(TMessage, TFiles, AttachedFiles)
ZARNO_RO_LIST_PROPERTY_IMPL(TMessageQueue, TCompanies, SubCompanies)
ZARNO_RO_LIST_PROPERTY_IMPL(TMessageQueueDirectoryEntry, TCompanies, SubCompanies)
#undef ZARNO_RO_LIST_PROPERTY_IMPL

template class TRORecord<TMessage>;
template class TRORecord<TFile>;
template class TRORecord<TMessageQueue>;
template class TRORecord<TReturnCode>;
template class TRORecord<TLogin>;
template class TRORecord<TMessageQueueListEntry>;
template class TRORecord<TMessageQueueDirectoryEntry>;
template class TRORecord<TLogEntry>;
template class TRORecord<TOnboardInfo>;
template class TRORecord<TOnboardingCompany>;
template class TRORecord<TVendor>;

// TCompanies

const TROTypeInfo& TCompanies::StaticTypeInfo() noexcept {
  static const TROTypeInfo info(
      kTypeName, TROTypeKind::List, &TROArray::StaticTypeInfo(),
      []() -> std::unique_ptr<TROComplexType> { return std::make_unique<TCompanies>(); },
      &TextTypeInfo());
  return info;
}

const std::string& TCompanies::GetItems(int index) const {
  if (index < 0 || index >= slots_.Count()) IndexOutOfBounds(index);
  return slots_[index];
}

void TCompanies::SetItems(int index, std::string value) {
  if (index < 0 || index >= slots_.Count()) IndexOutOfBounds(index);
  slots_[index] = std::move(value);
}

int TCompanies::Add(std::string value) {
  if (slots_.Count() == slots_.Capacity()) Grow();
  const int index = slots_.Count();
  slots_[index] = std::move(value);
  slots_.SetCount(index + 1);
  return index;
}

void TCompanies::IntResize(int anElementCount, bool /*AllocItems*/) {
  if (anElementCount < 0) InvalidCount(anElementCount);
  if (anElementCount == slots_.Count()) return;
  slots_.SetCapacity(anElementCount);
  slots_.SetCount(anElementCount);
}

TROItemRef TCompanies::GetItemRef(int aIndex) const {
  return {nullptr, &GetItems(aIndex)};
}

void TCompanies::Delete(int aIndex) {
  if (aIndex < 0 || aIndex >= slots_.Count()) InvalidIndex(aIndex);
  slots_.RemoveAt(aIndex);
}

int TCompanies::IndexOf(std::string_view aValue, int aStartFrom) const {
  if (aStartFrom < 0) IndexOutOfBounds(aStartFrom);
  for (int i = aStartFrom; i < slots_.Count(); ++i) {
    if (slots_[i] == aValue) return i;
  }
  return -1;
}

int TCompanies::GetIndex(std::string_view /*aPropertyName*/, std::string_view /*aPropertyValue*/,
                         int /*aStartFrom*/, TROSearchOptions /*Options*/) const noexcept {
  return -1;
}

void TCompanies::Assign(const TROComplexType* aSource) {
  const auto* source = dynamic_cast<const TCompanies*>(aSource);
  if (source == nullptr) {
    TROArray::Assign(aSource);
    return;
  }
  if (source == this) return;
  Clear();
  Resize(source->GetCount());
  for (int i = 0; i < source->GetCount(); ++i) slots_[i] = source->slots_[i];
}

void TCompanies::WriteComplex(ROSerializer& aSerializer) const {
  aSerializer.ChangeClass(GetTypeInfo());
  for (int i = 0; i < GetCount(); ++i) {
    const TROItemRef item = GetItemRef(i);
    aSerializer.WriteUnicodeString(aSerializer.GetArrayElementName(TextTypeInfo(), item),
                                   *item.text);
  }
}

void TCompanies::ReadComplex(ROSerializer& aSerializer) {
  for (int i = 0; i < GetCount(); ++i) {
    const std::string name = aSerializer.GetArrayElementName(TextTypeInfo(), GetItemRef(i));
    std::string text = slots_[i];
    aSerializer.ReadUnicodeString(name, text, i);
    SetItems(i, std::move(text));
  }
}

// Registration

std::vector<std::string> DefaultNamespaces() {
  return {std::string(DefaultNamespace)};
}

std::span<const TROTypeInfo* const> TVXDataHUBTypes() {
  static const std::array<const TROTypeInfo*, 19> types = {
      &TMessage::StaticTypeInfo(),
      &TFile::StaticTypeInfo(),
      &TMessageQueue::StaticTypeInfo(),
      &TReturnCode::StaticTypeInfo(),
      &TLogin::StaticTypeInfo(),
      &TMessageQueueListEntry::StaticTypeInfo(),
      &TMessageQueueDirectoryEntry::StaticTypeInfo(),
      &TLogEntry::StaticTypeInfo(),
      &TOnboardInfo::StaticTypeInfo(),
      &TOnboardingCompany::StaticTypeInfo(),
      &TVendor::StaticTypeInfo(),
      &TCompanies::StaticTypeInfo(),
      &TFiles::StaticTypeInfo(),
      &TLogList::StaticTypeInfo(),
      &TMessageQueueDirectoryList::StaticTypeInfo(),
      &TMessageQueueList::StaticTypeInfo(),
      &TOnboardingCompanyList::StaticTypeInfo(),
      &TOnboardingList::StaticTypeInfo(),
      &TVendors::StaticTypeInfo(),
  };
  return types;
}

void RegisterTVXDataHUBTypes(const TROProxyClass& proxyClass, TROTypeRegistry& registry) {
  std::size_t registered = 0;
  try {
    for (const TROTypeInfo* type : TVXDataHUBTypes()) {
      registry.RegisterType(*type, DefaultNamespace);
      ++registered;
    }
    registry.RegisterProxyClass(ITVXDataHUB_IID, proxyClass);
  } catch (...) {
    for (const TROTypeInfo* type : TVXDataHUBTypes().first(registered)) {
      registry.UnregisterType(*type, DefaultNamespace);
    }
    throw;
  }
}

void UnregisterTVXDataHUBTypes(TROTypeRegistry& registry) {
  for (const TROTypeInfo* type : TVXDataHUBTypes()) {
    registry.UnregisterType(*type, DefaultNamespace);
  }
  registry.UnregisterProxyClass(ITVXDataHUB_IID);
}

}  // namespace zarno::datahub
