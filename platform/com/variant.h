#pragma once
// VARIANT: the automation value, a type tag and an 8-byte payload.
//
// Types served: EMPTY, NULL, I2, I4, R4, R8, CY, DATE, BSTR, DISPATCH, ERROR, BOOL, UNKNOWN, UI1,
// each also as ARRAY (a SAFEARRAY of that element type, or of VARIANT) and as BYREF (a pointer to
// the value, or BYREF|VARIANT to another VARIANT). Any other tag is DISP_E_BADVARTYPE.
//
// Conversions (VariantChangeType) use the "C" locale whatever the user's is: a double becomes an
// integer rounding half to even (2.5 → 2, 3.5 → 4), and a value outside the target's range is
// DISP_E_OVERFLOW; text must parse whole (blanks around it allowed); numbers print with 15
// significant digits; text becomes a boolean from "true"/"false" in any case or from a number;
// a boolean prints as "True"/"False". Objects do not convert to scalars (DISP_E_TYPEMISMATCH).

#include <concepts>
#include <string>
#include <string_view>
#include <utility>

#include "platform/com/bstr.h"
#include "platform/com/com.h"

struct IDispatch;
struct SAFEARRAY;

enum VARENUM : VARTYPE {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_CY = 6,
  VT_DATE = 7,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_UI1 = 17,
  // Tags that only type descriptions use; a VARIANT never holds them.
  VT_I1 = 16,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_I8 = 20,
  VT_UI8 = 21,
  VT_INT = 22,
  VT_UINT = 23,
  VT_VOID = 24,
  VT_HRESULT = 25,
  VT_PTR = 26,
  VT_SAFEARRAY = 27,
  VT_CARRAY = 28,
  VT_USERDEFINED = 29,
  VT_LPSTR = 30,
  VT_LPWSTR = 31,
  VT_ARRAY = 0x2000,
  VT_BYREF = 0x4000,
  VT_TYPEMASK = 0x0FFF,
};

struct VARIANT {
  VARTYPE vt;
  WORD wReserved1;
  WORD wReserved2;
  WORD wReserved3;
  union {
    int32_t lVal;
    uint8_t bVal;
    int16_t iVal;
    float fltVal;
    double dblVal;
    VARIANT_BOOL boolVal;
    SCODE scode;
    CY cyVal;
    DATE date;
    BSTR bstrVal;
    IUnknown* punkVal;
    IDispatch* pdispVal;
    SAFEARRAY* parray;
    uint8_t* pbVal;
    int16_t* piVal;
    int32_t* plVal;
    float* pfltVal;
    double* pdblVal;
    VARIANT_BOOL* pboolVal;
    SCODE* pscode;
    CY* pcyVal;
    DATE* pdate;
    BSTR* pbstrVal;
    IUnknown** ppunkVal;
    IDispatch** ppdispVal;
    SAFEARRAY** pparray;
    VARIANT* pvarVal;
    void* byref;
  };
};
static_assert(sizeof(VARIANT) == 16);
using VARIANTARG = VARIANT;

// Flags of VariantChangeType; accepted and ignored (conversions are always those described above).
inline constexpr USHORT VARIANT_NOVALUEPROP = 0x01;
inline constexpr USHORT VARIANT_ALPHABOOL = 0x02;

void VariantInit(VARIANT* v);
// Frees what the variant owns (text, object reference, array) and makes it EMPTY.
HRESULT VariantClear(VARIANT* v);
// Clears dest, then makes it a deep copy of src (a BYREF is copied as the pointer).
HRESULT VariantCopy(VARIANT* dest, const VARIANT* src);
// As VariantCopy, but a BYREF source gives a copy of the value it points to.
HRESULT VariantCopyInd(VARIANT* dest, const VARIANT* src);
// Converts src (through a BYREF) to type vt into dest; dest may be src. On failure dest is unchanged.
HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, USHORT flags, VARTYPE vt);

namespace platform::com {

// Owns one VARIANT; usable wherever a VARIANT* is expected.
class Variant : public VARIANT {
 public:
  Variant() { VariantInit(this); }
  Variant(const VARIANT& other) {
    VariantInit(this);
    VariantCopy(this, &other);
  }
  Variant(const Variant& other) : Variant(static_cast<const VARIANT&>(other)) {}
  Variant(Variant&& other) noexcept {
    static_cast<VARIANT&>(*this) = other;
    VariantInit(&other);
  }
  ~Variant() { VariantClear(this); }
  Variant& operator=(Variant other) noexcept {
    std::swap(static_cast<VARIANT&>(*this), static_cast<VARIANT&>(other));
    return *this;
  }

  explicit Variant(int32_t value) : Variant() { vt = VT_I4, lVal = value; }
  explicit Variant(int16_t value) : Variant() { vt = VT_I2, iVal = value; }
  explicit Variant(uint8_t value) : Variant() { vt = VT_UI1, bVal = value; }
  explicit Variant(float value) : Variant() { vt = VT_R4, fltVal = value; }
  explicit Variant(double value) : Variant() { vt = VT_R8, dblVal = value; }
  // Exactly bool: a pointer would otherwise pick this over the text constructors.
  template <class B>
    requires std::same_as<B, bool>
  explicit Variant(B value) : Variant() {
    vt = VT_BOOL, boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  }
  explicit Variant(std::u16string_view text);
  explicit Variant(const char16_t* text) : Variant(std::u16string_view(text)) {}
  explicit Variant(IDispatch* object);  // takes a new reference
  explicit Variant(IUnknown* object);   // takes a new reference

  static Variant fromUtf8(std::string_view utf8);
  static Variant fromCp1251(std::string_view cp1251);
  static Variant error(SCODE code);
  static Variant fromDate(DATE value);
  // A BYREF variant pointing at `target` (not owned).
  static Variant byRef(VARIANT* target);
  static Variant byRef(double* target);
  // Takes over v's contents; v becomes EMPTY.
  static Variant adopt(VARIANT& v);

  HRESULT clear() { return VariantClear(this); }
  // Converts in place.
  HRESULT changeType(VARTYPE type) { return VariantChangeType(this, this, 0, type); }
  // Moves the contents out into *out (which must not own anything); this becomes EMPTY.
  void detach(VARIANT* out) {
    *out = *this;
    VariantInit(this);
  }
  VARTYPE type() const { return vt; }
};

// Convenience conversions of any variant (through BYREF); the status says why one failed.
HRESULT variantToDouble(const VARIANT& v, double& out);
HRESULT variantToInt32(const VARIANT& v, int32_t& out);
HRESULT variantToBool(const VARIANT& v, bool& out);
HRESULT variantToCp1251(const VARIANT& v, std::string& out);

}  // namespace platform::com
