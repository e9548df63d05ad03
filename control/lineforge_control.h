#pragma once
// The map control: one engine document shown in one map window. A host creates it by class id,
// activates it on a widget (IQtHostedControl) and takes its document and window (ILineforgeControl).

#include "control/hosted_control.h"
#include "control/lineforge_activex.h"
#include "engine/document/document.h"
#include "engine/document/document_holder.h"
#include "engine/document/vtx_wnd.h"
#include "platform/com/comobject.h"
#include "platform/com/dispatchimpl.h"
#include "platform/com/errorinfo.h"
#include "platform/com/typeinfo.h"

#include <QFrame>
#include <QPointer>

#include <cstdint>
#include <string>

// The host main window's handle (a widget id of platform/ui/handles.h) for the whole library:
// every control and the host-application object share it.
std::uint32_t& HostMainWindowHandle();

// The map window of a control: turns the viewport's mouse and key events into document points and
// the engine's Ev... operations. Wheel and middle button stay with CVTXWnd.
class CControlMapWnd final : public CVTXWnd {
 public:
  using CVTXWnd::CVTXWnd;
  void PrepareDC(QPainter&) override {}

 protected:
  bool ViewportInput(QEvent* event) override;
};

// The control's window: a frame whose contents the map window fills.
class CControlFrame final : public QFrame {
 public:
  explicit CControlFrame(QWidget* parent) : QFrame(parent) {}
  void SetMapWindow(QWidget* map) { map_ = map; }
  void ApplyBorder(std::int32_t style);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QPointer<QWidget> map_;
};

class CLineforgeControl : public platform::com::DispatchImpl<ILineforgeControl>,
                          public ISupportErrorInfo,
                          public platform::com::typelib::ProvideClassInfo2Impl<LineforgeActiveX::kLineforgeControl>,
                          public IQtHostedControl,
                          private IVTXDocumentHolder {
 public:
  using Interfaces = platform::com::InterfaceTable<
      ILineforgeControl, platform::com::Via<IDispatch, ILineforgeControl>, ISupportErrorInfo,
      platform::com::Via<IProvideClassInfo, IProvideClassInfo2>, IProvideClassInfo2, IQtHostedControl>;

  CLineforgeControl();
  ~CLineforgeControl() override;
  CLineforgeControl(const CLineforgeControl&) = delete;
  CLineforgeControl& operator=(const CLineforgeControl&) = delete;

  // --- ILineforgeControl ---
  HRESULT put_BorderStyle(BorderStyleEnum value) override;
  HRESULT get_BorderStyle(BorderStyleEnum* pVal) override;
  HRESULT put_Enabled(VARIANT_BOOL value) override;
  HRESULT get_Enabled(VARIANT_BOOL* pVal) override;
  HRESULT get_Document(IDocument** pVal) override;
  HRESULT get_MainWindowHandle(LONG* pVal) override;
  HRESULT put_MainWindowHandle(LONG value) override;
  HRESULT get_Window(IWindow** pVal) override;
  HRESULT get_DocumentIE(IDocument** pVal) override { return get_Document(pVal); }
  HRESULT get_WindowIE(IWindow** pVal) override { return get_Window(pVal); }
  HRESULT AboutBox() override;

  // --- ISupportErrorInfo ---
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override {
    return riid == IID_ILineforgeControl ? S_OK : S_FALSE;
  }

  // --- IQtHostedControl ---
  HRESULT Activate(QWidget* parent, const QRect& rect) override;
  HRESULT Deactivate() override;
  QWidget* Window() override { return frame_; }
  HRESULT SetRect(const QRect& rect) override;
  HRESULT SetVisible(BOOL visible) override;
  HRESULT Focus() override;
  HRESULT Load(const platform::ui::PropertyBag& bag) override;
  HRESULT Save(platform::ui::PropertyBag& bag) override;
  QSize ExtentPixels(int dpi) override;
  HRESULT SetExtentPixels(const QSize& size, int dpi) override;
  HRESULT IsDirty() override { return dirty_ ? S_OK : S_FALSE; }
  HRESULT FreezeEvents(BOOL freeze) override;
  HRESULT GetDisplayString(DISPID id, std::string& text) override;
  HRESULT GetPredefinedStrings(DISPID id, std::vector<std::string>& texts, std::vector<DWORD>& cookies) override;
  HRESULT GetPredefinedValue(DISPID id, DWORD cookie, VARIANT* value) override;
  HRESULT GetPage(CLSID* page) override;

  CControlMapWnd* MapWindow() const { return mapWnd_; }

 private:
  // --- IVTXDocumentHolder: what the document tells its host ---
  void EvScaleChanged() override {}
  void EvScrollChanged() override {}
  void EvDocumentOpened() override {}
  void EvLayerCreate(CVTXLayer*) override {}
  void EvLayerChange(CVTXLayer*) override { actualize(); }
  void EvLayerDelete(CVTXLayer*) override { actualize(); }
  void EvLayerListChanged(CVTXLayer*, int) override { actualize(); }
  void EvLayerNowCurrent(CVTXLayer*, int) override {}
  void EvCurLayerChanged() override {}
  void EvGridChanged() override {}
  void EvTypeCreate(CVTXType*) override {}
  void EvTypeChange(CVTXType*) override { actualize(); }
  void EvTypeDelete(CVTXType*) override { actualize(); }
  void EvTypeNowCurrent(CVTXType*, int) override {}
  void EvCurTypeChanged() override {}
  void EvSemanticTreeChanged(CVTXLayer*, CVTXType*, int) override {}
  void EvDrawOrderChanged(CVTXLayer*, CVTXType*, int) override { actualize(); }
  void EvSelectionChanging(CVTXObject*, unsigned) override {}
  void EvSelectionChanged(CVTXObject*, unsigned) override {}
  void EvObjectCreate(CVTXObject*) override {}
  void EvObjectDelete(CVTXObject*) override {}
  void EvObjectChange(CVTXObject*) override {}
  void EvConnectionCreate(CVTXObject*, CVTXObject*) override {}
  void EvConnectionDelete(CVTXObject*, CVTXObject*) override {}
  void EvDisplayChange() override { actualize(); }
  // The host never saves the map document: it reads as unmodified whatever is set.
  bool IsChanged() override { return false; }
  void SetChangedFlag(bool) override {}
  const char* GetStorage() override { return storage_.c_str(); }
  void SetStorage(const char* path) override { storage_ = path ? path : ""; }

  void actualize();
  void layoutMapWindow();

  platform::com::ComObject<CVTXDocumentCOM>* document_ = nullptr;
  platform::com::ComPtr<IDocument> documentInterface_;
  CControlFrame* frame_ = nullptr;
  CControlMapWnd* mapWnd_ = nullptr;
  std::string storage_;
  std::int32_t borderStyle_ = 1;
  bool enabled_ = true;
  bool dirty_ = false;
  int frozen_ = 0;
  // HIMETRIC: two inches until the host says otherwise.
  std::int32_t extentX_ = 5080;
  std::int32_t extentY_ = 5080;
};
