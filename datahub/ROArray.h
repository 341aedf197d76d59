// The list base of the service contract, the storage every list shares, and the generic record
// list. Ownership lives in TRORecordArray alone: a list owns its records; replacing a slot frees
// the record it held (unless it is the same record), deleting, clearing and shrinking free the
// records removed, destroying the list frees them all.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "datahub/ROComplexType.h"

namespace zarno::datahub {

class TROArray : public TROComplexType {
 public:
  // The list base's own description ("TROArray", abstract, a record type).
  static const TROTypeInfo& StaticTypeInfo() noexcept;

  virtual int GetCount() const noexcept = 0;
  int Count() const noexcept { return GetCount(); }

  // Sets the count. Growing fills the new slots with new empty records when AllocItems is true
  // (record lists), else leaves them empty; shrinking frees the items removed. The storage
  // becomes exactly anElementCount slots, except that an unchanged count changes nothing.
  virtual void IntResize(int anElementCount, bool AllocItems) = 0;
  void Resize(int anElementCount) { IntResize(anElementCount, true); }

  virtual const TROTypeInfo& GetItemType() const noexcept = 0;
  // The size of one slot: one reference.
  virtual int GetItemSize() const noexcept = 0;
  // The item at aIndex, to look at. Raises "Array index out of bounds (%d)."
  virtual TROItemRef GetItemRef(int aIndex) const = 0;
  // Removes one item, moving the later ones down; drops spare capacity. Raises "Invalid index %d".
  virtual void Delete(int aIndex) = 0;
  // Frees every item and releases the storage (capacity 0).
  virtual void Clear() = 0;
  // Enlarges the storage by the growth rule; the new slots are empty.
  virtual void Grow() = 0;

  // The list base's assignment: nil raises the conversion error; a source whose type is an
  // ancestor of this list's type leaves the list unchanged; any other source raises.
  void Assign(const TROComplexType* aSource) override;

  // Capacity after one growth from `capacity`: +4 up to 8, +16 up to 64, then +25%.
  static int GrownCapacity(int capacity) noexcept;

 protected:
  TROArray() = default;
  [[noreturn]] static void IndexOutOfBounds(int index);
  [[noreturn]] static void InvalidIndex(int index);
  // Raised for a negative count given to IntResize.
  [[noreturn]] static void InvalidCount(int count);
};

namespace detail {

// Count and slot storage of a list; the storage length is the capacity.
template <class Slot>
class ArraySlots {
 public:
  int Count() const noexcept { return count_; }
  int Capacity() const noexcept { return static_cast<int>(slots_.size()); }
  Slot& operator[](int index) { return slots_[static_cast<std::size_t>(index)]; }
  const Slot& operator[](int index) const { return slots_[static_cast<std::size_t>(index)]; }
  std::span<const Slot> Storage() const noexcept { return slots_; }

  void Grow() { SetCapacity(TROArray::GrownCapacity(Capacity())); }
  // Exactly `capacity` slots; new ones are empty, the ones cut off are destroyed.
  void SetCapacity(int capacity) {
    slots_.resize(static_cast<std::size_t>(capacity));
    slots_.shrink_to_fit();
  }
  void SetCount(int count) noexcept { count_ = count; }
  // Moves the items after `index` down by one, drops the last slot and all spare capacity.
  void RemoveAt(int index) {
    for (int i = index; i + 1 < count_; ++i) (*this)[i] = std::move((*this)[i + 1]);
    --count_;
    SetCapacity(count_);
  }
  void Release() noexcept {
    std::vector<Slot>().swap(slots_);
    count_ = 0;
  }

 private:
  std::vector<Slot> slots_;
  int count_ = 0;
};

}  // namespace detail

// What every record list shares; the item type comes from GetItemClass.
class TRORecordArray : public TROArray {
 public:
  ~TRORecordArray() override = default;

  int GetCount() const noexcept override { return slots_.Count(); }
  int Capacity() const noexcept { return slots_.Capacity(); }
  void IntResize(int anElementCount, bool AllocItems) override;
  const TROTypeInfo& GetItemType() const noexcept override { return GetItemClass(); }
  virtual const TROTypeInfo& GetItemClass() const noexcept = 0;
  int GetItemSize() const noexcept override { return static_cast<int>(sizeof(void*)); }
  TROItemRef GetItemRef(int aIndex) const override;
  // Stores Ref at aIndex and takes ownership of it; frees the record the slot held unless it is
  // Ref. Raises "Array index out of bounds (%d)." (nothing adopted, the caller keeps Ref).
  virtual void SetItemRef(int aIndex, TROComplexType* Ref);
  void Delete(int aIndex) override;
  void Clear() override { slots_.Release(); }
  void Grow() override { slots_.Grow(); }

  // Same list type (or a descendant): clears, then appends a clone of each source record and
  // an empty slot for each empty one. Otherwise the list base's assignment.
  void Assign(const TROComplexType* aSource) override;
  void ReadComplex(ROSerializer& aSerializer) override;
  void WriteComplex(ROSerializer& aSerializer) const override;
  // ReadComplex for a reader that learns the number of items only while reading them: clears
  // the list, then reads item i as ReadComplex does for as long as hasItem(i) is true. The
  // storage then holds exactly the items read; on failure the list holds those read so far.
  template <class HasItem>
  void ReadItemsWhile(ROSerializer& reader, HasItem hasItem) {
    Clear();
    const TROTypeInfo& itemClass = GetItemClass();
    // The name ReadComplex asks for, as each slot is empty when its item is read.
    const std::string name = reader.GetArrayElementName(itemClass, TROItemRef{});
    for (int i = 0; hasItem(i); ++i) {
      std::unique_ptr<TROComplexType> record = reader.ReadStruct(name, itemClass, i);
      AddRef(record.get());
      record.release();
    }
    slots_.SetCapacity(slots_.Count());
  }

 protected:
  TRORecordArray() = default;
  // The record at `index` (possibly none); index checked.
  TROComplexType* ItemAt(int index) const;
  // Appends `record` (possibly none), growing first when full; takes ownership. Returns its
  // index.
  int AddRef(TROComplexType* record);
  std::span<const std::unique_ptr<TROComplexType>> Storage() const noexcept {
    return slots_.Storage();
  }

 private:
  void CheckItemClass(const TROComplexType* record) const;

  detail::ArraySlots<std::unique_ptr<TROComplexType>> slots_;
};

// Read-only view of a record list's storage: size() is the capacity, slots may be empty.
template <class T>
class TROInnerArray {
 public:
  explicit TROInnerArray(std::span<const std::unique_ptr<TROComplexType>> slots) : slots_(slots) {}
  std::size_t size() const noexcept { return slots_.size(); }
  T* operator[](std::size_t index) const { return static_cast<T*>(slots_[index].get()); }

 private:
  std::span<const std::unique_ptr<TROComplexType>> slots_;
};

// The enumerator of a list L: stands before the first item until MoveNext.
template <class L>
class TROArrayEnumerator {
 public:
  explicit TROArrayEnumerator(const L& list) noexcept : fArray(&list) {}
  // Advances while an item follows; otherwise returns false and stays.
  bool MoveNext() noexcept {
    if (fCurrentIndex >= fArray->Count() - 1) return false;
    ++fCurrentIndex;
    return true;
  }
  // The item at the current index, index checked ("Array index out of bounds (-1)." before the
  // first MoveNext).
  decltype(auto) Current() const { return fArray->GetItems(fCurrentIndex); }
  decltype(auto) GetCurrent() const { return Current(); }

 private:
  const L* fArray;
  int fCurrentIndex = -1;
};

// The generic record list L of items T. L declares `static constexpr std::string_view
// kTypeName`. Items are T* that the list owns; nullptr is an empty slot.
template <class L, class T>
class TRORecordList : public TRORecordArray {
 public:
  using ItemType = T;
  using Enumerator = TROArrayEnumerator<L>;

  static const TROTypeInfo& StaticTypeInfo() noexcept {
    static const TROTypeInfo info(L::kTypeName, TROTypeKind::List, &TROArray::StaticTypeInfo(),
                                  &Make, &T::StaticTypeInfo());
    return info;
  }
  const TROTypeInfo& GetTypeInfo() const noexcept override { return StaticTypeInfo(); }
  const TROTypeInfo& GetItemClass() const noexcept override { return T::StaticTypeInfo(); }

  // The record in slot `index` (possibly none). Raises "Array index out of bounds (%d)."
  T* GetItems(int index) const { return static_cast<T*>(ItemAt(index)); }
  T* Items(int index) const { return GetItems(index); }
  T* operator[](int index) const { return GetItems(index); }
  // Takes ownership of value; frees the record in the slot unless it is value.
  void SetItems(int index, T* value) { SetItemRef(index, value); }
  void SetItems(int index, std::unique_ptr<T> value) {
    SetItemRef(index, value.get());
    value.release();
  }
  // Appends value (possibly none), taking ownership; returns its index.
  int Add(T* value) { return AddRef(value); }
  int Add(std::unique_ptr<T> value) {
    const int index = AddRef(value.get());
    value.release();
    return index;
  }
  // Appends a new empty record and returns it.
  T* Add() { return GetItems(Add(std::make_unique<T>())); }

  TROInnerArray<T> InnerArray() const noexcept { return TROInnerArray<T>(Storage()); }
  // A new enumerator; the caller owns it.
  std::unique_ptr<Enumerator> GetEnumerator() const {
    return std::make_unique<Enumerator>(static_cast<const L&>(*this));
  }
  std::unique_ptr<L> Clone() const {
    return std::unique_ptr<L>(static_cast<L*>(TROComplexType::Clone().release()));
  }

  // Range-for over the items (T*, possibly none), in order.
  class const_iterator {
   public:
    const_iterator(const TRORecordList* list, int index) noexcept : list_(list), index_(index) {}
    T* operator*() const { return list_->GetItems(index_); }
    const_iterator& operator++() noexcept {
      ++index_;
      return *this;
    }
    bool operator==(const const_iterator& other) const noexcept = default;

   private:
    const TRORecordList* list_;
    int index_;
  };
  const_iterator begin() const noexcept { return const_iterator(this, 0); }
  const_iterator end() const noexcept { return const_iterator(this, Count()); }

 protected:
  TRORecordList() = default;

 private:
  static std::unique_ptr<TROComplexType> Make() { return std::make_unique<L>(); }
};

}  // namespace zarno::datahub
