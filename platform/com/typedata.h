#pragma once
// Constant descriptions of a type library, as tools/tlbgen writes them: everything the dispatch
// machinery (dispatchimpl.h) and the read-only type information (typeinfo.h) need, laid out as
// plain aggregates so that a whole library is constant-initialised data with no start-up cost.
//
// Names and help texts are ASCII. A library refers to types of the libraries it imports directly
// (TypeData::library tells which library a type belongs to).

#include <cstdint>

#include "platform/com/dispatch.h"
#include "platform/com/guid.h"
#include "platform/com/types.h"

// Colours: 0x00BBGGRR, red in the low byte.
using OLE_COLOR = uint32_t;

namespace platform::com::typelib {

struct TypeData;
struct LibraryData;

// Calls one member: `args` holds one pointer per declared parameter (declaration order), each
// already coerced to the parameter's type (VARIANT* parameters point at the caller's variant);
// `result` receives the member's result, if any. Returns the member's HRESULT.
using Thunk = HRESULT (*)(IDispatch* self, VARIANT** args, VARIANT* result);

enum class DefaultKind : uint8_t { None, Integer, Real, Text };

struct DefaultValue {
  DefaultKind kind;
  int32_t integer;
  double real;
  const char16_t* text;
};

// A parameter or result type. `vt` is VT_I4, VT_I2, VT_R8, VT_BSTR, VT_BOOL, VT_DATE, VT_VARIANT,
// VT_DISPATCH, VT_UNKNOWN or VT_USERDEFINED (then `user` names the enum, interface or alias);
// `byRef` marks a pointer to the value (VARIANT*, BSTR*); interfaces are always pointers.
struct TypeRef {
  VARTYPE vt;
  bool byRef;
  const TypeData* user;
};

struct ParamData {
  const char* name;  // null: unnamed (the value of a property put)
  TypeRef type;
  uint16_t flags;  // PARAMFLAG_*
  DefaultValue defaultValue;
};

struct MemberData {
  const char* name;
  DISPID id;
  uint16_t invokeKind;  // INVOKE_FUNC, INVOKE_PROPERTYGET, INVOKE_PROPERTYPUT, INVOKE_PROPERTYPUTREF
  uint16_t slot;        // function-table slot; 0 for events
  uint16_t funcFlags;   // FUNCFLAG_*
  const char* help;     // null: none
  const ParamData* params;
  uint8_t paramCount;       // without the result
  const ParamData* result;  // the [out, retval] parameter, or null
  Thunk thunk;              // null for events
};

struct EnumValueData {
  const char* name;
  int32_t value;
  const char* help;
};

struct ImplTypeData {
  const TypeData* type;
  int32_t flags;  // IMPLTYPEFLAG_*
};

struct TypeData {
  const char* name;
  uint16_t kind;   // TYPEKIND; duals are TKIND_DISPATCH with TYPEFLAG_FDUAL
  GUID guid;
  uint16_t flags;  // TYPEFLAG_*
  const char* help;
  const LibraryData* library;
  uint16_t index;          // position in its library
  const TypeData* base;    // interfaces: the base interface (IDispatch for the first level)
  uint16_t firstSlot;      // interfaces: slot of the first own member
  const MemberData* members;
  uint16_t memberCount;
  const EnumValueData* values;
  uint16_t valueCount;
  const ImplTypeData* impls;
  uint16_t implCount;
  VARTYPE aliasOf;  // TKIND_ALIAS: the type it names
};

struct LibraryData {
  const char* name;
  GUID libid;
  uint16_t major;
  uint16_t minor;
  LCID lcid;
  uint16_t flags;  // LIBFLAG_*
  const char* help;
  const TypeData* const* types;
  uint16_t typeCount;
  const LibraryData* const* imports;
  uint16_t importCount;
};

// The standard automation library every library imports: IUnknown, IDispatch and OLE_COLOR.
extern const LibraryData kStdOle;
extern const TypeData kStdOleIUnknown;
extern const TypeData kStdOleIDispatch;
extern const TypeData kStdOleColor;

// Looks a member up by DISPID and invoke kind in `type` and its bases (own members first).
const MemberData* findMember(const TypeData& type, DISPID id, uint16_t invokeKind);

}  // namespace platform::com::typelib
