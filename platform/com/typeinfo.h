#pragma once
// Type information: ITypeLib and ITypeInfo, read-only, over the constant descriptions of
// typedata.h; IProvideClassInfo(2); and loading a registered library (LoadRegTypeLib).
//
// A dual interface is a TKIND_DISPATCH type with TYPEFLAG_FDUAL; its function-table view (a
// TKIND_INTERFACE type of the same GUID) is reached through GetRefTypeOfImplType(-1). The dispatch
// view lists each function without its HRESULT and with the [out, retval] parameter as its result;
// the function-table view keeps both. oVft is the slot times the pointer size. Coclasses list their
// interfaces with IMPLTYPEFLAG_FDEFAULT / FSOURCE. Enumeration values are constant variables.
//
// Members the object model never needs (type compilation, Invoke through type information,
// instance creation, DLL entries, names lookup in a library) answer E_NOTIMPL.
//
// Libraries live for the whole process: their objects do not count references.

#include "platform/com/com.h"
#include "platform/com/dispatch.h"
#include "platform/com/typedata.h"
#include "platform/com/variant.h"

using HREFTYPE = DWORD;

enum TYPEKIND : int32_t {
  TKIND_ENUM = 0,
  TKIND_RECORD = 1,
  TKIND_MODULE = 2,
  TKIND_INTERFACE = 3,
  TKIND_DISPATCH = 4,
  TKIND_COCLASS = 5,
  TKIND_ALIAS = 6,
  TKIND_UNION = 7,
};

enum SYSKIND : int32_t { SYS_WIN16 = 0, SYS_WIN32 = 1, SYS_MAC = 2, SYS_WIN64 = 3 };
enum FUNCKIND : int32_t { FUNC_VIRTUAL = 0, FUNC_PUREVIRTUAL = 1, FUNC_NONVIRTUAL = 2, FUNC_STATIC = 3, FUNC_DISPATCH = 4 };
enum INVOKEKIND : int32_t {
  INVOKE_FUNC = 1,
  INVOKE_PROPERTYGET = 2,
  INVOKE_PROPERTYPUT = 4,
  INVOKE_PROPERTYPUTREF = 8,
};
enum CALLCONV : int32_t { CC_CDECL = 1, CC_STDCALL = 4 };
enum VARKIND : int32_t { VAR_PERINSTANCE = 0, VAR_STATIC = 1, VAR_CONST = 2, VAR_DISPATCH = 3 };

inline constexpr WORD TYPEFLAG_FAPPOBJECT = 0x1;
inline constexpr WORD TYPEFLAG_FCANCREATE = 0x2;
inline constexpr WORD TYPEFLAG_FLICENSED = 0x4;
inline constexpr WORD TYPEFLAG_FPREDECLID = 0x8;
inline constexpr WORD TYPEFLAG_FHIDDEN = 0x10;
inline constexpr WORD TYPEFLAG_FCONTROL = 0x20;
inline constexpr WORD TYPEFLAG_FDUAL = 0x40;
inline constexpr WORD TYPEFLAG_FNONEXTENSIBLE = 0x80;
inline constexpr WORD TYPEFLAG_FOLEAUTOMATION = 0x100;
inline constexpr WORD TYPEFLAG_FRESTRICTED = 0x200;
inline constexpr WORD TYPEFLAG_FAGGREGATABLE = 0x400;
inline constexpr WORD TYPEFLAG_FREPLACEABLE = 0x800;
inline constexpr WORD TYPEFLAG_FDISPATCHABLE = 0x1000;

inline constexpr int32_t IMPLTYPEFLAG_FDEFAULT = 0x1;
inline constexpr int32_t IMPLTYPEFLAG_FSOURCE = 0x2;
inline constexpr int32_t IMPLTYPEFLAG_FRESTRICTED = 0x4;

inline constexpr WORD FUNCFLAG_FRESTRICTED = 0x1;
inline constexpr WORD FUNCFLAG_FSOURCE = 0x2;
inline constexpr WORD FUNCFLAG_FBINDABLE = 0x4;
inline constexpr WORD FUNCFLAG_FHIDDEN = 0x40;

inline constexpr USHORT PARAMFLAG_NONE = 0x0;
inline constexpr USHORT PARAMFLAG_FIN = 0x1;
inline constexpr USHORT PARAMFLAG_FOUT = 0x2;
inline constexpr USHORT PARAMFLAG_FLCID = 0x4;
inline constexpr USHORT PARAMFLAG_FRETVAL = 0x8;
inline constexpr USHORT PARAMFLAG_FOPT = 0x10;
inline constexpr USHORT PARAMFLAG_FHASDEFAULT = 0x20;

inline constexpr WORD LIBFLAG_FRESTRICTED = 0x1;
inline constexpr WORD LIBFLAG_FCONTROL = 0x2;
inline constexpr WORD LIBFLAG_FHIDDEN = 0x4;

inline constexpr MEMBERID MEMBERID_NIL = -1;
inline constexpr DWORD GUIDKIND_DEFAULT_SOURCE_DISP_IID = 1;

inline constexpr HRESULT TYPE_E_LIBNOTREGISTERED = hresult(0x8002801D);
inline constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = hresult(0x8002802B);
inline constexpr HRESULT TYPE_E_CANTLOADLIBRARY = hresult(0x80029C4A);

struct TYPEDESC {
  union {
    TYPEDESC* lptdesc;  // VT_PTR, VT_SAFEARRAY
    HREFTYPE hreftype;  // VT_USERDEFINED
  };
  VARTYPE vt;
};

struct PARAMDESCEX {
  ULONG cBytes;
  VARIANT varDefaultValue;
};

struct PARAMDESC {
  PARAMDESCEX* pparamdescex;  // with PARAMFLAG_FHASDEFAULT
  USHORT wParamFlags;
};

struct ELEMDESC {
  TYPEDESC tdesc;
  PARAMDESC paramdesc;
};

struct TYPEATTR {
  GUID guid;
  LCID lcid;
  DWORD dwReserved;
  MEMBERID memidConstructor;
  MEMBERID memidDestructor;
  LPOLESTR lpstrSchema;
  ULONG cbSizeInstance;
  TYPEKIND typekind;
  WORD cFuncs;
  WORD cVars;
  WORD cImplTypes;
  WORD cbSizeVft;
  WORD cbAlignment;
  WORD wTypeFlags;
  WORD wMajorVerNum;
  WORD wMinorVerNum;
  TYPEDESC tdescAlias;
};

struct FUNCDESC {
  MEMBERID memid;
  SCODE* lprgscode;
  ELEMDESC* lprgelemdescParam;
  FUNCKIND funckind;
  INVOKEKIND invkind;
  CALLCONV callconv;
  SHORT cParams;
  SHORT cParamsOpt;
  SHORT oVft;
  SHORT cScodes;
  ELEMDESC elemdescFunc;
  WORD wFuncFlags;
};

struct VARDESC {
  MEMBERID memid;
  LPOLESTR lpstrSchema;
  union {
    ULONG oInst;
    VARIANT* lpvarValue;  // VAR_CONST
  };
  ELEMDESC elemdescVar;
  WORD wVarFlags;
  VARKIND varkind;
};

struct TLIBATTR {
  GUID guid;
  LCID lcid;
  SYSKIND syskind;
  WORD wMajorVerNum;
  WORD wMinorVerNum;
  WORD wLibFlags;
};

struct ITypeLib;
struct ITypeComp;

struct ITypeInfo : IUnknown {
  static constexpr IID iid = platform::com::guid("00020401-0000-0000-C000-000000000046");
  virtual HRESULT GetTypeAttr(TYPEATTR** attr) = 0;
  virtual HRESULT GetTypeComp(ITypeComp** comp) = 0;
  virtual HRESULT GetFuncDesc(UINT index, FUNCDESC** desc) = 0;
  virtual HRESULT GetVarDesc(UINT index, VARDESC** desc) = 0;
  virtual HRESULT GetNames(MEMBERID memid, BSTR* names, UINT maxNames, UINT* count) = 0;
  virtual HRESULT GetRefTypeOfImplType(UINT index, HREFTYPE* ref) = 0;
  virtual HRESULT GetImplTypeFlags(UINT index, INT* flags) = 0;
  virtual HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) = 0;
  virtual HRESULT Invoke(void* instance, MEMBERID memid, WORD flags, DISPPARAMS* params, VARIANT* result,
                         EXCEPINFO* exception, UINT* argumentError) = 0;
  virtual HRESULT GetDocumentation(MEMBERID memid, BSTR* name, BSTR* docString, DWORD* helpContext,
                                   BSTR* helpFile) = 0;
  virtual HRESULT GetDllEntry(MEMBERID memid, INVOKEKIND kind, BSTR* dllName, BSTR* name, WORD* ordinal) = 0;
  virtual HRESULT GetRefTypeInfo(HREFTYPE ref, ITypeInfo** info) = 0;
  virtual HRESULT AddressOfMember(MEMBERID memid, INVOKEKIND kind, void** address) = 0;
  virtual HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) = 0;
  virtual HRESULT GetMops(MEMBERID memid, BSTR* mops) = 0;
  virtual HRESULT GetContainingTypeLib(ITypeLib** lib, UINT* index) = 0;
  virtual void ReleaseTypeAttr(TYPEATTR* attr) = 0;
  virtual void ReleaseFuncDesc(FUNCDESC* desc) = 0;
  virtual void ReleaseVarDesc(VARDESC* desc) = 0;
};

struct ITypeLib : IUnknown {
  static constexpr IID iid = platform::com::guid("00020402-0000-0000-C000-000000000046");
  virtual UINT GetTypeInfoCount() = 0;
  virtual HRESULT GetTypeInfo(UINT index, ITypeInfo** info) = 0;
  virtual HRESULT GetTypeInfoType(UINT index, TYPEKIND* kind) = 0;
  virtual HRESULT GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** info) = 0;
  virtual HRESULT GetLibAttr(TLIBATTR** attr) = 0;
  virtual HRESULT GetTypeComp(ITypeComp** comp) = 0;
  virtual HRESULT GetDocumentation(INT index, BSTR* name, BSTR* docString, DWORD* helpContext, BSTR* helpFile) = 0;
  virtual HRESULT IsName(LPOLESTR name, ULONG hash, BOOL* found) = 0;
  virtual HRESULT FindName(LPOLESTR name, ULONG hash, ITypeInfo** infos, MEMBERID* ids, USHORT* found) = 0;
  virtual void ReleaseTLibAttr(TLIBATTR* attr) = 0;
};

struct IProvideClassInfo : IUnknown {
  static constexpr IID iid = platform::com::guid("B196B283-BAB4-101A-B69C-00AA00341D07");
  virtual HRESULT GetClassInfo(ITypeInfo** info) = 0;
};

struct IProvideClassInfo2 : IProvideClassInfo {
  static constexpr IID iid = platform::com::guid("A6BC3AC0-DBAA-11CE-9DE3-00AA004BB851");
  virtual HRESULT GetGUID(DWORD kind, GUID* guid) = 0;
};

static_assert(platform::com::ComInterface<ITypeInfo>);
static_assert(platform::com::ComInterface<ITypeLib>);
static_assert(platform::com::ComInterface<IProvideClassInfo2>);

inline constexpr const IID& IID_ITypeInfo = ITypeInfo::iid;
inline constexpr const IID& IID_ITypeLib = ITypeLib::iid;
inline constexpr const IID& IID_IProvideClassInfo = IProvideClassInfo::iid;
inline constexpr const IID& IID_IProvideClassInfo2 = IProvideClassInfo2::iid;

// Reads TypeLib\{libid}\<major>.<minor>\0\linux64 from the classes root, loads the library it names
// (with the server load policy of registry.h) and asks its getter, the export DllGetTypeLib.
// TYPE_E_LIBNOTREGISTERED without the key; the load policy's status when the file may not be
// loaded; TYPE_E_CANTLOADLIBRARY when it has no getter.
HRESULT LoadRegTypeLib(REFGUID libid, WORD major, WORD minor, LCID locale, ITypeLib** lib);

// What a library holding type libraries exports: the library with that id, or
// TYPE_E_LIBNOTREGISTERED.
extern "C" {
using DllGetTypeLibFunction = HRESULT (*)(REFGUID libid, ITypeLib** lib);
}

namespace platform::com::typelib {

// The library object of `library` (one per library for the process' life).
ITypeLib* typeLibOf(const LibraryData& library);
// The type information of `type` (the dispatch view of a dual interface).
ITypeInfo* typeInfoOf(const TypeData& type);
// S_OK and a reference, for out parameters.
HRESULT typeLibOf(const LibraryData& library, ITypeLib** out);
HRESULT typeInfoOf(const TypeData& type, ITypeInfo** out);

// The interface a coclass marks default and source, or null.
const TypeData* defaultSource(const TypeData& coclass);

// IProvideClassInfo2 for an object whose type is the coclass `coclass`: GetClassInfo gives the
// coclass, GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID) its default source interface; any other kind,
// or a coclass without one, E_FAIL and a zero GUID.
template <const TypeData& coclass>
class ProvideClassInfo2Impl : public IProvideClassInfo2 {
 public:
  HRESULT GetClassInfo(ITypeInfo** info) override { return typeInfoOf(coclass, info); }
  HRESULT GetGUID(DWORD kind, GUID* guid) override {
    if (!guid) return E_POINTER;
    *guid = GUID_NULL;
    const TypeData* source = kind == GUIDKIND_DEFAULT_SOURCE_DISP_IID ? defaultSource(coclass) : nullptr;
    if (!source) return E_FAIL;
    *guid = source->guid;
    return S_OK;
  }
};

}  // namespace platform::com::typelib
