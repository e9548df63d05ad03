#pragma once
// The class registry: creating objects by class id or ProgID, and the keys servers register.
//
// Classes come from two places. Registrations made in this process (tests, servers linked into the
// program) are looked up first. Then the classes root of the user's settings store, where
//   CLSID\{clsid}                       the class's description
//   CLSID\{clsid}\InprocServer32        absolute path of the server library; ThreadingModel "Apartment"
//   CLSID\{clsid}\ProgID                its ProgID (and VersionIndependentProgID)
//   <ProgID>\CLSID, <ProgID>\CurVer     the class id; the current versioned ProgID
//   TypeLib\{libid}\<major>.<minor>\0\linux64   the type library's file
//   Component Categories\{catid}        value "409" (the locale in hex): the category's description
// Servers are in-process only: shared libraries exporting DllGetClassObject (see server.h).
//
// A server library is loaded only from an absolute path to a regular file owned by the user or root
// and not writable by group or others: the registry is per user, but the file it names runs with
// the user's rights. Libraries stay loaded until the process ends. There is no aggregation.
//
// Names and texts here are system text (Windows-1251); paths are the file system's bytes.

#include <string>
#include <string_view>

#include "platform/com/com.h"

inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
inline constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
inline constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
inline constexpr DWORD CLSCTX_INPROC = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;
inline constexpr DWORD CLSCTX_ALL = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER;

// The factory of a class. REGDB_E_CLASSNOTREG when no in-process server is known for it;
// CO_E_DLLNOTFOUND, E_ACCESSDENIED, CO_E_ERRORINDLL when its library cannot be used.
HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void* serverInfo, REFIID riid, void** object);
// A new object of the class; CLASS_E_NOAGGREGATION when `outer` is given.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** object);
// CO_E_CLASSSTRING for an unknown ProgID.
HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid);
// The ProgID, allocated with CoTaskMemAlloc; REGDB_E_CLASSNOTREG when the class has none.
HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* progId);

namespace platform::com {

// ---- classes served by this process ----

// Makes `factory` the class's factory for this process (replacing an earlier one); `progId`, when
// given, names the class too.
HRESULT registerClassObject(REFCLSID clsid, IClassFactory* factory, std::string_view progId = {});
HRESULT revokeClassObject(REFCLSID clsid);

// ---- server libraries ----

// The load policy above: S_OK, CO_E_DLLNOTFOUND (relative or missing path, not a regular file) or
// E_ACCESSDENIED (wrong owner or permissions).
HRESULT checkServerFile(const std::string& path);
// Loads a server library once (policy first; CO_E_ERRORINDLL when it is no loadable library) and
// gives its handle for dlsym.
HRESULT loadServerLibrary(const std::string& path, void** handle);
// Calls the library's DllRegisterServer or DllUnregisterServer; CO_E_ERRORINDLL when it has none.
HRESULT callServerRegistration(const std::string& path, bool unregister);
// The path of the library (or program) holding `address`; servers find their own file this way.
std::string modulePathOf(const void* address);

// ---- what servers write ----

struct ServerClass {
  CLSID clsid{};
  std::string description;
  std::string progId;                    // versioned, e.g. "Vendor.Thing.1"; may be empty
  std::string versionIndependentProgId;  // e.g. "Vendor.Thing"; empty: progId serves as both
  std::string modulePath;                // absolute path of the server library
  std::string threadingModel = "Apartment";
};

// Writes the class's CLSID and ProgID keys (its CLSID key is removed first, so no stale value stays).
HRESULT registerServerClass(const ServerClass& c);
// Removes the keys registerServerClass wrote, and parents left empty by that.
HRESULT unregisterServerClass(const ServerClass& c);

HRESULT registerTypeLibrary(REFGUID libid, WORD major, WORD minor, std::string_view description,
                            std::string_view path);
HRESULT unregisterTypeLibrary(REFGUID libid, WORD major, WORD minor);

// E_INVALIDARG for a description of 128 characters or more.
HRESULT registerCategory(REFGUID catid, LCID locale, std::string_view description);
HRESULT unregisterCategory(REFGUID catid);

// Any other key of the classes root ("MyThing\\Sub"); writing creates the key. Deleting a key
// that is not there succeeds; keys above it left empty are removed too.
HRESULT setClassesRootText(std::string_view keyPath, std::string_view valueName, std::string_view text);
HRESULT createClassesRootKey(std::string_view keyPath);
HRESULT deleteClassesRootTree(std::string_view keyPath);
// S_FALSE (and empty text) when the value is not there.
HRESULT readClassesRootText(std::string_view keyPath, std::string_view valueName, std::string& text);

// A short name for a status ("E_ACCESSDENIED"), or its hexadecimal form.
std::string statusText(HRESULT status);

}  // namespace platform::com
