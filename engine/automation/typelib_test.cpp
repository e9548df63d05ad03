// The engine's type library read back through ITypeLib / ITypeInfo, and loaded by registration.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "engine/automation/lineforge_foundation_stubs.h"
#include "engine/automation/typelib.h"
#include "platform/com/bstr.h"
#include "platform/com/registry.h"

namespace fs = std::filesystem;
using platform::com::Bstr;
using platform::com::ComObject;
using platform::com::ComPtr;
using platform::com::typelib::typeInfoOf;
using platform::com::typelib::typeLibOf;

namespace {

// The pointer is borrowed: callers use it without releasing it.
ITypeLib* library() { return typeLibOf(LineforgeFoundation::kLibrary); }

// Without a member id the type's own name is returned. The outputs that are not wanted are passed
// as null, which GetDocumentation allows.
std::string nameOf(ITypeInfo* info, MEMBERID id = MEMBERID_NIL) {
  Bstr name;
  info->GetDocumentation(id, name.put(), nullptr, nullptr, nullptr);
  return name.utf8();
}

// Pairs GetTypeAttr with the ReleaseTypeAttr it requires. It takes no reference on the type, so
// the type must outlive it. In a one-line use the temporary lives to the end of the full
// expression, long enough to read a field.
struct Attr {
  explicit Attr(ITypeInfo* info) : info(info) { info->GetTypeAttr(&a); }
  ~Attr() { info->ReleaseTypeAttr(a); }
  const TYPEATTR* operator->() const { return a; }
  ITypeInfo* info;
  TYPEATTR* a = nullptr;
};

// Searches in library order and compares names exactly, including case. The result is null if no
// type matches, so callers check it before use or rely on the name being there.
ComPtr<ITypeInfo> typeNamed(const std::string& name) {
  for (UINT i = 0; i < library()->GetTypeInfoCount(); ++i) {
    ComPtr<ITypeInfo> info;
    library()->GetTypeInfo(i, info.put());
    if (nameOf(info.get()) == name) return info;
  }
  return nullptr;
}

// The function-table view of a dual interface.
ComPtr<ITypeInfo> vtableView(ITypeInfo* dispatchView) {
  HREFTYPE ref = 0;
  // Index -1 is the reserved value that leads from the dispatch view of a dual interface to its
  // function-table view.
  EXPECT_EQ(dispatchView->GetRefTypeOfImplType(static_cast<UINT>(-1), &ref), S_OK);
  ComPtr<ITypeInfo> view;
  EXPECT_EQ(dispatchView->GetRefTypeInfo(ref, view.put()), S_OK);
  return view;
}

}  // namespace

TEST(TypeLibrary, HoldsTheModelInOrderWithItsKindsAndFlags) {
  ITypeLib* lib = library();
  TLIBATTR* la = nullptr;
  ASSERT_EQ(lib->GetLibAttr(&la), S_OK);
  EXPECT_EQ(la->guid, LIBID_LineforgeFoundation);
  EXPECT_EQ(la->lcid, 0x0409u);
  EXPECT_EQ(la->wMajorVerNum, 1);
  EXPECT_EQ(la->wMinorVerNum, 0);
  lib->ReleaseTLibAttr(la);
  Bstr libName, libHelp;
  // Index -1 asks for the library's own name and help text instead of those of a type.
  EXPECT_EQ(lib->GetDocumentation(-1, libName.put(), libHelp.put(), nullptr, nullptr), S_OK);
  EXPECT_EQ(libName.utf8(), "LineforgeFoundation");
  EXPECT_EQ(libHelp.utf8(), "Lineforge Foundation Type Library");

  // The kinds counted below add up to this number: 35 dual interfaces, 2 dispinterfaces, 17
  // enumerations and 34 coclasses make 88.
  ASSERT_EQ(lib->GetTypeInfoCount(), 88u);
  int duals = 0, dispinterfaces = 0, enums = 0, values = 0, coclasses = 0;
  std::vector<std::string> creatable, hidden, extensible, sources;
  for (UINT i = 0; i < 88; ++i) {
    ComPtr<ITypeInfo> info;
    ASSERT_EQ(lib->GetTypeInfo(i, info.put()), S_OK);
    const std::string name = nameOf(info.get());
    const Attr a(info.get());
    if (a->wTypeFlags & TYPEFLAG_FCANCREATE) creatable.push_back(name);
    if (a->wTypeFlags & TYPEFLAG_FHIDDEN) hidden.push_back(name);
    switch (a->typekind) {
      case TKIND_DISPATCH:
        // Dual interfaces and pure dispinterfaces share one type kind; the dual flag tells them
        // apart.
        ++((a->wTypeFlags & TYPEFLAG_FDUAL) ? duals : dispinterfaces);
        if (!(a->wTypeFlags & TYPEFLAG_FNONEXTENSIBLE)) extensible.push_back(name);
        break;
      case TKIND_ENUM:
        ++enums;
        values += a->cVars;
        break;
      case TKIND_COCLASS:
        ++coclasses;
        for (UINT k = 0; k < a->cImplTypes; ++k) {
          INT flags = 0;
          HREFTYPE ref = 0;
          ComPtr<ITypeInfo> impl;
          ASSERT_EQ(info->GetImplTypeFlags(k, &flags), S_OK);
          ASSERT_EQ(info->GetRefTypeOfImplType(k, &ref), S_OK);
          ASSERT_EQ(info->GetRefTypeInfo(ref, impl.put()), S_OK);
          // Both flags together mark the default event interface of a coclass. The equality is
          // exact, so a default interface that is not a source is left out.
          if (flags == (IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE)) sources.push_back(name + ">" + nameOf(impl.get()));
        }
        break;
      default:
        // Any other kind fails the test, so an alias or a record cannot slip into the library
        // unnoticed.
        ADD_FAILURE() << name << " has kind " << a->typekind;
    }
  }
  EXPECT_EQ(duals, 35);
  EXPECT_EQ(dispinterfaces, 2);
  EXPECT_EQ(enums, 17);
  EXPECT_EQ(values, 266);
  EXPECT_EQ(coclasses, 34);
  // The lists were filled in library order, so these comparisons check the order as well as the
  // names.
  EXPECT_EQ(creatable, (std::vector<std::string>{"Document", "Window"}));
  EXPECT_EQ(hidden, (std::vector<std::string>{"IGraphicLibrary", "GraphicLibrary"}));
  EXPECT_EQ(extensible, (std::vector<std::string>{"IDocument"}));
  EXPECT_EQ(sources, (std::vector<std::string>{"Document>IDocumentEvents", "Window>IWindowEvents"}));

  // Anchors of the order.
  const std::map<UINT, std::string> at = {{0, "IApplication"}, {8, "KvtClassEnum"}, {9, "IGroup"},
                                          {32, "IDocumentEvents"}, {33, "IWindowEvents"}, {51, "KvtColorEnum"},
                                          {54, "Parameters"}, {85, "Document"}, {86, "Window"},
                                          {87, "Application"}};
  for (const auto& [index, name] : at) {
    Bstr n;
    lib->GetDocumentation(static_cast<INT>(index), n.put(), nullptr, nullptr, nullptr);
    EXPECT_EQ(n.utf8(), name) << index;
  }

  ComPtr<ITypeInfo> none;
  // Valid indexes end at 87, so 88 is the first one past the end.
  EXPECT_EQ(lib->GetTypeInfo(88, none.put()), TYPE_E_ELEMENTNOTFOUND);
  EXPECT_EQ(lib->GetTypeInfoOfGuid(platform::com::guid("00000000-1111-2222-3333-444444444444"), none.put()),
            TYPE_E_ELEMENTNOTFOUND);
  ASSERT_EQ(lib->GetTypeInfoOfGuid(CLSID_Document, none.put()), S_OK);
  EXPECT_EQ(nameOf(none.get()), "Document");
}

TEST(TypeLibrary, EveryInterfaceFillsItsSlotRange) {
  struct Range {
    const char* name;
    int first, last;  // first > last: no members of its own
  };
  // IUnknown and IDispatch take slots 0 to 6, so own members start at 7. IShape ends at 41 and the
  // shape kinds go on at 42; IClass ends at 33 and the class kinds go on at 34. An interface
  // without members is written 34, 33, which gives 33 - 34 + 1 = 0 functions.
  const Range ranges[] = {
      {"IApplication", 7, 30},     {"IDocument", 7, 71},       {"ILayers", 7, 13},      {"ILayer", 7, 33},
      {"IClasses", 7, 13},         {"IClass", 7, 33},          {"IShapes", 7, 13},      {"IShape", 7, 41},
      {"IGroup", 42, 45},          {"IStyles", 7, 59},         {"IPlugInLinks", 7, 12}, {"IPlugIn", 7, 13},
      {"IParameters", 7, 20},      {"IRect", 7, 20},           {"IPoint", 7, 11},       {"IGrid", 7, 22},
      {"IPlugIns", 7, 14},         {"IWindow", 7, 21},         {"ILog", 7, 13},         {"IMessage", 7, 12},
      {"ITextClass", 34, 34},      {"IText", 42, 47},          {"ILineClass", 34, 35},  {"ILine", 42, 58},
      {"IPolygonClass", 34, 35},   {"IPolygon", 42, 58},       {"IRectangleClass", 34, 34},
      {"IRectangle", 42, 51},      {"IGroupClass", 34, 35},    {"IFolderClass", 34, 33},
      {"ICompositionClass", 34, 39}, {"IComposition", 42, 48}, {"IArcClass", 34, 34},   {"IArc", 42, 59},
      {"IGraphicLibrary", 34, 33},
  };
  // Matches the number of dual interfaces in the library, so one added there needs a row here.
  ASSERT_EQ(std::size(ranges), 35u);
  for (const auto& r : ranges) {
    ComPtr<ITypeInfo> info = typeNamed(r.name);
    ASSERT_TRUE(info) << r.name;
    ComPtr<ITypeInfo> table = vtableView(info.get());
    const Attr a(table.get());
    EXPECT_EQ(a->typekind, TKIND_INTERFACE) << r.name;
    EXPECT_EQ(a->cFuncs, r.last - r.first + 1) << r.name;
    // The table size includes inherited slots, while cFuncs counts own members. IGroup has 4
    // functions in slots 42 to 45 but a table of 46 pointers.
    EXPECT_EQ(a->cbSizeVft, (r.last + 1) * sizeof(void*)) << r.name;
    for (UINT i = 0; i < a->cFuncs; ++i) {
      FUNCDESC* f = nullptr;
      ASSERT_EQ(table->GetFuncDesc(i, &f), S_OK);
      // Offsets are in bytes. The first function of IGroup sits at 42 times the pointer size,
      // which is 336 with 8-byte pointers.
      EXPECT_EQ(f->oVft, static_cast<SHORT>((r.first + static_cast<int>(i)) * sizeof(void*))) << r.name << " " << i;
      EXPECT_EQ(f->elemdescFunc.tdesc.vt, VT_HRESULT);
      if (std::string(r.name) == "IDocument") {
        EXPECT_NE(f->memid, 14) << "DISPID 14 is never assigned";
      }
      table->ReleaseFuncDesc(f);
    }
  }
  // The two event interfaces are pure dispinterfaces and have no slots of their own to check, so
  // their members are counted.
  EXPECT_EQ(Attr(typeNamed("IDocumentEvents").get())->cFuncs, 22);
  EXPECT_EQ(Attr(typeNamed("IWindowEvents").get())->cFuncs, 11);
}

TEST(TypeLibrary, EnumerationValues) {
  // These check the constants in the generated header at compile time; the table below checks the
  // values stored in the type library. Names may share a value: cpHead and cpBefore are both 0.
  static_assert(cpHead == 0 && cpBefore == 0 && cpTail == -1 && cpAfter == 1);
  static_assert(lmCutline == -1 && bsHatched == 2 && hsHorizontal == 0 && hsSolidDiamond == 52);
  static_assert(clRed == 0xFF0000 && clBlue == 0x0000FF && clDarkseagreen == 0x8FBC8B);
  static_assert(clMediumslatebluE == 0x7B68EE && scArrow == 32512 && ciArc == 1080);
  struct Expect {
    const char* type;
    // The position within the enumeration, not the value: cpTail stands at position 1 and has the
    // value -1.
    UINT index;
    const char* name;
    int32_t value;
    const char* help;  // null: none
  };
  const Expect cases[] = {
      {"KvtPosEnum", 0, "cpHead", 0, "Head Position"},
      {"KvtPosEnum", 1, "cpTail", -1, "Tail Position"},
      {"KvtPosEnum", 2, "cpBefore", 0, "Before Position"},
      {"KvtLogMessageTypeEnum", 0, "lmCutline", -1, nullptr},
      {"KvtBrushStyleEnum", 1, "bsHatched", 2, "Hatched"},
      {"KvtColorEnum", 85, "clMediumslatebluE", 0x7B68EE, nullptr},
      {"KvtColorEnum", 112, "clRed", 0xFF0000, nullptr},
      {"KvtColorEnum", 138, "clYellowgreen", 0x9ACD32, nullptr},
      {"KvtHatchStyleEnum", 52, "hsSolidDiamond", 52, nullptr},
      {"KvtStdCursorEnum", 0, "scArrow", 32512, nullptr},
      {"KvtClassEnum", 0, "ciError", 0, "Invalid Class"},
  };
  for (const auto& c : cases) {
    ComPtr<ITypeInfo> info = typeNamed(c.type);
    ASSERT_TRUE(info) << c.type;
    VARDESC* v = nullptr;
    ASSERT_EQ(info->GetVarDesc(c.index, &v), S_OK) << c.name;
    EXPECT_EQ(v->varkind, VAR_CONST);
    EXPECT_EQ(v->lpvarValue->vt, VT_I4);
    EXPECT_EQ(v->lpvarValue->lVal, c.value) << c.name;
    Bstr name, help;
    // Documentation is looked up by member id, which comes from the description; the description
    // is therefore released after this call.
    EXPECT_EQ(info->GetDocumentation(v->memid, name.put(), help.put(), nullptr, nullptr), S_OK);
    EXPECT_EQ(name.utf8(), c.name);
    // A missing help text reads back as an empty string, so null in the table is compared as one.
    EXPECT_EQ(help.utf8(), c.help ? c.help : "") << c.name;
    info->ReleaseVarDesc(v);
  }
  // The last entries tested above are at positions 138 and 52, so the counts are 139 and 53.
  EXPECT_EQ(Attr(typeNamed("KvtColorEnum").get())->cVars, 139);
  EXPECT_EQ(Attr(typeNamed("KvtHatchStyleEnum").get())->cVars, 53);
}

TEST(TypeLibrary, HelpStrings) {
  struct Expect {
    const char* type;
    MEMBERID id;
    const char* help;  // "" : none
  };
  // Help texts do not follow one pattern, so the table mixes generated-looking, descriptive and
  // absent ones. The id -4 is the standard one for the enumerator: ILog documents it and ILayers
  // does not.
  const Expect cases[] = {
      {"IShapes", 1, "property Count"},
      {"ILayers", 0, "method Item"},
      {"ILayers", -4, ""},
      {"ILog", -4, "property _NewEnum"},
      {"IWindowEvents", 1, "event MouseMove"},
      {"IStyles", 0x14, "property Alpha (0-255)"},
      {"IStyles", 0x18, "property Tension (> 0)"},
      {"IParameters", 4, ""},
      {"IParameters", 0, ""},
      {"IPoint", 3, "Creates an independent copy of the object"},
      {"IDocument", 27, "Coordinate transformation"},
      {"IDocument", 35, "method GetSelectedArea"},
      {"IDocument", 18, "Meters in the current unit of measurements"},
  };
  for (const auto& c : cases) {
    Bstr help;
    ASSERT_EQ(typeNamed(c.type)->GetDocumentation(c.id, nullptr, help.put(), nullptr, nullptr), S_OK) << c.type;
    EXPECT_EQ(help.utf8(), c.help) << c.type << " " << c.id;
  }
}

TEST(TypeLibrary, FunctionDescriptionsCarryTypesAndDefaults) {
  ComPtr<ITypeInfo> document = typeNamed("IDocument");
  // CreateLayer, slot 45: (Index long = -1, Name BSTR = "") -> ILayer.
  FUNCDESC* f = nullptr;
  // Functions are indexed from the interface's first own slot, so slot 45 is index 45 - 7 = 38.
  ASSERT_EQ(document->GetFuncDesc(45 - 7, &f), S_OK);
  EXPECT_EQ(f->memid, 26);
  EXPECT_EQ(f->funckind, FUNC_DISPATCH);
  // The dispatch view hides the HRESULT and shows the retval parameter as the return type. That
  // leaves two parameters and an ILayer pointer as the result.
  ASSERT_EQ(f->cParams, 2);
  EXPECT_EQ(f->lprgelemdescParam[0].tdesc.vt, VT_I4);
  // The flag is tested first, because the default value behind the next pointer is valid just when
  // it is set.
  ASSERT_TRUE(f->lprgelemdescParam[0].paramdesc.wParamFlags & PARAMFLAG_FHASDEFAULT);
  EXPECT_EQ(f->lprgelemdescParam[0].paramdesc.pparamdescex->varDefaultValue.lVal, -1);
  EXPECT_EQ(f->lprgelemdescParam[1].tdesc.vt, VT_BSTR);
  EXPECT_EQ(SysStringLen(f->lprgelemdescParam[1].paramdesc.pparamdescex->varDefaultValue.bstrVal), 0u);
  // An interface result is described in two steps: a pointer, then a user-defined type whose
  // reference has to be resolved through the same type info.
  ASSERT_EQ(f->elemdescFunc.tdesc.vt, VT_PTR);
  ASSERT_EQ(f->elemdescFunc.tdesc.lptdesc->vt, VT_USERDEFINED);
  ComPtr<ITypeInfo> layer;
  ASSERT_EQ(document->GetRefTypeInfo(f->elemdescFunc.tdesc.lptdesc->hreftype, layer.put()), S_OK);
  EXPECT_EQ(nameOf(layer.get()), "ILayer");
  document->ReleaseFuncDesc(f);

  // BackColor is an OLE_COLOR, from the standard library.
  ASSERT_EQ(document->GetFuncDesc(30 - 7, &f), S_OK);
  ComPtr<ITypeInfo> color;
  ASSERT_EQ(document->GetRefTypeInfo(f->elemdescFunc.tdesc.hreftype, color.put()), S_OK);
  EXPECT_EQ(nameOf(color.get()), "OLE_COLOR");
  EXPECT_EQ(Attr(color.get())->typekind, TKIND_ALIAS);
  document->ReleaseFuncDesc(f);

  // The function-table view keeps the HRESULT and the retval parameter.
  ComPtr<ITypeInfo> table = vtableView(document.get());
  // The same index gives the same method in the other view, now with a third parameter for the
  // result.
  ASSERT_EQ(table->GetFuncDesc(45 - 7, &f), S_OK);
  ASSERT_EQ(f->cParams, 3);
  EXPECT_EQ(f->lprgelemdescParam[2].paramdesc.wParamFlags, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL);
  table->ReleaseFuncDesc(f);
  BSTR names[4] = {};
  UINT count = 0;
  ASSERT_EQ(table->GetNames(26, names, 4, &count), S_OK);
  // The method's own name comes first and its three parameters follow, which makes four. The
  // caller receives these strings and has to free them.
  ASSERT_EQ(count, 4u);
  EXPECT_EQ(platform::com::bstrToUtf8(names[0]), "CreateLayer");
  EXPECT_EQ(platform::com::bstrToUtf8(names[3]), "pVal");
  for (BSTR n : names) SysFreeString(n);
}

TEST(TypeLibrary, FromAnObjectToItsEventInterfaceTheWayScriptSinksGo) {
  auto window = ComObject<LineforgeFoundation::stubs::IWindowStub>::create();
  ComPtr<ITypeInfo> info;
  ASSERT_EQ(window->GetTypeInfo(0, LOCALE_USER_DEFAULT, info.put()), S_OK);
  ComPtr<ITypeInfo> other;
  // An object describes its dispatch interface at index 0; other indexes are refused.
  EXPECT_EQ(window->GetTypeInfo(1, LOCALE_USER_DEFAULT, other.put()), DISP_E_BADINDEX);
  const GUID iid = Attr(info.get())->guid;
  EXPECT_EQ(iid, IID_IWindow);

  ComPtr<ITypeLib> lib;
  UINT index = 0;
  ASSERT_EQ(info->GetContainingTypeLib(lib.put(), &index), S_OK);
  // The position of IWindow in the library, counted from 0.
  EXPECT_EQ(index, 26u);
  // The first coclass in library order that implements the interface, then its default source.
  ComPtr<ITypeInfo> coclass;
  // The loop ends at the first coclass found. Since the object offers just its interface, the
  // coclass has to be found by searching the library for one that implements that IID.
  for (UINT i = 0; i < lib->GetTypeInfoCount() && !coclass; ++i) {
    TYPEKIND kind;
    lib->GetTypeInfoType(i, &kind);
    if (kind != TKIND_COCLASS) continue;
    ComPtr<ITypeInfo> c;
    lib->GetTypeInfo(i, c.put());
    for (UINT k = 0; k < Attr(c.get())->cImplTypes; ++k) {
      HREFTYPE ref;
      ComPtr<ITypeInfo> impl;
      c->GetRefTypeOfImplType(k, &ref);
      c->GetRefTypeInfo(ref, impl.put());
      if (Attr(impl.get())->guid == iid) coclass = c;
    }
  }
  ASSERT_TRUE(coclass);
  EXPECT_EQ(nameOf(coclass.get()), "Window");
  ComPtr<ITypeInfo> events;
  for (UINT k = 0; k < Attr(coclass.get())->cImplTypes; ++k) {
    INT flags = 0;
    coclass->GetImplTypeFlags(k, &flags);
    // Looks for the interface that is both default and source; the default interface alone
    // describes what the object implements, not what it fires.
    if (flags != (IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE)) continue;
    HREFTYPE ref;
    coclass->GetRefTypeOfImplType(k, &ref);
    coclass->GetRefTypeInfo(ref, events.put());
  }
  ASSERT_TRUE(events);
  EXPECT_EQ(Attr(events.get())->typekind, TKIND_DISPATCH);
  EXPECT_EQ(Attr(events.get())->guid, DIID_IWindowEvents);
  BSTR names[1] = {};
  UINT count = 0;
  ASSERT_EQ(events->GetNames(2, names, 1, &count), S_OK);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(platform::com::bstrToUtf8(names[0]), "LButtonDown");
  SysFreeString(names[0]);
  // An unknown member id is an error, so a sink cannot mistake it for an event without a name.
  EXPECT_EQ(events->GetNames(99, names, 1, &count), TYPE_E_ELEMENTNOTFOUND);
}

namespace {
// Makes a small COM object that answers class information for one coclass. The type data is a
// template argument, so two coclasses give two separate classes. The older interface is reached
// through the newer one that extends it.
template <const platform::com::typelib::TypeData& coclass>
class ClassInfo : public platform::com::typelib::ProvideClassInfo2Impl<coclass> {
 public:
  using Interfaces = platform::com::InterfaceTable<IProvideClassInfo2,
                                                   platform::com::Via<IProvideClassInfo, IProvideClassInfo2>>;
};
}  // namespace

TEST(TypeLibrary, ClassInformationNamesTheDefaultSource) {
  auto windowObject = ComObject<ClassInfo<LineforgeFoundation::kWindow>>::create();
  auto& window = *windowObject;
  // Preset to a GUID that is not expected, so the checks show that the call wrote its result and,
  // on failure, cleared it.
  GUID g = IID_IUnknown;
  EXPECT_EQ(window.GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &g), S_OK);
  EXPECT_EQ(g, DIID_IWindowEvents);
  EXPECT_EQ(window.GetGUID(2, &g), E_FAIL);
  EXPECT_EQ(g, GUID_NULL);
  ComPtr<ITypeInfo> info;
  ASSERT_EQ(window.GetClassInfo(info.put()), S_OK);
  EXPECT_EQ(Attr(info.get())->guid, CLSID_Window);

  auto layerObject = ComObject<ClassInfo<LineforgeFoundation::kLayer>>::create();
  auto& layer = *layerObject;
  g = IID_IUnknown;
  // Layer has no event interface, so the question itself is valid but has no answer: it fails and
  // the output is cleared.
  EXPECT_EQ(layer.GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &g), E_FAIL);
  EXPECT_EQ(g, GUID_NULL);
}

TEST(TypeLibrary, LoadsFromTheRegistryOnceTheEngineIsRegistered) {
  // The process id keeps test runs going on at the same time out of each other's directory.
  const fs::path dir = fs::temp_directory_path() / ("typelib_test_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // Set before the first registry call, so the lookups and registrations below work on a settings
  // file in the temporary directory.
  setenv("QELVAR_SETTINGS_FILE", (dir / "settings.ini").c_str(), 1);
  ComPtr<ITypeLib> lib;
  EXPECT_EQ(LoadRegTypeLib(LIBID_LineforgeFoundation, 1, 0, 0, lib.put()), TYPE_E_LIBNOTREGISTERED);

  // The flag chooses the direction: false registers the engine, and true near the end removes it
  // again.
  ASSERT_EQ(platform::com::callServerRegistration(ENGINE_MODULE_PATH, false), S_OK);
  ASSERT_EQ(LoadRegTypeLib(LIBID_LineforgeFoundation, 1, 0, 0, lib.put()), S_OK);
  EXPECT_EQ(lib->GetTypeInfoCount(), 88u);
  TLIBATTR* a = nullptr;
  lib->GetLibAttr(&a);
  EXPECT_EQ(a->guid, LIBID_LineforgeFoundation);
  lib->ReleaseTLibAttr(a);
  // A different major version counts as a different library, so the registered version 1 does not
  // satisfy a request for 2.
  EXPECT_EQ(LoadRegTypeLib(LIBID_LineforgeFoundation, 2, 0, 0, lib.put()), TYPE_E_LIBNOTREGISTERED);

  // A registered file that holds no type library.
  ASSERT_EQ(platform::com::registerTypeLibrary(LIBID_LineforgeFoundation, 1, 0, "x", PLATFORM_COM_PATH), S_OK);
  // The lookup now succeeds but the file cannot supply a library. That gives a different error
  // from a missing registration, so a caller can tell the two apart.
  EXPECT_EQ(LoadRegTypeLib(LIBID_LineforgeFoundation, 1, 0, 0, lib.put()), TYPE_E_CANTLOADLIBRARY);

  // Unregistering has to work although the registered path was changed above and no longer names
  // the engine.
  ASSERT_EQ(platform::com::callServerRegistration(ENGINE_MODULE_PATH, true), S_OK);
  EXPECT_EQ(LoadRegTypeLib(LIBID_LineforgeFoundation, 1, 0, 0, lib.put()), TYPE_E_LIBNOTREGISTERED);
  unsetenv("QELVAR_SETTINGS_FILE");
  fs::remove_all(dir);
}
