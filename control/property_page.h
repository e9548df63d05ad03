/*
 * Keeps the list of objects, the page's widget and the change flags between the calls SetObjects,
 * Activate and Apply.
 */
#pragma once
// The control's property page: border style and enabled state of the controls it is given.

#include "control/hosted_control.h"
#include "platform/com/comobject.h"
#include "platform/com/comptr.h"

#include <QPointer>
#include <QWidget>

#include <vector>

class QCheckBox;
class QComboBox;
struct ILineforgeControl;

class CLineforgePropertyPage : public IQtPropertyPage {
 public:
  using Interfaces = platform::com::InterfaceTable<IQtPropertyPage>;
  virtual ~CLineforgePropertyPage();

  HRESULT SetObjects(ULONG count, IUnknown** objects) override;
  HRESULT Activate(QWidget* parent) override;
  QWidget* Widget() override { return page_; }
  HRESULT IsPageDirty() override { return dirty_ ? S_OK : S_FALSE; }
  HRESULT Apply() override;
  HRESULT GetTitle(std::string& title, std::string& description) override;

 private:
  std::vector<platform::com::ComPtr<IUnknown>> objects_;
  // A parent widget may destroy the page first; the pointer then reads null and the destructor
  // deletes nothing.
  QPointer<QWidget> page_;
  QComboBox* border_ = nullptr;   // 201
  QCheckBox* enabled_ = nullptr;  // 202
  // Kept per field, so that Apply writes only what was touched; dirty_ is set along with either
  // one.
  bool borderChanged_ = false;
  bool enabledChanged_ = false;
  bool dirty_ = false;
};
