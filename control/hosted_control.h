#pragma once
// How a Qt window hosts the map control: the control's private hosting interface, beside
// ILineforgeControl. The host activates the control on one of its widgets, sizes and focuses it,
// persists it through a property bag, and may freeze its events while it sets properties up.

#include "platform/com/com.h"
#include "platform/com/guid.h"
#include "platform/com/variant.h"
#include "platform/ui/property_bag.h"

#include <QRect>
#include <string>
#include <vector>

class QWidget;

struct IQtHostedControl : IUnknown {
  static constexpr IID iid = platform::com::guid("6C1B0E54-3F7A-4D2B-9E61-0B5A8C2D7F31");

  // Makes the control's window on `parent` over `rect` (a frame holding the map window) and opens
  // an empty document. S_FALSE when it is active already.
  virtual HRESULT Activate(QWidget* parent, const QRect& rect) = 0;
  // Destroys the control's window; the document is emptied and keeps no window.
  virtual HRESULT Deactivate() = 0;
  // The control's window (null while inactive).
  virtual QWidget* Window() = 0;
  // Moves and sizes the control's window; the extent follows at the window's resolution.
  virtual HRESULT SetRect(const QRect& rect) = 0;
  virtual HRESULT SetVisible(BOOL visible) = 0;
  // Gives the keyboard focus to the map window.
  virtual HRESULT Focus() = 0;

  // The persisted properties: _cx, _cy (extent in HIMETRIC), BorderStyle, Enabled.
  virtual HRESULT Load(const platform::ui::PropertyBag& bag) = 0;
  virtual HRESULT Save(platform::ui::PropertyBag& bag) = 0;
  // The extent in pixels at `dpi` (HIMETRIC × dpi ÷ 2540, rounded), and set from pixels.
  virtual QSize ExtentPixels(int dpi) = 0;
  virtual HRESULT SetExtentPixels(const QSize& size, int dpi) = 0;
  // S_OK when a property changed since the last Save or Load.
  virtual HRESULT IsDirty() = 0;

  // While frozen (counted), Enabled changes only the stored value.
  virtual HRESULT FreezeEvents(BOOL freeze) = 0;

  // Per-property browsing (BorderStyle only): its display text, its predefined strings and
  // cookies, and the value of a cookie. E_NOTIMPL for other properties.
  virtual HRESULT GetDisplayString(DISPID id, std::string& text) = 0;
  virtual HRESULT GetPredefinedStrings(DISPID id, std::vector<std::string>& texts, std::vector<DWORD>& cookies) = 0;
  virtual HRESULT GetPredefinedValue(DISPID id, DWORD cookie, VARIANT* value) = 0;
  // The class id of the control's property page.
  virtual HRESULT GetPage(CLSID* page) = 0;
};
static_assert(platform::com::ComInterface<IQtHostedControl>);

// The property page's private interface: the objects it edits, its widget, apply and dirty state.
struct IQtPropertyPage : IUnknown {
  static constexpr IID iid = platform::com::guid("6C1B0E54-3F7A-4D2B-9E61-0B5A8C2D7F32");
  // The objects the page edits (any number; each is asked for ILineforgeControl).
  virtual HRESULT SetObjects(ULONG count, IUnknown** objects) = 0;
  // Makes the page's widget on `parent` and fills it from the objects.
  virtual HRESULT Activate(QWidget* parent) = 0;
  virtual QWidget* Widget() = 0;
  // S_OK when the user changed something since the last Apply.
  virtual HRESULT IsPageDirty() = 0;
  virtual HRESULT Apply() = 0;
  // "General", "Sketchwell Control Properties".
  virtual HRESULT GetTitle(std::string& title, std::string& description) = 0;
};
static_assert(platform::com::ComInterface<IQtPropertyPage>);
