#pragma once
// Error information: the text that goes with a failing status, kept per thread.
//
// A failing member fills an ICreateErrorInfo, sets it with SetErrorInfo and returns its status;
// the caller takes it with GetErrorInfo, which empties the slot (a second read gives S_FALSE and
// null). Objects say through ISupportErrorInfo which of their interfaces do this.

#include <string_view>

#include "platform/com/com.h"

struct IErrorInfo : IUnknown {
  static constexpr IID iid = platform::com::guid("1CF2B120-547D-101B-8E65-08002B2BD119");
  virtual HRESULT GetGUID(GUID* iid) = 0;
  virtual HRESULT GetSource(BSTR* source) = 0;
  virtual HRESULT GetDescription(BSTR* description) = 0;
  virtual HRESULT GetHelpFile(BSTR* helpFile) = 0;
  virtual HRESULT GetHelpContext(DWORD* helpContext) = 0;
};

struct ICreateErrorInfo : IUnknown {
  static constexpr IID iid = platform::com::guid("22F03340-547D-101B-8E65-08002B2BD119");
  virtual HRESULT SetGUID(REFGUID iid) = 0;
  virtual HRESULT SetSource(LPOLESTR source) = 0;
  virtual HRESULT SetDescription(LPOLESTR description) = 0;
  virtual HRESULT SetHelpFile(LPOLESTR helpFile) = 0;
  virtual HRESULT SetHelpContext(DWORD helpContext) = 0;
};

struct ISupportErrorInfo : IUnknown {
  static constexpr IID iid = platform::com::guid("DF0B3D60-548F-101B-8E65-08002B2BD119");
  virtual HRESULT InterfaceSupportsErrorInfo(REFIID riid) = 0;
};

static_assert(platform::com::ComInterface<IErrorInfo>);
static_assert(platform::com::ComInterface<ICreateErrorInfo>);
static_assert(platform::com::ComInterface<ISupportErrorInfo>);

inline constexpr const IID& IID_IErrorInfo = IErrorInfo::iid;
inline constexpr const IID& IID_ICreateErrorInfo = ICreateErrorInfo::iid;
inline constexpr const IID& IID_ISupportErrorInfo = ISupportErrorInfo::iid;

// A new, empty error information object (it also answers IErrorInfo).
HRESULT CreateErrorInfo(ICreateErrorInfo** info);
// Replaces the calling thread's error information (null clears it). `reserved` must be 0.
HRESULT SetErrorInfo(ULONG reserved, IErrorInfo* info);
// Takes the calling thread's error information: S_OK with it, or S_FALSE and null when there is
// none. Either way the slot is empty afterwards.
HRESULT GetErrorInfo(ULONG reserved, IErrorInfo** info);

namespace platform::com {

// Sets error information (description, source, interface id) for the thread and returns `status`.
// When the information cannot be made the status is still returned.
HRESULT reportError(HRESULT status, REFIID iid, std::u16string_view source, std::u16string_view description);

}  // namespace platform::com
