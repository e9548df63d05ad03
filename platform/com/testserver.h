/*
 * Shares the widget's interface, ids and names between the server library and the tests that load
 * it, so both sides agree on them. The registry tests also spell several of these values out as
 * text, which must match.
 */
#pragma once
// What the registry tests' server library serves.

#include "platform/com/com.h"

struct ITestWidget : IUnknown {
  static constexpr IID iid = platform::com::guid("3F1B2C4D-5E6F-4A7B-8C9D-0E1F2A3B4C5D");
  virtual HRESULT Answer(int32_t* value) = 0;
};

inline constexpr CLSID CLSID_TestWidget = platform::com::guid("7D3A9E21-4B6C-4F8D-A1E2-3C4B5D6E7F80");
inline constexpr GUID LIBID_TestWidget = platform::com::guid("7D3A9E21-4B6C-4F8D-A1E2-3C4B5D6E7F81");
inline constexpr GUID CATID_TestWidgets = platform::com::guid("7D3A9E21-4B6C-4F8D-A1E2-3C4B5D6E7F82");
inline constexpr const char* kTestWidgetProgId = "QelvarTest.Widget.1";
inline constexpr const char* kTestWidgetIndependentProgId = "QelvarTest.Widget";
