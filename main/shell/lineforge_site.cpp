// The main window's map control: the Lineforge control, created by class id from the user's class
// registry and hosted on the main window's map widget.

#include "control/hosted_control.h"
#include "main/shell/map_control_site.h"
#include "platform/com/registry.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace {

constexpr CLSID kLineforgeControl = platform::com::guid("DD627126-B587-4097-A987-3EBFE4A1CC31");

class LineforgeSite final : public QObject, public MapControlSite {
 public:
  ~LineforgeSite() override {
    if (hosted_ && window_) hosted_->Deactivate();
  }

  QWidget* CreateMapWindow(QWidget* parent) override {
    window_ = new QWidget(parent);
    window_->setObjectName(QStringLiteral("MapWindow"));
    window_->hide();
    platform::com::ComPtr<IDispatch> control;
    status_ = CoCreateInstance(kLineforgeControl, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, control.putVoid());
    if (FAILED(status_)) return window_;
    status_ = control->QueryInterface(IQtHostedControl::iid, hosted_.putVoid());
    if (FAILED(status_)) return window_;
    status_ = hosted_->Activate(window_, QRect(QPoint(0, 0), window_->size()));
    if (FAILED(status_)) {
      hosted_ = nullptr;
      return window_;
    }
    control_ = control;
    window_->installEventFilter(this);
    return window_;
  }

  platform::com::ComPtr<IDispatch> Control() override { return control_; }

  void SetVisible(bool visible) override {
    if (window_) window_->setVisible(visible);
  }

  bool Required() const override { return true; }

  HRESULT Status() const { return status_; }

 protected:
  // The control follows its place on the window: its size, and the focus given to the place.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == window_ && hosted_) {
      if (event->type() == QEvent::Resize) hosted_->SetRect(QRect(QPoint(0, 0), window_->size()));
      else if (event->type() == QEvent::FocusIn) hosted_->Focus();
    }
    return false;
  }

 private:
  QPointer<QWidget> window_;
  platform::com::ComPtr<IDispatch> control_;
  platform::com::ComPtr<IQtHostedControl> hosted_;
  HRESULT status_ = S_OK;
};

}  // namespace

std::unique_ptr<MapControlSite> LineforgeMapControlSite() { return std::make_unique<LineforgeSite>(); }
