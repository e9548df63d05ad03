/*
 * Implements the lifetime rules and conversions of VARIANT, with a thin owning class on top. A
 * conversion checks both tags, takes a borrowed view of the source with any BYREF followed, builds
 * the result in a local VARIANT, and only then clears the destination and moves the result in.
 * That order keeps the destination intact on failure and lets it be the source itself. Between
 * scalars, values travel as a double through numberOf and fromNumber, or as text through textOf
 * and fromText, while currency to integer is rounded in integer arithmetic first. The helpers
 * report failure by status and leave their output EMPTY, so a caller has nothing to free after an
 * error.
 */
#include "platform/com/variant.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/com/comptr.h"
#include "platform/com/dispatch.h"
#include "platform/com/safearray.h"

namespace {

// Tags a VARIANT may carry with no flag set. VT_VARIANT is left out because it is valid only
// behind VT_ARRAY or VT_BYREF, which isElement covers.
bool isScalar(VARTYPE t) {
  switch (t) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I2:
    case VT_I4:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_ERROR:
    case VT_BOOL:
    case VT_UNKNOWN:
    case VT_UI1: return true;
    default: return false;
  }
}

// What may stand behind VT_ARRAY or VT_BYREF: a real value or, for both, VARIANT.
bool isElement(VARTYPE t) { return t == VT_VARIANT || (isScalar(t) && t != VT_EMPTY && t != VT_NULL); }

// Splits the tag into base type and flags. VT_BYREF|VT_VARIANT passes, while bare VT_VARIANT and
// VT_BYREF|VT_EMPTY do not.
bool isValid(VARTYPE vt) {
  const VARTYPE base = vt & VT_TYPEMASK;
  const VARTYPE flags = vt & ~VT_TYPEMASK;
  // Bits 0x1000 and 0x8000 belong neither to the type mask nor to the two flags, so a tag with
  // either is refused.
  if (flags & ~(VT_ARRAY | VT_BYREF)) return false;
  if (flags != 0) return isElement(base);
  return isScalar(base);
}

// A non-owning VARIANT holding what a BYREF source points to (or the source itself).
HRESULT dereference(const VARIANT& src, VARIANT& out) {
  // The plain copy shares the source's pointers. The caller must not clear `out`, or the source's
  // text, array or object would be released twice.
  if (!(src.vt & VT_BYREF)) {
    out = src;
    return S_OK;
  }
  if (!src.byref) return E_INVALIDARG;
  const VARTYPE base = src.vt & ~VT_BYREF;
  if (base == VT_VARIANT) {
    // Only one level is followed: a reference to a VARIANT that is itself BYREF is refused, so a
    // successful result never carries the BYREF flag.
    if (src.pvarVal->vt & VT_BYREF) return E_INVALIDARG;
    out = *src.pvarVal;
    return S_OK;
  }
  VariantInit(&out);
  out.vt = base;
  // The array test precedes the switch because the switch knows bare scalar tags only;
  // VT_ARRAY|VT_I4, for one, would land in its default branch.
  if (base & VT_ARRAY) {
    out.parray = *src.pparray;
    return S_OK;
  }
  switch (base) {
    case VT_I2: out.iVal = *src.piVal; break;
    case VT_I4: out.lVal = *src.plVal; break;
    case VT_R4: out.fltVal = *src.pfltVal; break;
    case VT_R8: out.dblVal = *src.pdblVal; break;
    case VT_CY: out.cyVal = *src.pcyVal; break;
    case VT_DATE: out.date = *src.pdate; break;
    case VT_BSTR: out.bstrVal = *src.pbstrVal; break;
    case VT_DISPATCH: out.pdispVal = *src.ppdispVal; break;
    case VT_ERROR: out.scode = *src.pscode; break;
    case VT_BOOL: out.boolVal = *src.pboolVal; break;
    case VT_UNKNOWN: out.punkVal = *src.ppunkVal; break;
    case VT_UI1: out.bVal = *src.pbVal; break;
    default: return DISP_E_BADVARTYPE;
  }
  return S_OK;
}

// A deep copy of a non-BYREF-or-BYREF value into `out` (which owns nothing yet).
HRESULT duplicate(const VARIANT& src, VARIANT& out) {
  // Starts from a bitwise copy, which is complete for numbers and for BYREF pointers. The branches
  // below then replace or count what must not be shared.
  out = src;
  if (src.vt & VT_BYREF) return S_OK;
  if (src.vt & VT_ARRAY) {
    out.parray = nullptr;
    const HRESULT hr = SafeArrayCopy(src.parray, &out.parray);
    // A failed copy must end EMPTY, otherwise `out` would still carry an array tag.
    if (FAILED(hr)) VariantInit(&out);
    return hr;
  }
  switch (src.vt) {
    case VT_BSTR:
      if (src.bstrVal) {
        // The length comes from the BSTR itself and not from a terminator, so text with embedded
        // zero characters is copied whole. A null BSTR stays null.
        out.bstrVal = SysAllocStringLen(src.bstrVal, SysStringLen(src.bstrVal));
        if (!out.bstrVal) {
          VariantInit(&out);
          return E_OUTOFMEMORY;
        }
      }
      break;
    case VT_DISPATCH:
    // Both interface pointers share one slot of the union and IDispatch derives from IUnknown, so
    // punkVal serves for either tag.
    case VT_UNKNOWN:
      if (src.punkVal) src.punkVal->AddRef();
      break;
    default: break;
  }
  return S_OK;
}

// Moves `value` (owned) into *dest, clearing what dest held; frees `value` when dest cannot be
// cleared.
HRESULT replace(VARIANT* dest, VARIANT& value) {
  // Must run after `value` is complete, since dest may be the variant that `value` was made from.
  // After success dest is the sole owner and `value` must not be cleared.
  const HRESULT hr = VariantClear(dest);
  if (FAILED(hr)) {
    VariantClear(&value);
    return hr;
  }
  *dest = value;
  return S_OK;
}

// ---- numbers ----

double roundHalfEven(double x) {
  // A tie is halved, rounded and doubled, which lands on an even number: 2.5 gives 2 * round(1.25)
  // = 2, 3.5 gives 2 * round(1.75) = 4, and -2.5 gives -2.
  const double r = std::round(x);  // half away from zero
  if (std::fabs(x - std::trunc(x)) == 0.5) return 2.0 * std::round(x / 2.0);
  return r;
}

// Integer range check of an already rounded value.
bool fits(double r, double lo, double hi) { return r >= lo && r <= hi; }

constexpr int64_t kCyScale = 10000;  // currency counts ten-thousandths

// OLE dates run from year 100 to 9999.
constexpr double kMinDate = -657434.0;
// The fraction lets the last permitted day, 2958465, keep its time of day while day 2958466 is
// out.
constexpr double kMaxDate = 2958465.99999999;

// EMPTY counts as 0, and a boolean gives its stored number, so VARIANT_TRUE becomes -1 and not 1.
// Text and objects have no number here; convertScalar sends those elsewhere.
HRESULT numberOf(const VARIANT& v, double& out) {
  switch (v.vt) {
    case VT_EMPTY: out = 0; return S_OK;
    case VT_I2: out = v.iVal; return S_OK;
    case VT_I4: out = v.lVal; return S_OK;
    case VT_UI1: out = v.bVal; return S_OK;
    case VT_R4: out = v.fltVal; return S_OK;
    case VT_R8: out = v.dblVal; return S_OK;
    case VT_DATE: out = v.date; return S_OK;
    case VT_BOOL: out = v.boolVal; return S_OK;
    case VT_CY: out = static_cast<double>(v.cyVal.int64) / kCyScale; return S_OK;
    default: return DISP_E_TYPEMISMATCH;
  }
}

// Currency to an integer, rounding half to even exactly.
int64_t cyToInteger(int64_t cy) {
  // Division truncates toward zero, so any correction moves away from zero. 25000 gives q = 2 and
  // an exact tie, and stays 2 because 2 is even; -35000 gives q = -3 with a tie, and becomes -4.
  int64_t q = cy / kCyScale;
  const int64_t r = cy % kCyScale;
  const int64_t twice = 2 * (r < 0 ? -r : r);
  if (twice > kCyScale || (twice == kCyScale && (q % 2 != 0))) q += (cy < 0 ? -1 : 1);
  return q;
}

// The tag is written last, so every failing return leaves `out` EMPTY. Each range check comes
// before its cast because casting an out-of-range double to an integer is undefined.
HRESULT fromNumber(double x, VARTYPE vt, VARIANT& out) {
  VariantInit(&out);
  // Also catches the infinity that parseNumber returns for text such as "1e400", turning it into
  // an overflow status.
  if (!std::isfinite(x)) return DISP_E_OVERFLOW;
  const double r = roundHalfEven(x);
  switch (vt) {
    case VT_I2:
      // The limit applies to the rounded value: 32767.4 rounds to 32767 and fits, 32767.5 rounds
      // to 32768 and does not.
      if (!fits(r, -32768.0, 32767.0)) return DISP_E_OVERFLOW;
      out.iVal = static_cast<int16_t>(r);
      break;
    case VT_I4:
      if (!fits(r, -2147483648.0, 2147483647.0)) return DISP_E_OVERFLOW;
      out.lVal = static_cast<int32_t>(r);
      break;
    case VT_UI1:
      if (!fits(r, 0.0, 255.0)) return DISP_E_OVERFLOW;
      out.bVal = static_cast<uint8_t>(r);
      break;
    case VT_R4:
      if (std::fabs(x) > std::numeric_limits<float>::max()) return DISP_E_OVERFLOW;
      out.fltVal = static_cast<float>(x);
      break;
    case VT_R8: out.dblVal = x; break;
    case VT_DATE:
      if (!fits(x, kMinDate, kMaxDate)) return DISP_E_OVERFLOW;
      out.date = x;
      break;
    case VT_CY: {
      // Scaling comes before rounding so that four decimals survive: 2.5 becomes 25000.
      const double scaled = roundHalfEven(x * kCyScale);
      // 2^63 is exactly representable; anything at or past it does not fit.
      if (!(scaled > -9223372036854775808.0 - 1.0 && scaled < 9223372036854775808.0)) return DISP_E_OVERFLOW;
      out.cyVal.int64 = static_cast<int64_t>(scaled);
      break;
    }
    // Tests the unrounded x, so 0.4 is true although it would round to 0.
    case VT_BOOL: out.boolVal = x != 0 ? VARIANT_TRUE : VARIANT_FALSE; break;
    default: return DISP_E_TYPEMISMATCH;
  }
  out.vt = vt;
  return S_OK;
}

// ---- text ----

bool isBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// Only narrows the view; the characters stay in the caller's text, which must outlive the result.
std::u16string_view trimmed(std::u16string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Only ASCII can be part of a number; anything else fails the parse.
bool narrowAscii(std::u16string_view s, std::string& out) {
  out.clear();
  for (char16_t c : s) {
    if (c > 0x7F) return false;
    out.push_back(static_cast<char>(c));
  }
  return true;
}

bool parseNumber(std::u16string_view text, double& out) {
  std::string s;
  if (!narrowAscii(trimmed(text), s) || s.empty()) return false;
  std::string_view body = s;
  bool negative = false;
  // std::from_chars takes no leading '+', so the sign is removed by hand and applied at the end.
  if (body.front() == '+' || body.front() == '-') {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  // Since from_chars does accept '-', a second sign has to be refused here, or "+-5" would parse
  // as -5.
  if (body.empty() || body.front() == '+' || body.front() == '-') return false;
  const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), out, std::chars_format::general);
  // The whole text must be used up: "1.5x" stops at the 'x' and "1,5" at the comma, and both fail.
  if (end != body.data() + body.size()) return false;
  if (ec == std::errc::result_out_of_range) {
    out = std::numeric_limits<double>::infinity();  // reported as overflow by the target
  } else if (ec != std::errc() || !std::isfinite(out)) {
    return false;
  }
  if (negative) out = -out;
  return true;
}

// Folds only `a`, so `b` must be given in lower case.
bool equalsAsciiNoCase(std::u16string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t c = a[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if (c != static_cast<unsigned char>(b[i])) return false;
  }
  return true;
}

// General format with a precision drops trailing zeros, so 0.1 at 15 digits prints as "0.1". It
// ignores the C locale, unlike printf. 1e20 comes out as "1e+20" and the loop makes it "1E+20".
std::string printDouble(double x, int digits) {
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::general, digits);
  if (ec != std::errc()) return "0";
  std::string s(buffer, end);
  for (char& c : s) {
    if (c == 'e') c = 'E';
  }
  return s;
}

std::string printCurrency(int64_t cy) {
  const bool negative = cy < 0;
  // Negating as unsigned gives the lowest int64_t a magnitude too, which signed negation could not
  // represent.
  const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(cy) : static_cast<uint64_t>(cy);
  std::string s = std::to_string(magnitude / kCyScale);
  uint64_t fraction = magnitude % kCyScale;
  if (fraction != 0) {
    char digits[8];
    // Leading zeros carry place value: 10050 has the fraction 50, padded to "0050" and then
    // trimmed to "005", giving "1.005". A nonzero fraction guarantees that the trimming stops.
    std::snprintf(digits, sizeof digits, "%04u", static_cast<unsigned>(fraction));
    std::string f = digits;
    while (f.back() == '0') f.pop_back();
    s += "." + f;
  }
  return negative ? "-" + s : s;
}

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March so that the leap day falls last; January and February therefore
  // belong to the year before.
  y -= m <= 2;
  // One era is 400 years, or 146097 days. The adjustment makes the division round down for
  // negative years, which keeps yoe within 0 to 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day of the March-based year. (153 * n + 2) / 5 is the number of days before month n counted
  // from March: 31 for April, 306 for January.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 is the day count from 0000-03-01 to 1970-01-01, so 1970-01-01 itself gives 0.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void civilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Removes the leap days from the day count before dividing by 365, so the last day of a leap
  // year is not taken for the next year.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  // Gives January and February back the calendar year that daysFromCivil took from them.
  y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
}

// 1899-12-30, day 0 of DATE, counted from 1970-01-01.
constexpr int64_t kDateEpoch = -25569;
constexpr int kSecondsPerDay = 86400;

// "YYYY-MM-DD", with " HH:MM:SS" when the time of day is not midnight.
std::string printDate(DATE date) {
  // The whole part counts days; the fraction is the time of day even for days before the epoch.
  const double whole = std::trunc(date);
  // Rounds to the nearest second. The fraction is used without its sign: -1.25 is day -1 at 0.25
  // of a day, or 21600 seconds, printed as 1899-12-29 06:00:00.
  int64_t seconds = static_cast<int64_t>(std::llround(std::fabs(date - whole) * kSecondsPerDay));
  int64_t day = static_cast<int64_t>(whole);
  if (seconds >= kSecondsPerDay) {
    seconds -= kSecondsPerDay;
    day += date < 0 ? -1 : 1;
  }
  int64_t y = 0;
  unsigned m = 0, d = 0;
  civilFromDays(day + kDateEpoch, y, m, d);
  char buffer[48];
  if (seconds == 0) {
    std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02u", static_cast<long long>(y), m, d);
  } else {
    std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02u %02d:%02d:%02d", static_cast<long long>(y), m, d,
                  static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                  static_cast<int>(seconds % 60));
  }
  return buffer;
}

// Reads exactly `count` digits, with no sign or blank allowed. The length check makes it usable on
// text of any size.
bool parseDigits(std::string_view s, size_t at, size_t count, unsigned& out) {
  if (at + count > s.size()) return false;
  out = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + static_cast<unsigned>(s[i] - '0');
  }
  return true;
}

// Reads "YYYY-MM-DD" with an optional " HH:MM" or " HH:MM:SS".
bool parseDate(std::u16string_view text, DATE& out) {
  std::string s;
  if (!narrowAscii(trimmed(text), s)) return false;
  unsigned y = 0, m = 0, d = 0, hh = 0, mm = 0, ss = 0;
  // The length test stands before s[4] and s[7] are read; the same order protects s[13] below.
  if (!parseDigits(s, 0, 4, y) || s.size() < 10 || s[4] != '-' || !parseDigits(s, 5, 2, m) || s[7] != '-' ||
      !parseDigits(s, 8, 2, d)) {
    return false;
  }
  if (s.size() > 10) {
    if (s[10] != ' ' || !parseDigits(s, 11, 2, hh) || s.size() < 16 || s[13] != ':' || !parseDigits(s, 14, 2, mm)) {
      return false;
    }
    // Seconds are all or nothing: after the date and time only lengths 16 and 19 are accepted.
    if (s.size() > 16 && (s.size() != 19 || s[16] != ':' || !parseDigits(s, 17, 2, ss))) return false;
  }
  // The month must be checked before daysFromCivil, whose formula holds for 1 to 12 only. The
  // upper limit of the day is left to the round trip below, where February 30 comes back as a day
  // in March.
  if (y < 100 || m < 1 || m > 12 || d < 1 || hh > 23 || mm > 59 || ss > 59) return false;
  const int64_t day = daysFromCivil(y, m, d);
  int64_t yy = 0;
  unsigned mm2 = 0, dd2 = 0;
  civilFromDays(day, yy, mm2, dd2);
  if (mm2 != m || dd2 != d) return false;  // 2023-02-30 and the like
  // Moves the count from 1970 to day 0 of DATE. 2026-12-17 10:30 gives 46373 and 37800 / 86400 =
  // 0.4375, while 1899-12-29 06:00 gives -1 and 0.25, joined as -1.25.
  const double dayNumber = static_cast<double>(day - kDateEpoch);
  const double time = (hh * 3600.0 + mm * 60.0 + ss) / kSecondsPerDay;
  // Before the epoch the fraction still counts forward within the day.
  out = dayNumber < 0 ? dayNumber - time : dayNumber + time;
  return true;
}

// Seven digits for VT_R4 hide the noise of widening to double, so 0.1f prints as "0.1". Text never
// gets here, because VariantChangeType copies equal types without converting.
HRESULT textOf(const VARIANT& v, std::string& out) {
  switch (v.vt) {
    case VT_EMPTY: out.clear(); return S_OK;
    case VT_I2: out = std::to_string(v.iVal); return S_OK;
    case VT_I4: out = std::to_string(v.lVal); return S_OK;
    case VT_UI1: out = std::to_string(v.bVal); return S_OK;
    case VT_R4: out = printDouble(v.fltVal, 7); return S_OK;  // all a float holds
    case VT_R8: out = printDouble(v.dblVal, 15); return S_OK;
    case VT_CY: out = printCurrency(v.cyVal.int64); return S_OK;
    case VT_DATE: out = printDate(v.date); return S_OK;
    case VT_BOOL: out = v.boolVal ? "True" : "False"; return S_OK;
    default: return DISP_E_TYPEMISMATCH;
  }
}

// The boolean words and the date form are tried first and fall through to a number: "-2" becomes
// true, and "46373.4375" becomes a date. Text that fits neither form is a type mismatch.
HRESULT fromText(BSTR text, VARTYPE vt, VARIANT& out) {
  VariantInit(&out);
  const std::u16string_view s = platform::com::bstrView(text);
  if (vt == VT_BOOL) {
    const std::u16string_view t = trimmed(s);
    if (equalsAsciiNoCase(t, "true") || equalsAsciiNoCase(t, "false")) {
      out.vt = VT_BOOL;
      out.boolVal = equalsAsciiNoCase(t, "true") ? VARIANT_TRUE : VARIANT_FALSE;
      return S_OK;
    }
  }
  if (vt == VT_DATE) {
    DATE date = 0;
    if (parseDate(s, date)) {
      out.vt = VT_DATE;
      out.date = date;
      return S_OK;
    }
  }
  double x = 0;
  if (!parseNumber(s, x)) return DISP_E_TYPEMISMATCH;
  return fromNumber(x, vt, out);
}

HRESULT toObject(const VARIANT& src, VARTYPE vt, VARIANT& out) {
  VariantInit(&out);
  if (src.vt != VT_DISPATCH && src.vt != VT_UNKNOWN) return DISP_E_TYPEMISMATCH;
  out.vt = vt;
  // A null object converts to a null of the requested type, with no interface to ask.
  if (!src.punkVal) return S_OK;
  const IID& iid = vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown;
  void* p = nullptr;
  // On success QueryInterface has added the reference that `out` now owns. Any failure is reported
  // as a type mismatch, whatever code the object gave.
  if (FAILED(src.punkVal->QueryInterface(iid, &p))) {
    VariantInit(&out);
    return DISP_E_TYPEMISMATCH;
  }
  out.punkVal = static_cast<IUnknown*>(p);
  return S_OK;
}

// Expects a source without flags and a different target type. The order matters: EMPTY as a target
// accepts even NULL and ERROR, which the next test refuses for all other targets.
HRESULT convertScalar(const VARIANT& src, VARTYPE vt, VARIANT& out) {
  VariantInit(&out);
  if (vt == VT_EMPTY) return S_OK;
  if (src.vt == VT_NULL || vt == VT_NULL || src.vt == VT_ERROR || vt == VT_ERROR) return DISP_E_TYPEMISMATCH;
  if (vt == VT_DISPATCH || vt == VT_UNKNOWN) return toObject(src, vt, out);
  if (vt == VT_BSTR) {
    std::string text;
    const HRESULT hr = textOf(src, text);
    if (FAILED(hr)) return hr;
    out.bstrVal = platform::com::bstrFromUtf8(text);
    // A null BSTR is treated as a failed allocation only if there was text to store.
    if (!out.bstrVal && !text.empty()) return E_OUTOFMEMORY;
    out.vt = VT_BSTR;
    return S_OK;
  }
  if (src.vt == VT_BSTR) return fromText(src.bstrVal, vt, out);
  // Rounds on the exact integer, because dividing in double could blur a tie. The quotient stays
  // below 2^53, so the cast to double loses nothing and fromNumber only has to check the range.
  if (src.vt == VT_CY && (vt == VT_I2 || vt == VT_I4 || vt == VT_UI1)) {
    return fromNumber(static_cast<double>(cyToInteger(src.cyVal.int64)), vt, out);
  }
  double x = 0;
  const HRESULT hr = numberOf(src, x);
  if (FAILED(hr)) return hr;
  return fromNumber(x, vt, out);
}

}  // namespace

// Releases nothing, so calling it on a variant that owns something leaks. It suits raw memory or
// contents whose ownership has moved.
void VariantInit(VARIANT* v) {
  if (!v) return;
  v->vt = VT_EMPTY;
  v->wReserved1 = v->wReserved2 = v->wReserved3 = 0;
  v->dblVal = 0;
}

HRESULT VariantClear(VARIANT* v) {
  if (!v) return E_INVALIDARG;
  if (!isValid(v->vt)) return DISP_E_BADVARTYPE;
  VARIANT old = *v;
  // The array goes first because destroying it can fail, for example while it is locked; the
  // variant then still holds it. A BYREF is merely forgotten, its target left alone.
  if ((old.vt & VT_ARRAY) && !(old.vt & VT_BYREF)) {
    const HRESULT hr = SafeArrayDestroy(old.parray);
    if (FAILED(hr)) return hr;
  }
  // Emptied before a Release runs, so that code it calls sees no stale pointer here.
  VariantInit(v);
  if (old.vt == VT_BSTR) SysFreeString(old.bstrVal);
  if ((old.vt == VT_DISPATCH || old.vt == VT_UNKNOWN) && old.punkVal) old.punkVal->Release();
  return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* src) {
  if (!dest || !src) return E_INVALIDARG;
  // Copying onto itself needs no work, and a BYREF stays a BYREF.
  if (dest == src) return S_OK;
  if (!isValid(src->vt)) return DISP_E_BADVARTYPE;
  VARIANT copy;
  const HRESULT hr = duplicate(*src, copy);
  if (FAILED(hr)) return hr;
  return replace(dest, copy);
}

HRESULT VariantCopyInd(VARIANT* dest, const VARIANT* src) {
  if (!dest || !src) return E_INVALIDARG;
  if (!isValid(src->vt)) return DISP_E_BADVARTYPE;
  // `value` borrows from the source and must never be cleared; only `copy` owns anything. There is
  // no shortcut for dest == src, since a BYREF must still turn into its value.
  VARIANT value;
  HRESULT hr = dereference(*src, value);
  if (FAILED(hr)) return hr;
  VARIANT copy;
  hr = duplicate(value, copy);
  if (FAILED(hr)) return hr;
  return replace(dest, copy);
}

HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, USHORT /*flags*/, VARTYPE vt) {
  if (!dest || !src) return E_INVALIDARG;
  if (!isValid(src->vt) || !isValid(vt) || (vt & VT_BYREF)) return DISP_E_BADVARTYPE;
  VARIANT value;
  HRESULT hr = dereference(*src, value);
  if (FAILED(hr)) return hr;
  // Following BYREF|VARIANT brings in a second tag that the first check has not seen.
  if (!isValid(value.vt)) return DISP_E_BADVARTYPE;
  VARIANT result;
  // Equal types are copied, so text is not parsed and printed again, and an array can "convert" to
  // its own type. Any other conversion with an array on either side is refused.
  if (value.vt == vt) {
    hr = duplicate(value, result);
  } else if ((value.vt & VT_ARRAY) || (vt & VT_ARRAY)) {
    hr = DISP_E_TYPEMISMATCH;
  } else {
    hr = convertScalar(value, vt, result);
  }
  if (FAILED(hr)) return hr;
  return replace(dest, result);
}

namespace platform::com {

// The tag is set after the payload, so if the body throws, the destructor finds an EMPTY variant
// and frees nothing.
Variant::Variant(std::u16string_view text) : Variant() {
  bstrVal = allocBstr(text);
  vt = VT_BSTR;
}

// The added reference is the one VariantClear releases later. A null object still gives
// VT_DISPATCH.
Variant::Variant(IDispatch* object) : Variant() {
  pdispVal = object;
  if (object) object->AddRef();
  vt = VT_DISPATCH;
}

Variant::Variant(IUnknown* object) : Variant() {
  punkVal = object;
  if (object) object->AddRef();
  vt = VT_UNKNOWN;
}

Variant Variant::fromUtf8(std::string_view utf8) {
  Variant v;
  v.bstrVal = bstrFromUtf8(utf8);
  v.vt = VT_BSTR;
  return v;
}

Variant Variant::fromCp1251(std::string_view cp1251) {
  Variant v;
  v.bstrVal = bstrFromCp1251(cp1251);
  v.vt = VT_BSTR;
  return v;
}

Variant Variant::error(SCODE code) {
  Variant v;
  v.vt = VT_ERROR;
  v.scode = code;
  return v;
}

// Stores the value as given; the date limits are applied in fromNumber.
Variant Variant::fromDate(DATE value) {
  Variant v;
  v.vt = VT_DATE;
  v.date = value;
  return v;
}

// The target must outlive this variant. A null target is accepted here and refused with
// E_INVALIDARG when the reference is followed.
Variant Variant::byRef(VARIANT* target) {
  Variant v;
  v.vt = VT_BYREF | VT_VARIANT;
  v.pvarVal = target;
  return v;
}

Variant Variant::byRef(double* target) {
  Variant v;
  v.vt = VT_BYREF | VT_R8;
  v.pdblVal = target;
  return v;
}

// Moves ownership without copying text or adding a reference. `from` is emptied so that only one
// variant frees the contents.
Variant Variant::adopt(VARIANT& from) {
  Variant v;
  static_cast<VARIANT&>(v) = from;
  VariantInit(&from);
  return v;
}

namespace {
// `converted` is destroyed on return, so `read` must copy out what it needs. It runs only after
// success, leaving the caller's output untouched otherwise.
template <class Read>
HRESULT convertTo(const VARIANT& v, VARTYPE vt, Read read) {
  Variant converted;
  const HRESULT hr = VariantChangeType(&converted, &v, 0, vt);
  if (FAILED(hr)) return hr;
  read(converted);
  return S_OK;
}
}  // namespace

HRESULT variantToDouble(const VARIANT& v, double& out) {
  if (v.vt == VT_R8) {
    out = v.dblVal;
    return S_OK;
  }
  return convertTo(v, VT_R8, [&](const Variant& c) { out = c.dblVal; });
}

HRESULT variantToInt32(const VARIANT& v, int32_t& out) {
  return convertTo(v, VT_I4, [&](const Variant& c) { out = c.lVal; });
}

// Any nonzero stored boolean counts as true, not just VARIANT_TRUE, since a VT_BOOL source is
// copied without being normalised.
HRESULT variantToBool(const VARIANT& v, bool& out) {
  return convertTo(v, VT_BOOL, [&](const Variant& c) { out = c.boolVal != VARIANT_FALSE; });
}

HRESULT variantToCp1251(const VARIANT& v, std::string& out) {
  return convertTo(v, VT_BSTR, [&](const Variant& c) { out = bstrToCp1251(c.bstrVal); });
}

}  // namespace platform::com
