/*
 * Holds key and value pairs of variants in a list and moves them to and from an archive. Lookup,
 * setting and removal walk the list with one rule for equal keys, and setting replaces the value
 * of a key already there. In the archive each key or value is a type word followed by its data,
 * and pairs whose types have no stored form are left out without failing the save. Reading goes
 * back through the same setter, so a repeated key ends with its last value.
 */
#include "engine/document/parameters.h"

#include "engine/automation/automation.h"
#include "engine/automation/proxy.h"

#include "platform/com/safearray.h"
#include "platform/sys/archive.h"

#include <cstring>

using platform::com::Variant;
using platform::sys::Archive;
using platform::sys::ArchiveErrorKind;

namespace {

// A value of this type is a one-dimensional array of bytes: lower bound, count, bytes.
constexpr VARTYPE kByteArray = VT_ARRAY | VT_UI1;
// A text is stored as UTF-16 code units, two bytes each.
constexpr std::size_t kUtf16Unit = 2;

// These are the types that writeScalar and readScalar have cases for. A type added here needs a
// case in both, or saving fails the archive.
bool isWritableScalarType(VARTYPE vt) {
  switch (vt) {
    case VT_BOOL: case VT_UI1: case VT_I2: case VT_I4: case VT_CY:
    case VT_R4: case VT_R8: case VT_DATE: case VT_BSTR: case VT_ERROR:
      return true;
    default:
      return false;
  }
}

// A null text pointer is refused, while an allocated empty text passes.
bool isWritableScalar(const VARIANT& v) {
  if (!isWritableScalarType(v.vt)) return false;
  return v.vt != VT_BSTR || v.bstrVal != nullptr;
}

bool isByteVector(const VARIANT& v) { return v.vt == kByteArray && v.parray && SafeArrayGetDim(v.parray) == 1; }

void writeScalar(Archive& a, const VARIANT& v) {
  // The type goes first because the reader needs it to choose how to read what follows.
  a.writeWord(v.vt);
  switch (v.vt) {
    // The cast keeps the bits: -1 is written as 0xFFFF and becomes -1 again when read.
    case VT_I2: a.writeWord(static_cast<std::uint16_t>(v.iVal)); break;
    case VT_I4: a.writeInt32(v.lVal); break;
    case VT_R4: a.writeFloat(v.fltVal); break;
    case VT_R8: a.writeDouble(v.dblVal); break;
    case VT_CY:  // low 32 bits first: the little-endian 64-bit value
      a.writeInt64(v.cyVal.int64);
      break;
    case VT_DATE: a.writeDouble(v.date); break;
    case VT_BSTR: {
      const auto text = platform::com::bstrView(v.bstrVal);
      // The length is in bytes, not characters: "seven" is written as 10, then five words.
      a.writeUInt32(static_cast<std::uint32_t>(text.size() * kUtf16Unit));
      for (char16_t c : text) a.writeWord(c);
      break;
    }
    case VT_ERROR: a.writeInt32(v.scode); break;
    case VT_BOOL: a.writeWord(static_cast<std::uint16_t>(v.boolVal)); break;
    case VT_UI1: a.writeByte(v.bVal); break;
    default: a.fail(ArchiveErrorKind::BadData, "Can't write scalar VARIANT to archive!");
  }
}

void writeByteVector(Archive& a, const VARIANT& v) {
  LONG lower = 0;
  // The lower bound is stored too, so the array can be rebuilt with the same indexes.
  SafeArrayGetLBound(v.parray, 1, &lower);
  const LONG count = platform::com::safeArrayCount(v.parray, 1);
  platform::com::SafeArrayData data(v.parray);
  // Missing data counts as an error only when there are elements to write; an empty array is
  // stored as bound and zero count.
  if (!data.ok() && count > 0) {
    a.fail(ArchiveErrorKind::BadData, "Can't write VARIANT array to archive!");
    return;
  }
  a.writeWord(kByteArray);
  a.writeInt32(lower);
  a.writeUInt32(static_cast<std::uint32_t>(count));
  if (count > 0) a.writeRaw({data.as<const std::uint8_t>(), static_cast<std::size_t>(count)});
}

// The caller has already read the type word and passes it in. The output is cleared first, so a
// failure does not leave an old value behind.
void readScalar(Archive& a, VARTYPE vt, Variant& out) {
  out.clear();
  switch (vt) {
    case VT_I2: out = Variant(static_cast<std::int16_t>(a.readWord())); break;
    case VT_I4: out = Variant(a.readInt32()); break;
    case VT_R4: out = Variant(a.readFloat()); break;
    case VT_R8: out = Variant(a.readDouble()); break;
    case VT_CY: out.vt = VT_CY; out.cyVal.int64 = a.readInt64(); break;
    case VT_DATE: out = Variant::fromDate(a.readDouble()); break;
    case VT_BSTR: {
      const std::uint32_t bytes = a.readUInt32();
      if (a.failed()) return;
      // An odd byte count cannot be whole UTF-16 units, and halving it would leave one byte unread
      // and shift everything after it.
      if (bytes % kUtf16Unit) {
        a.fail(ArchiveErrorKind::BadData, "odd UTF-16 length");
        return;
      }
      // The length comes from the archive, so it is checked before a string of that size is made.
      if (!a.checkCount(bytes, 1)) return;
      std::u16string text(bytes / kUtf16Unit, u'\0');
      for (auto& c : text) c = a.readWord();
      // An empty text stays a text (not a null one), so an empty key survives the round trip.
      out.vt = VT_BSTR;
      out.bstrVal = platform::com::allocBstr(text);
      break;
    }
    case VT_ERROR: out = Variant::error(a.readInt32()); break;
    // Any nonzero word reads as true, not only the usual -1.
    case VT_BOOL: out = Variant(a.readWord() != 0); break;
    case VT_UI1: out = Variant(a.readByte()); break;
    default: a.fail(ArchiveErrorKind::BadData, "Can't read scalar VARIANT from archive!");
  }
}

void readByteVector(Archive& a, Variant& out) {
  const std::int32_t lower = a.readInt32();
  const std::uint32_t count = a.readUInt32();
  // As with texts, the count is checked before memory is set aside for it.
  if (!a.checkCount(count, 1)) return;
  SAFEARRAY* psa = SafeArrayCreateVector(VT_UI1, lower, count);
  if (!psa) {
    a.fail(ArchiveErrorKind::BadData, "Can't read VARIANT array from archive!");
    return;
  }
  const auto bytes = a.readRaw(count);
  {
    // The inner scope ends access to the data before the array is handed to the output. With a
    // count of zero nothing is copied, as there may be no address to copy to.
    platform::com::SafeArrayData data(psa);
    if (data.ok() && count) std::memcpy(data.as<std::uint8_t>(), bytes.data(), count);
  }
  out.clear();
  out.vt = kByteArray;
  // The array itself is handed over, not copied, so it must not be destroyed here as well.
  out.parray = psa;
}

}  // namespace

CVTXParameters::~CVTXParameters() { DropProxy(automation_); }

// Repeated calls give the same object while the pointer is set. Only the plain pointer is kept
// here, so the returned one is what holds the object.
platform::com::ComPtr<IParameters> CVTXParameters::GetInterface() {
  if (automation_) return platform::com::ComPtr<IParameters>(automation_);
  platform::com::ComPtr<IParameters> object = MakeParametersObject(*this);
  automation_ = object.get();
  return object;
}

bool CVTXParameters::KeysEqual(const VARIANT& a, const VARIANT& b) {
  // Types must match before values are compared: a 16-bit 7 and a 32-bit 7 are two different keys.
  if (a.vt != b.vt) return false;
  switch (a.vt) {
    case VT_EMPTY: case VT_NULL: return true;
    case VT_I2: return a.iVal == b.iVal;
    case VT_I4: return a.lVal == b.lVal;
    case VT_R4: return a.fltVal == b.fltVal;
    case VT_R8: return a.dblVal == b.dblVal;
    case VT_CY: return a.cyVal.int64 == b.cyVal.int64;
    case VT_DATE: return a.date == b.date;
    case VT_BSTR:
      // A null text equals only another null text, not an empty one.
      if (!a.bstrVal || !b.bstrVal) return a.bstrVal == b.bstrVal;
      return platform::com::bstrView(a.bstrVal) == platform::com::bstrView(b.bstrVal);
    case VT_ERROR: return a.scode == b.scode;
    // Compares truth, so 1 and -1 are the same key.
    case VT_BOOL: return (a.boolVal != 0) == (b.boolVal != 0);
    case VT_UI1: return a.bVal == b.bVal;
    default: return a.byref == b.byref;  // objects and arrays: the same one
  }
}

// When the key is not found, the caller's value stays as it was.
bool CVTXParameters::Lookup(const VARIANT& key, Variant& value) const {
  for (const auto& [k, v] : pairs_) {
    if (KeysEqual(k, key)) {
      value = v;
      return true;
    }
  }
  return false;
}

void CVTXParameters::SetAt(const VARIANT& key, const VARIANT& value) {
  for (auto& [k, v] : pairs_) {
    if (KeysEqual(k, key)) {
      // The new value takes the old one's place, so the pair keeps its position in the list.
      v = Variant(value);
      return;
    }
  }
  pairs_.emplace_back(Variant(key), Variant(value));
}

bool CVTXParameters::RemoveKey(const VARIANT& key) {
  for (auto it = pairs_.begin(); it != pairs_.end(); ++it) {
    if (KeysEqual(it->first, key)) {
      // Erasing spoils the iterator, so the method returns at once.
      pairs_.erase(it);
      return true;
    }
  }
  return false;
}

bool CVTXParameters::WriteAssoc(Archive& a, const VARIANT& key, const VARIANT& value) const {
  // Key and value are both checked before the first write, so a refused pair leaves no stray key
  // in the output.
  if (!isWritableScalar(key)) return false;
  if (!isWritableScalar(value) && !isByteVector(value)) return false;
  writeScalar(a, key);
  if (isByteVector(value)) {
    writeByteVector(a, value);
  } else {
    writeScalar(a, value);
  }
  return !a.failed();
}

void CVTXParameters::ReadAssoc(Archive& a, Variant& key, Variant& value) const {
  readScalar(a, a.readWord(), key);
  const VARTYPE vt = a.readWord();
  // A failed key or type word stops here, before a meaningless type could be used to read the
  // value.
  if (a.failed()) return;
  if (vt == kByteArray) {
    readByteVector(a, value);
  } else {
    readScalar(a, vt, value);
  }
}

void CVTXParameters::Serialize(Archive& a) {
  if (a.isStoring()) {
    // The pairs go to a side archive first so that the count in front is the number written.
    Archive body;
    std::uint32_t written = 0;
    // Each stored pair adds 1 and each skipped one 0. With three pairs, one of them holding an
    // object, the count is 2.
    for (const auto& [k, v] : pairs_) written += WriteAssoc(body, k, v);
    // The side archive's error is passed on before anything reaches the real one, which so gets no
    // partial list.
    if (body.failed()) {
      a.fail(body.error().kind, body.error().text);
      return;
    }
    a.writeUInt32(written);
    a.writeRaw(body.bytes());
    return;
  }
  const std::uint32_t count = a.readUInt32();
  // Each pair takes at least its two type words and a byte of data each.
  if (!a.checkCount(count, 6)) return;
  // Pairs already held are not cleared: a key read again replaces its value, and others stay.
  for (std::uint32_t i = 0; i < count && !a.failed(); ++i) {
    Variant key, value;
    ReadAssoc(a, key, value);
    if (a.failed()) return;
    // The value has been read by now, so skipping a null text key keeps the archive at the start
    // of the next pair.
    if (key.vt == VT_BSTR && !key.bstrVal) continue;
    SetAt(key, value);
  }
}
