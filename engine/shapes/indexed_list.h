#pragma once
// An ordered list of object pointers plus a map from object to its node: adding at either end,
// removing and testing membership take constant time whatever the length, so classes with tens of
// thousands of shapes attach and detach them cheaply. Only positional access walks the list.
// Each object is held at most once; adding one that is present moves it. Every change steps a
// generation counter, so an index built over the list can tell cheaply whether it is still good.

#include <cstddef>
#include <cstdint>
#include <list>
#include <unordered_map>

template <class T>
class CIndexedObList {
 public:
  using List = std::list<T*>;
  using const_iterator = typename List::const_iterator;

  bool IsEmpty() const { return list_.empty(); }
  std::size_t GetCount() const { return list_.size(); }
  T* GetHead() const { return list_.empty() ? nullptr : list_.front(); }
  T* GetTail() const { return list_.empty() ? nullptr : list_.back(); }
  bool Has(const T* object) const { return index_.contains(const_cast<T*>(object)); }
  // Grows with every change of the list; never goes back.
  std::uint64_t generation() const { return generation_; }

  void AddHead(T* object) {
    Remove(object);
    ++generation_;
    index_.emplace(object, list_.insert(list_.begin(), object));
  }
  void AddTail(T* object) {
    Remove(object);
    ++generation_;
    index_.emplace(object, list_.insert(list_.end(), object));
  }
  // Before the element at `index`; appended when there is none (a negative index appends too).
  void InsertAt(long index, T* object) {
    Remove(object);
    auto at = list_.end();
    if (index >= 0 && static_cast<std::size_t>(index) < list_.size()) {
      at = list_.begin();
      std::advance(at, index);
    }
    ++generation_;
    index_.emplace(object, list_.insert(at, object));
  }
  bool Remove(const T* object) {
    auto it = index_.find(const_cast<T*>(object));
    if (it == index_.end()) return false;
    list_.erase(it->second);
    index_.erase(it);
    ++generation_;
    return true;
  }
  T* RemoveHead() {
    T* object = GetHead();
    if (object) Remove(object);
    return object;
  }
  void RemoveAll() {
    ++generation_;
    list_.clear();
    index_.clear();
  }
  // 0-based position by walking; −1 when absent.
  long IndexOf(const T* object) const {
    if (!Has(object)) return -1;
    long i = 0;
    for (const T* o : list_) {
      if (o == object) return i;
      ++i;
    }
    return -1;
  }
  // Null outside 0..count − 1.
  T* FindIndex(long index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= list_.size()) return nullptr;
    auto it = list_.begin();
    std::advance(it, index);
    return *it;
  }

  const_iterator begin() const { return list_.begin(); }
  const_iterator end() const { return list_.end(); }
  const List& list() const { return list_; }

 private:
  List list_;
  std::unordered_map<T*, typename List::iterator> index_;
  std::uint64_t generation_ = 0;
};
