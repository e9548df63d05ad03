#pragma once
// The host application as the engine sees it (IApplication): the main window named by
// HostMainWindowHandle. One object lives with the library; its counts hold no module lock, so that
// DllCanUnloadNow answers for controls and pages alone.

#include "engine/automation/lineforge_foundation.h"
#include "platform/com/dispatchimpl.h"
#include "platform/com/errorinfo.h"

class QWidget;

class CHostApplicationCOM final : public platform::com::DispatchImpl<IApplication>, public ISupportErrorInfo {
 public:
  // The library's one object.
  static CHostApplicationCOM& Instance();

  HRESULT QueryInterface(REFIID riid, void** object) override;
  ULONG AddRef() override { return ++count_; }
  ULONG Release() override { return count_ > 0 ? --count_ : 0; }

  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override { return riid == IID_IApplication ? S_OK : S_FALSE; }

  HRESULT get_Document(IDocument** pVal) override;
  HRESULT get_Name(BSTR* pVal) override;
  HRESULT get_FullName(BSTR* pVal) override;
  HRESULT get_Version(BSTR* pVal) override;
  HRESULT get_Visible(VARIANT_BOOL* pVal) override;
  HRESULT put_Visible(VARIANT_BOOL value) override;
  HRESULT get_Left(LONG* pVal) override;
  HRESULT put_Left(LONG value) override;
  HRESULT get_Top(LONG* pVal) override;
  HRESULT put_Top(LONG value) override;
  HRESULT get_Width(LONG* pVal) override;
  HRESULT put_Width(LONG value) override;
  HRESULT get_Height(LONG* pVal) override;
  HRESULT put_Height(LONG value) override;
  HRESULT get_WindowState(KvtWindowStateEnum* pVal) override;
  HRESULT put_WindowState(KvtWindowStateEnum value) override;
  HRESULT get_Parameters(IParameters** pVal) override;
  HRESULT get_Log(ILog** pVal) override;
  HRESULT get_Handle(LONG* pVal) override;
  HRESULT get_Application(IApplication** pVal) override;
  HRESULT Move(LONG Left, LONG Top) override;
  HRESULT Resize(LONG Width, LONG Height) override;
  HRESULT RegisterModelessDialog(LONG Handle) override;
  HRESULT UnregisterModelessDialog(LONG Handle) override;

 private:
  CHostApplicationCOM() = default;
  QWidget* window() const;
  ULONG count_ = 0;
};
