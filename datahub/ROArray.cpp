#include "datahub/ROArray.h"

#include <string>

#include "datahub/ROExceptions.h"

namespace zarno::datahub {

const TROTypeInfo& TROArray::StaticTypeInfo() noexcept {
  static const TROTypeInfo info("TROArray", TROTypeKind::List, &TROComplexType::StaticTypeInfo(),
                                nullptr);
  return info;
}

void TROArray::Assign(const TROComplexType* aSource) {
  if (aSource == nullptr) AssignError(aSource);
  if (GetTypeInfo().DerivesFrom(aSource->GetTypeInfo())) return;
  AssignError(aSource);
}

int TROArray::GrownCapacity(int capacity) noexcept {
  if (capacity > 64) return capacity + capacity / 4;
  if (capacity > 8) return capacity + 16;
  return capacity + 4;
}

void TROArray::IndexOutOfBounds(int index) {
  throw EROException("Array index out of bounds (" + std::to_string(index) + ").");
}

void TROArray::InvalidIndex(int index) {
  throw EROException("Invalid index " + std::to_string(index));
}

void TROArray::InvalidCount(int count) {
  throw EROException("Invalid element count " + std::to_string(count));
}

TROComplexType* TRORecordArray::ItemAt(int index) const {
  if (index < 0 || index >= slots_.Count()) IndexOutOfBounds(index);
  return slots_[index].get();
}

TROItemRef TRORecordArray::GetItemRef(int aIndex) const {
  return {ItemAt(aIndex), nullptr};
}

void TRORecordArray::CheckItemClass(const TROComplexType* record) const {
  if (record != nullptr && !record->GetTypeInfo().DerivesFrom(GetItemClass())) {
    throw EROException("Cannot store a " + std::string(record->ClassName()) + " in a " +
                       std::string(ClassName()));
  }
}

void TRORecordArray::SetItemRef(int aIndex, TROComplexType* Ref) {
  if (aIndex < 0 || aIndex >= slots_.Count()) IndexOutOfBounds(aIndex);
  CheckItemClass(Ref);
  std::unique_ptr<TROComplexType>& slot = slots_[aIndex];
  if (slot.get() != Ref) slot.reset(Ref);
}

int TRORecordArray::AddRef(TROComplexType* record) {
  CheckItemClass(record);
  if (slots_.Count() == slots_.Capacity()) Grow();
  const int index = slots_.Count();
  slots_[index].reset(record);
  slots_.SetCount(index + 1);
  return index;
}

void TRORecordArray::IntResize(int anElementCount, bool AllocItems) {
  if (anElementCount < 0) InvalidCount(anElementCount);
  const int oldCount = slots_.Count();
  if (anElementCount == oldCount) return;
  for (int i = oldCount - 1; i >= anElementCount; --i) slots_[i].reset();
  slots_.SetCapacity(anElementCount);
  if (AllocItems) {
    for (int i = oldCount; i < anElementCount; ++i) slots_[i] = GetItemClass().Create();
  }
  slots_.SetCount(anElementCount);
}

void TRORecordArray::Delete(int aIndex) {
  if (aIndex < 0 || aIndex >= slots_.Count()) InvalidIndex(aIndex);
  slots_[aIndex].reset();
  slots_.RemoveAt(aIndex);
}

void TRORecordArray::Assign(const TROComplexType* aSource) {
  const auto* source = dynamic_cast<const TRORecordArray*>(aSource);
  if (source == nullptr || !source->GetTypeInfo().DerivesFrom(GetTypeInfo())) {
    TROArray::Assign(aSource);
    return;
  }
  if (source == this) return;
  Clear();
  for (int i = 0; i < source->GetCount(); ++i) {
    const TROComplexType* item = source->ItemAt(i);
    std::unique_ptr<TROComplexType> copy = item != nullptr ? item->Clone() : nullptr;
    AddRef(copy.get());
    copy.release();
  }
}

void TRORecordArray::WriteComplex(ROSerializer& aSerializer) const {
  aSerializer.ChangeClass(GetTypeInfo());
  const TROTypeInfo& itemClass = GetItemClass();
  for (int i = 0; i < GetCount(); ++i) {
    const TROItemRef item = GetItemRef(i);
    aSerializer.WriteStruct(aSerializer.GetArrayElementName(itemClass, item), item.record,
                            itemClass);
  }
}

void TRORecordArray::ReadComplex(ROSerializer& aSerializer) {
  const TROTypeInfo& itemClass = GetItemClass();
  for (int i = 0; i < GetCount(); ++i) {
    const std::string name = aSerializer.GetArrayElementName(itemClass, GetItemRef(i));
    std::unique_ptr<TROComplexType> record = aSerializer.ReadStruct(name, itemClass, i);
    SetItemRef(i, record.get());
    record.release();
  }
}

}  // namespace zarno::datahub
