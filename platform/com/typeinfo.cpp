/*
 * Serves read-only COM type information straight from constant TypeData and LibraryData tables. A
 * caller usually gets an ITypeLib from typeLibOf or LoadRegTypeLib, picks an ITypeInfo from it,
 * and follows HREFTYPE numbers from one type to the next through GetRefTypeOfImplType or a
 * parameter's TYPEDESC, then GetRefTypeInfo. Type objects are cached per type and view, so a dual
 * interface can have two objects over the same table, and the view flag changes how its functions
 * are described. Descriptors such as FUNCDESC are built on the heap for each request and go back
 * through the matching Release method. The caches share one mutex, and the objects they hold carry
 * no changing state.
 */
#include "platform/com/typeinfo.h"

#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include <dlfcn.h>

#include "platform/com/bstr.h"
#include "platform/com/dispatchimpl.h"
#include "platform/com/registry.h"

namespace platform::com::typelib {

// ---- the standard automation library ----

const TypeData* const kStdOleTypes[] = {&kStdOleIUnknown, &kStdOleIDispatch, &kStdOleColor};
// The index stored in each type below (0, 1, 2) must equal its position in kStdOleTypes, because
// hrefOf writes that index into a reference and resolve uses it to subscript the array. The count
// 3 has to follow the array too.
const LibraryData kStdOle = {"stdole", guid("00020430-0000-0000-C000-000000000046"), 2, 0, 0, 0,
                             "OLE Automation", kStdOleTypes, 3, nullptr, 0};
const TypeData kStdOleIUnknown = {"IUnknown", TKIND_INTERFACE, IID_IUnknown, TYPEFLAG_FHIDDEN, nullptr, &kStdOle, 0,
                                  nullptr, 3, nullptr, 0, nullptr, 0, nullptr, 0, VT_EMPTY};
// The 7 is the first free slot after IDispatch's own methods: three from IUnknown and four of its
// own. vftSize reads it as the table size of a dispatch view, 7 * 8 = 56 bytes with 64-bit
// pointers.
const TypeData kStdOleIDispatch = {"IDispatch", TKIND_INTERFACE, IID_IDispatch, 0, nullptr, &kStdOle, 1,
                                   &kStdOleIUnknown, 7, nullptr, 0, nullptr, 0, nullptr, 0, VT_EMPTY};
const TypeData kStdOleColor = {"OLE_COLOR", TKIND_ALIAS, guid("66504301-BE0F-101A-8BBB-00AA00300CAB"), 0, nullptr,
                               &kStdOle, 2, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, VT_UI4};

namespace {

constexpr UINT kPointerSize = sizeof(void*);
// Enumeration values have no DISPIDs of their own; they are numbered from here by position.
constexpr MEMBERID kFirstValueId = 0x40000000;
// HREFTYPE layout: library ordinal (0 = the referring type's own, k = its k-th import) in the high
// half, the function-table-view bit, then the type's index in its library.
constexpr HREFTYPE kInterfaceViewBit = 0x8000;

// Only a dual type has a function-table view besides its dispatch view, so this test guards the
// places where a reference to that view is made or resolved.
bool isDual(const TypeData& t) { return t.kind == TKIND_DISPATCH && (t.flags & TYPEFLAG_FDUAL); }
bool isInterface(const TypeData& t) { return t.kind == TKIND_DISPATCH || t.kind == TKIND_INTERFACE; }

// Null text stays a null BSTR, so a member without help yields no string rather than an empty one.
// The caller owns the result.
BSTR bstrOf(const char* ascii) { return ascii ? bstrFromUtf8(ascii) : nullptr; }

class TypeInfoObject;
class TypeLibObject;

// Declared ahead of the class because GetRefTypeInfo calls it, while its definition needs the
// complete class.
TypeInfoObject* infoObject(const TypeData& type, bool interfaceView);

// Packs a reference that has meaning only relative to the library `from`. For example, the
// function-table view of type 5 in the first import is (1 << 16) | 0x8000 | 5 = 0x18005. Type
// indexes must stay below 0x8000 or they would run into the view bit.
HREFTYPE hrefOf(const LibraryData& from, const TypeData& target, bool interfaceView) {
  // Stays 0xFFFF when the target's library is neither `from` nor one of its imports. The reference
  // is still returned, but resolve rejects an ordinal above importCount, so a library has to list
  // what its types refer to.
  HREFTYPE ordinal = 0xFFFF;
  if (target.library == &from) {
    ordinal = 0;
  } else {
    for (uint16_t i = 0; i < from.importCount; ++i) {
      if (from.imports[i] == target.library) ordinal = i + 1;
    }
  }
  return (ordinal << 16) | (interfaceView ? kInterfaceViewBit : 0) | target.index;
}

// Reverses hrefOf, and must be given the same library the reference was made from. 0x18005 splits
// into ordinal 1, hence imports[0], index 5 and the function-table view. References can come from
// callers, so an unknown ordinal, an index past the end or a function-table view of a type that is
// not dual gives null.
const TypeData* resolve(const LibraryData& from, HREFTYPE href, bool& interfaceView) {
  const HREFTYPE ordinal = href >> 16;
  const LibraryData* lib = ordinal == 0 ? &from : ordinal <= from.importCount ? from.imports[ordinal - 1] : nullptr;
  const UINT index = href & (kInterfaceViewBit - 1);
  interfaceView = (href & kInterfaceViewBit) != 0;
  if (!lib || index >= lib->typeCount) return nullptr;
  const TypeData* t = lib->types[index];
  if (interfaceView && !isDual(*t)) return nullptr;
  return t;
}

// A FUNCDESC and everything it points at, freed together by ReleaseFuncDesc.
struct FuncDescBlock {
  // Must stay the first member: callers hold only the address of desc, and ReleaseFuncDesc casts
  // it back to the block.
  FUNCDESC desc{};
  std::vector<ELEMDESC> params;
  // A deque, because TYPEDESCs point at earlier entries and push_back on a deque leaves existing
  // elements where they are. A vector would move them when it grows. The defaults rely on the same
  // property.
  std::deque<TYPEDESC> types;
  std::deque<PARAMDESCEX> defaults;
  ~FuncDescBlock() {
    // Text defaults own a BSTR, which is freed here.
    for (auto& d : defaults) VariantClear(&d.varDefaultValue);
  }
};

// Holds a constant's descriptor together with the VARIANT it points at. As in FuncDescBlock, desc
// has to come first for the cast in ReleaseVarDesc. The value is a VT_I4, which owns nothing, so
// no destructor is needed.
struct VarDescBlock {
  VARDESC desc{};
  VARIANT value{};
};

class TypeInfoObject final : public ITypeInfo {
 public:
  TypeInfoObject(const TypeData& type, bool interfaceView) : type_(type), interfaceView_(interfaceView) {}

  // Hands out the pointer without counting, since AddRef and Release do nothing. Any other
  // interface sets the output to null and gives E_NOINTERFACE.
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    *object = riid == IID_IUnknown || riid == IID_ITypeInfo ? static_cast<ITypeInfo*>(this) : nullptr;
    return *object ? S_OK : E_NOINTERFACE;
  }
  // Type information lives as long as the process: nothing to count.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }

  // The caller owns the structure and returns it through ReleaseTypeAttr. Counts cover the type's
  // own members only; inherited ones are found by following the base reference.
  HRESULT GetTypeAttr(TYPEATTR** attr) override {
    if (!attr) return E_POINTER;
    auto* a = new TYPEATTR{};
    a->guid = type_.guid;
    a->lcid = type_.library->lcid;
    a->memidConstructor = MEMBERID_NIL;
    a->memidDestructor = MEMBERID_NIL;
    // The table stores a dual interface once, as TKIND_DISPATCH, so the function-table view has to
    // override the kind here.
    a->typekind = static_cast<TYPEKIND>(interfaceView_ ? uint16_t{TKIND_INTERFACE} : type_.kind);
    a->cFuncs = isInterface(type_) ? type_.memberCount : 0;
    a->cVars = type_.kind == TKIND_ENUM ? type_.valueCount : 0;
    a->cImplTypes = implCount();
    a->cbSizeVft = static_cast<WORD>(vftSize());
    a->cbSizeInstance = type_.kind == TKIND_ENUM || type_.kind == TKIND_ALIAS ? 4 : kPointerSize;
    a->cbAlignment = static_cast<WORD>(a->cbSizeInstance);
    a->wTypeFlags = type_.flags;
    a->wMajorVerNum = type_.library->major;
    a->wMinorVerNum = type_.library->minor;
    a->tdescAlias.vt = type_.kind == TKIND_ALIAS ? type_.aliasOf : VARTYPE{VT_EMPTY};
    *attr = a;
    return S_OK;
  }
  void ReleaseTypeAttr(TYPEATTR* attr) override { delete attr; }

  HRESULT GetFuncDesc(UINT index, FUNCDESC** desc) override {
    if (!desc) return E_POINTER;
    *desc = nullptr;
    // The index is a position in the member table, not a DISPID.
    if (!isInterface(type_) || index >= type_.memberCount) return TYPE_E_ELEMENTNOTFOUND;
    *desc = &buildFuncDesc(type_.members[index])->desc;
    return S_OK;
  }
  void ReleaseFuncDesc(FUNCDESC* desc) override { delete reinterpret_cast<FuncDescBlock*>(desc); }

  HRESULT GetVarDesc(UINT index, VARDESC** desc) override {
    if (!desc) return E_POINTER;
    *desc = nullptr;
    if (type_.kind != TKIND_ENUM || index >= type_.valueCount) return TYPE_E_ELEMENTNOTFOUND;
    auto* block = new VarDescBlock{};
    block->value.vt = VT_I4;
    block->value.lVal = type_.values[index].value;
    // The id is made from the position, so the third value gets 0x40000002; valueOf does the
    // reverse.
    block->desc.memid = kFirstValueId + static_cast<MEMBERID>(index);
    block->desc.lpvarValue = &block->value;
    block->desc.elemdescVar.tdesc.vt = VT_I4;
    block->desc.varkind = VAR_CONST;
    *desc = &block->desc;
    return S_OK;
  }
  void ReleaseVarDesc(VARDESC* desc) override { delete reinterpret_cast<VarDescBlock*>(desc); }

  // Fills names in the order member, parameters, result, and stops at maxNames. Unnamed parameters
  // are skipped without leaving a gap, so a name's position need not match its parameter's
  // position.
  HRESULT GetNames(MEMBERID memid, BSTR* names, UINT maxNames, UINT* count) override {
    if (!names || !count) return E_POINTER;
    *count = 0;
    if (const EnumValueData* v = valueOf(memid)) {
      if (maxNames > 0) names[(*count)++] = bstrOf(v->name);
      return S_OK;
    }
    const MemberData* m = memberOf(memid);
    if (!m) return TYPE_E_ELEMENTNOTFOUND;
    if (maxNames > 0) names[(*count)++] = bstrOf(m->name);
    for (uint8_t i = 0; i < m->paramCount && *count < maxNames; ++i) {
      if (m->params[i].name) names[(*count)++] = bstrOf(m->params[i].name);
    }
    // Only the function-table view lists the result as a parameter, so only there does it have a
    // name to report.
    if (interfaceView_ && m->result && *count < maxNames) names[(*count)++] = bstrOf(m->result->name);
    return S_OK;
  }

  HRESULT GetRefTypeOfImplType(UINT index, HREFTYPE* ref) override {
    if (!ref) return E_POINTER;
    const LibraryData& lib = *type_.library;
    // Index -1 leads from the dispatch view of a dual interface to its function-table view. It is
    // refused on the function-table view itself and on types that are not dual.
    if (index == static_cast<UINT>(-1)) {
      if (!isDual(type_) || interfaceView_) return TYPE_E_ELEMENTNOTFOUND;
      *ref = hrefOf(lib, type_, true);
      return S_OK;
    }
    if (index >= implCount()) return TYPE_E_ELEMENTNOTFOUND;
    if (type_.kind == TKIND_COCLASS) {
      *ref = hrefOf(lib, *type_.impls[index].type, false);
      return S_OK;
    }
    // A dispatch interface without a base is reported as deriving from IDispatch; an interface
    // without one never gets here, because implCount is 0 for it. The library must import kStdOle
    // for that reference to resolve.
    const TypeData* base = type_.base ? type_.base : &kStdOleIDispatch;
    *ref = hrefOf(lib, *base, interfaceView_ && isDual(*base));
    return S_OK;
  }

  HRESULT GetImplTypeFlags(UINT index, INT* flags) override {
    if (!flags) return E_POINTER;
    if (index >= implCount()) return TYPE_E_ELEMENTNOTFOUND;
    *flags = type_.kind == TKIND_COCLASS ? type_.impls[index].flags : 0;
    return S_OK;
  }

  HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) override {
    return getIDsOfNames(type_, names, count, ids);
  }

  HRESULT GetDocumentation(MEMBERID memid, BSTR* name, BSTR* docString, DWORD* helpContext,
                           BSTR* helpFile) override {
    const char* n = nullptr;
    const char* help = nullptr;
    // MEMBERID_NIL asks about the type itself. Any of the four outputs may be null when the caller
    // does not want it.
    if (memid == MEMBERID_NIL) {
      n = type_.name, help = type_.help;
    } else if (const EnumValueData* v = valueOf(memid)) {
      n = v->name, help = v->help;
    } else if (const MemberData* m = memberOf(memid)) {
      n = m->name, help = m->help;
    } else {
      return TYPE_E_ELEMENTNOTFOUND;
    }
    if (name) *name = bstrOf(n);
    if (docString) *docString = bstrOf(help);
    if (helpContext) *helpContext = 0;
    if (helpFile) *helpFile = nullptr;
    return S_OK;
  }

  HRESULT GetRefTypeInfo(HREFTYPE ref, ITypeInfo** info) override {
    if (!info) return E_POINTER;
    *info = nullptr;
    bool view = false;
    const TypeData* t = resolve(*type_.library, ref, view);
    if (!t) return TYPE_E_ELEMENTNOTFOUND;
    *info = infoObject(*t, view);
    return S_OK;
  }

  HRESULT GetContainingTypeLib(ITypeLib** lib, UINT* index) override {
    if (index) *index = type_.index;
    if (!lib) return S_OK;
    return typeLibOf(*type_.library, lib);
  }

  HRESULT GetTypeComp(ITypeComp**) override { return E_NOTIMPL; }
  HRESULT Invoke(void*, MEMBERID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
  HRESULT GetDllEntry(MEMBERID, INVOKEKIND, BSTR*, BSTR*, WORD*) override { return E_NOTIMPL; }
  HRESULT AddressOfMember(MEMBERID, INVOKEKIND, void**) override { return E_NOTIMPL; }
  HRESULT CreateInstance(IUnknown*, REFIID, void**) override { return E_NOTIMPL; }
  HRESULT GetMops(MEMBERID, BSTR*) override { return E_NOTIMPL; }

 private:
  // A dispatch type counts 1 even without a base, matching the IDispatch fallback in
  // GetRefTypeOfImplType. Enumerations and aliases have none.
  WORD implCount() const {
    if (type_.kind == TKIND_COCLASS) return type_.implCount;
    if (type_.kind == TKIND_DISPATCH) return 1;
    if (type_.kind == TKIND_INTERFACE) return type_.base ? 1 : 0;
    return 0;
  }

  // A function table spans the inherited slots plus the type's own: with firstSlot 7 and 5
  // members, 12 * 8 = 96 bytes. A dispatch view reports just the IDispatch part, whatever its
  // member count.
  UINT vftSize() const {
    if (interfaceView_ || type_.kind == TKIND_INTERFACE) return (type_.firstSlot + type_.memberCount) * kPointerSize;
    if (type_.kind == TKIND_DISPATCH) return kStdOleIDispatch.firstSlot * kPointerSize;
    return 0;
  }

  // Returns the first member with the id. Members sharing a DISPID, as a property's get and put
  // do, are therefore represented by whichever comes first in the table.
  const MemberData* memberOf(MEMBERID memid) const {
    if (!isInterface(type_)) return nullptr;
    for (uint16_t i = 0; i < type_.memberCount; ++i) {
      if (type_.members[i].id == memid) return &type_.members[i];
    }
    return nullptr;
  }

  const EnumValueData* valueOf(MEMBERID memid) const {
    if (type_.kind != TKIND_ENUM || memid < kFirstValueId) return nullptr;
    const MEMBERID index = memid - kFirstValueId;
    return index < type_.valueCount ? &type_.values[index] : nullptr;
  }

  // An interface is passed by pointer, so a user-defined interface type gains one VT_PTR level,
  // and byRef adds another. A by-reference interface becomes VT_PTR to VT_PTR to VT_USERDEFINED,
  // while a by-reference enumeration has a single VT_PTR. The pointed-at levels are stored in the
  // block, so the result is valid only as long as the block is.
  TYPEDESC describe(const TypeRef& t, FuncDescBlock& block) const {
    TYPEDESC d{};
    d.vt = t.vt;
    if (t.vt == VT_USERDEFINED) {
      d.hreftype = hrefOf(*type_.library, *t.user, false);
      if (isInterface(*t.user)) d = pointerTo(d, block);
    }
    if (t.byRef) d = pointerTo(d, block);
    return d;
  }

  static TYPEDESC pointerTo(const TYPEDESC& inner, FuncDescBlock& block) {
    block.types.push_back(inner);
    TYPEDESC d{};
    d.vt = VT_PTR;
    d.lptdesc = &block.types.back();
    return d;
  }

  // Describes one parameter, keeping its default value in the block. A default of a kind other
  // than integer, real or text leaves the VARIANT as VariantInit set it, VT_EMPTY.
  ELEMDESC element(const ParamData& p, FuncDescBlock& block) const {
    ELEMDESC e{};
    e.tdesc = describe(p.type, block);
    e.paramdesc.wParamFlags = p.flags;
    if (p.flags & PARAMFLAG_FHASDEFAULT) {
      PARAMDESCEX& ex = block.defaults.emplace_back();
      ex.cBytes = sizeof(PARAMDESCEX);
      VariantInit(&ex.varDefaultValue);
      if (p.defaultValue.kind == DefaultKind::Integer) {
        ex.varDefaultValue.vt = VT_I4, ex.varDefaultValue.lVal = p.defaultValue.integer;
      } else if (p.defaultValue.kind == DefaultKind::Real) {
        ex.varDefaultValue.vt = VT_R8, ex.varDefaultValue.dblVal = p.defaultValue.real;
      } else if (p.defaultValue.kind == DefaultKind::Text) {
        ex.varDefaultValue.vt = VT_BSTR;
        ex.varDefaultValue.bstrVal = allocBstr(p.defaultValue.text ? p.defaultValue.text : u"");
      }
      e.paramdesc.pparamdescex = &ex;
    }
    return e;
  }

  // Builds one function for the object's view. Take a member in slot 7 with two parameters and a
  // result: the dispatch view reports cParams 2 and the result as the return type, the
  // function-table view cParams 3 and an HRESULT return. Both report oVft 7 * 8 = 56.
  FuncDescBlock* buildFuncDesc(const MemberData& m) const {
    auto* block = new FuncDescBlock();
    FUNCDESC& d = block->desc;
    for (uint8_t i = 0; i < m.paramCount; ++i) {
      block->params.push_back(element(m.params[i], *block));
      // Counts only optional parameters without a default; those that have one are recognised by
      // PARAMFLAG_FHASDEFAULT instead.
      if ((m.params[i].flags & PARAMFLAG_FOPT) && !(m.params[i].flags & PARAMFLAG_FHASDEFAULT)) ++d.cParamsOpt;
    }
    const bool dispatchView = !interfaceView_;
    if (m.result && dispatchView) {
      d.elemdescFunc = element(*m.result, *block);
      // The table keeps the result as a parameter; once it is the return type, its parameter flags
      // no longer apply.
      d.elemdescFunc.paramdesc = {};
    } else if (m.result) {
      ELEMDESC r{};
      // The callee writes the result through a pointer, so its type gains one VT_PTR level. It
      // goes after the declared parameters, as the [out, retval] one must be last.
      r.tdesc = pointerTo(describe(m.result->type, *block), *block);
      r.paramdesc.wParamFlags = PARAMFLAG_FOUT | PARAMFLAG_FRETVAL;
      block->params.push_back(r);
    }
    if (!dispatchView) d.elemdescFunc.tdesc.vt = VT_HRESULT;
    if (dispatchView && !m.result) d.elemdescFunc.tdesc.vt = VT_VOID;
    d.memid = m.id;
    // Taken only after the last push_back, since a growing vector moves its elements and would
    // leave this pointer dangling.
    d.lprgelemdescParam = block->params.empty() ? nullptr : block->params.data();
    d.funckind = dispatchView ? FUNC_DISPATCH : FUNC_PUREVIRTUAL;
    d.invkind = static_cast<INVOKEKIND>(m.invokeKind);
    d.callconv = CC_STDCALL;
    d.cParams = static_cast<SHORT>(block->params.size());
    d.oVft = static_cast<SHORT>(m.slot * kPointerSize);
    d.wFuncFlags = m.funcFlags;
    return block;
  }

  const TypeData& type_;
  const bool interfaceView_;
};

class TypeLibObject final : public ITypeLib {
 public:
  explicit TypeLibObject(const LibraryData& lib) : lib_(lib) {}

  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    *object = riid == IID_IUnknown || riid == IID_ITypeLib ? static_cast<ITypeLib*>(this) : nullptr;
    return *object ? S_OK : E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }

  UINT GetTypeInfoCount() override { return lib_.typeCount; }
  HRESULT GetTypeInfo(UINT index, ITypeInfo** info) override {
    if (!info) return E_POINTER;
    *info = nullptr;
    if (index >= lib_.typeCount) return TYPE_E_ELEMENTNOTFOUND;
    // Gives the dispatch view of a dual interface; its function-table view is reached from there
    // with index -1.
    return typeInfoOf(*lib_.types[index], info);
  }
  HRESULT GetTypeInfoType(UINT index, TYPEKIND* kind) override {
    if (!kind) return E_POINTER;
    if (index >= lib_.typeCount) return TYPE_E_ELEMENTNOTFOUND;
    *kind = static_cast<TYPEKIND>(lib_.types[index]->kind);
    return S_OK;
  }
  HRESULT GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** info) override {
    if (!info) return E_POINTER;
    *info = nullptr;
    for (uint16_t i = 0; i < lib_.typeCount; ++i) {
      // The first type with this GUID wins. The two views of a dual interface share one GUID, and
      // the dispatch view is the one returned.
      if (lib_.types[i]->guid == guid) return typeInfoOf(*lib_.types[i], info);
    }
    return TYPE_E_ELEMENTNOTFOUND;
  }
  HRESULT GetLibAttr(TLIBATTR** attr) override {
    if (!attr) return E_POINTER;
    // The function tables described are this platform's: 64-bit pointers.
    *attr = new TLIBATTR{lib_.libid, lib_.lcid, SYS_WIN64, lib_.major, lib_.minor, lib_.flags};
    return S_OK;
  }
  void ReleaseTLibAttr(TLIBATTR* attr) override { delete attr; }
  HRESULT GetDocumentation(INT index, BSTR* name, BSTR* docString, DWORD* helpContext, BSTR* helpFile) override {
    // Index -1 means the library itself, so it is let through here and handled before types is
    // subscripted.
    if (index < -1 || index >= static_cast<INT>(lib_.typeCount)) return TYPE_E_ELEMENTNOTFOUND;
    const char* n = index == -1 ? lib_.name : lib_.types[index]->name;
    const char* help = index == -1 ? lib_.help : lib_.types[index]->help;
    if (name) *name = bstrOf(n);
    if (docString) *docString = bstrOf(help);
    if (helpContext) *helpContext = 0;
    if (helpFile) *helpFile = nullptr;
    return S_OK;
  }
  HRESULT GetTypeComp(ITypeComp**) override { return E_NOTIMPL; }
  HRESULT IsName(LPOLESTR, ULONG, BOOL*) override { return E_NOTIMPL; }
  HRESULT FindName(LPOLESTR, ULONG, ITypeInfo**, MEMBERID*, USHORT*) override { return E_NOTIMPL; }

 private:
  const LibraryData& lib_;
};

// Objects are made on first use and kept for the process' life. The mutex only guards the maps:
// the objects themselves are read-only.
std::mutex& registryMutex() {
  static std::mutex m;
  return m;
}

// Keyed by address and view, so TypeData must be the one constant object, not a copy. Repeated
// requests give the same pointer, which lets callers compare types by pointer.
TypeInfoObject* infoObject(const TypeData& type, bool interfaceView) {
  static std::map<std::pair<const TypeData*, bool>, std::unique_ptr<TypeInfoObject>> objects;
  std::lock_guard lock(registryMutex());
  auto& slot = objects[{&type, interfaceView}];
  // Runs under the mutex, which is not recursive. The constructor only stores its arguments and
  // must not call back into infoObject or typeLibOf.
  if (!slot) slot = std::make_unique<TypeInfoObject>(type, interfaceView);
  return slot.get();
}

}  // namespace

ITypeLib* typeLibOf(const LibraryData& library) {
  static std::map<const LibraryData*, std::unique_ptr<TypeLibObject>> objects;
  std::lock_guard lock(registryMutex());
  auto& slot = objects[&library];
  if (!slot) slot = std::make_unique<TypeLibObject>(library);
  return slot.get();
}

ITypeInfo* typeInfoOf(const TypeData& type) { return infoObject(type, false); }

HRESULT typeLibOf(const LibraryData& library, ITypeLib** out) {
  if (!out) return E_POINTER;
  *out = typeLibOf(library);
  return S_OK;
}

HRESULT typeInfoOf(const TypeData& type, ITypeInfo** out) {
  if (!out) return E_POINTER;
  *out = typeInfoOf(type);
  return S_OK;
}

// Returns the first interface carrying both flags, or null for a type that is not a coclass.
const TypeData* defaultSource(const TypeData& coclass) {
  if (coclass.kind != TKIND_COCLASS) return nullptr;
  constexpr int32_t kDefaultSource = IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE;
  for (uint16_t i = 0; i < coclass.implCount; ++i) {
    // Comparing with the whole mask demands both bits: 1 (default only) and 2 (source only) fail,
    // while 3 matches, as does 7 with the restricted bit added.
    if ((coclass.impls[i].flags & kDefaultSource) == kDefaultSource) return coclass.impls[i].type;
  }
  return nullptr;
}

}  // namespace platform::com::typelib

HRESULT LoadRegTypeLib(REFGUID libid, WORD major, WORD minor, LCID, ITypeLib** lib) {
  if (!lib) return E_POINTER;
  *lib = nullptr;
  char version[16];
  // The version is written in hexadecimal, so 1.10 is looked up as "1.a". The longest text,
  // "ffff.ffff", takes 10 bytes with its terminator.
  std::snprintf(version, sizeof version, "%x.%x", static_cast<unsigned>(major), static_cast<unsigned>(minor));
  // The locale argument is not used: the lookup goes to the neutral locale, 0.
  const std::string key = "TypeLib\\" + platform::com::guidToString(libid) + "\\" + version + "\\0\\linux64";
  std::string path;
  // A missing key and an empty path give the same status, so an empty name never reaches the
  // loader.
  if (platform::com::readClassesRootText(key, "", path) != S_OK || path.empty()) return TYPE_E_LIBNOTREGISTERED;
  void* handle = nullptr;
  const HRESULT hr = platform::com::loadServerLibrary(path, &handle);
  if (FAILED(hr)) return hr;
  auto getter = reinterpret_cast<DllGetTypeLibFunction>(dlsym(handle, "DllGetTypeLib"));
  if (!getter) return TYPE_E_CANTLOADLIBRARY;
  // The getter's status goes to the caller unchanged, and *lib is already null should it fail
  // without writing it.
  return getter(libid, lib);
}
