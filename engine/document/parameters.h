#pragma once
// A dictionary from automation value to automation value, with its compact file record. Keys are
// equal when their types and values are (texts exactly, case included): the text "5", the 32-bit 5
// and the 16-bit 5 are three keys.

#include "engine/automation/lineforge_foundation.h"  // the automation interfaces
#include "platform/com/comptr.h"
#include "platform/com/variant.h"

#include <cstddef>
#include <utility>
#include <vector>

namespace platform::sys {
class Archive;
}

class CVTXParameters {
 public:
  CVTXParameters() = default;
  // A copy has pairs only: the automation object stays with the map it was made for.
  CVTXParameters(const CVTXParameters& other) : pairs_(other.pairs_) {}
  CVTXParameters& operator=(const CVTXParameters& other) {
    pairs_ = other.pairs_;
    return *this;
  }
  // Detaches the automation object, so a client still holding it gets errors, not freed memory.
  ~CVTXParameters();

  // The automation object, made on first request and cached here without a reference.
  platform::com::ComPtr<IParameters> GetInterface();
  IParameters** AutomationCache() { return &automation_; }

  bool Lookup(const VARIANT& key, platform::com::Variant& value) const;
  // Replaces the value of an equal key.
  void SetAt(const VARIANT& key, const VARIANT& value);
  bool RemoveKey(const VARIANT& key);
  void RemoveAll() { pairs_.clear(); }
  std::size_t GetCount() const { return pairs_.size(); }
  // In the order keys were first set.
  const std::pair<platform::com::Variant, platform::com::Variant>& GetAt(std::size_t i) const { return pairs_[i]; }

  // Writes or reads the record: a 32-bit pair count, then each key and value as a type word and its
  // data. Pairs that cannot be written (objects, empty values, arrays other than one-dimensional
  // byte arrays as values) are left out. Reading adds to the pairs already held.
  void Serialize(platform::sys::Archive& archive);
  bool WriteAssoc(platform::sys::Archive& archive, const VARIANT& key, const VARIANT& value) const;
  void ReadAssoc(platform::sys::Archive& archive, platform::com::Variant& key, platform::com::Variant& value) const;

  static bool KeysEqual(const VARIANT& a, const VARIANT& b);

 private:
  std::vector<std::pair<platform::com::Variant, platform::com::Variant>> pairs_;
  IParameters* automation_ = nullptr;
};
