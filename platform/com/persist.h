#pragma once
// Stream persistence of an object: hosts that keep objects inside their own storage ask for it.
// Streams themselves are not modelled: an object that stores nothing in them never reads one.

#include "platform/com/com.h"
#include "platform/com/guid.h"

#include <cstdint>

struct IStream;

struct IPersist : IUnknown {
  static constexpr IID iid = platform::com::guid("0000010C-0000-0000-C000-000000000046");
  virtual HRESULT GetClassID(CLSID* classId) = 0;
};

struct IPersistStreamInit : IPersist {
  static constexpr IID iid = platform::com::guid("7FD52380-4E07-101B-AE2D-08002B2EC713");
  // S_OK when there are unsaved changes, else S_FALSE.
  virtual HRESULT IsDirty() = 0;
  virtual HRESULT Load(IStream* stream) = 0;
  virtual HRESULT Save(IStream* stream, BOOL clearDirty) = 0;
  virtual HRESULT GetSizeMax(std::uint64_t* size) = 0;
  virtual HRESULT InitNew() = 0;
};

static_assert(platform::com::ComInterface<IPersist>);
static_assert(platform::com::ComInterface<IPersistStreamInit>);
