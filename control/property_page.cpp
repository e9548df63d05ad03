/*
 * Shows two settings of the given controls in a widget and writes back the ones the user touched.
 * SetObjects must come before Activate, which fills the fields from the controls; Apply then goes
 * through the same list. Three flags shared by Activate, its signal handlers and Apply tell which
 * fields to write.
 */
#include "control/property_page.h"

#include "control/control_strings.h"
#include "control/lineforge_activex.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>

using platform::com::ComPtr;

CLineforgePropertyPage::~CLineforgePropertyPage() { delete page_.data(); }

HRESULT CLineforgePropertyPage::SetObjects(ULONG count, IUnknown** objects) {
  if (count && !objects) return E_POINTER;
  objects_.clear();
  for (ULONG i = 0; i < count; ++i) objects_.emplace_back(objects[i]);
  return S_OK;
}

HRESULT CLineforgePropertyPage::Activate(QWidget* parent) {
  // A second Activate starts over: the old widget goes together with its combo box and check box,
  // and both pointers are set anew below.
  delete page_.data();
  // Dialog units of the page's layout at 8-point text: about 1.5 px across, 1.625 px down.
  page_ = new QWidget(parent);
  page_->resize(375, 81);
  auto* label = new QLabel(QStringLiteral("&Border Style:"), page_);
  label->setGeometry(9, 18, 81, 16);
  border_ = new QComboBox(page_);
  border_->setObjectName(QStringLiteral("201"));
  border_->setGeometry(128, 16, 108, 22);
  border_->addItems({QStringLiteral("Flat"), QStringLiteral("Etched"), QStringLiteral("Raised")});
  label->setBuddy(border_);
  enabled_ = new QCheckBox(QStringLiteral("&Enabled"), page_);
  enabled_->setObjectName(QStringLiteral("202"));
  enabled_->setGeometry(128, 45, 81, 20);

  ComPtr<ILineforgeControl> one;
  if (objects_.size() == 1 && objects_[0]) objects_[0]->QueryInterface(IID_ILineforgeControl, one.putVoid());
  if (one) {
    BorderStyleEnum style = bsFlat;
    VARIANT_BOOL on = VARIANT_FALSE;
    one->get_BorderStyle(&style);
    one->get_Enabled(&on);
    border_->setCurrentIndex(static_cast<int>(style));
    enabled_->setCheckState(on != VARIANT_FALSE ? Qt::Checked : Qt::Unchecked);
  } else {
    // With no single control to read, as with two selected, the fields show no value: no list
    // entry and a half-checked box.
    border_->setCurrentIndex(-1);
    enabled_->setTristate(true);
    enabled_->setCheckState(Qt::PartiallyChecked);
  }
  borderChanged_ = enabledChanged_ = dirty_ = false;
  // Connected after filling: only the user's changes count.
  QObject::connect(border_, &QComboBox::currentIndexChanged, page_, [this](int) {
    borderChanged_ = true;
    dirty_ = true;
  });
  QObject::connect(enabled_, &QCheckBox::clicked, page_, [this](bool) {
    // The first click on a half-checked box makes it checked; from then on it has only two states.
    enabled_->setTristate(false);
    enabledChanged_ = true;
    dirty_ = true;
  });
  page_->show();
  return S_OK;
}

HRESULT CLineforgePropertyPage::Apply() {
  for (const auto& object : objects_) {
    ComPtr<ILineforgeControl> control;
    if (!object || object->QueryInterface(IID_ILineforgeControl, control.putVoid()) != S_OK) continue;
    // Untouched fields are skipped, so controls that differ in border style keep their own when
    // only Enabled was changed. The list index is the style's number: Etched is written as 1.
    if (borderChanged_ && border_) {
      const int index = border_->currentIndex();
      control->put_BorderStyle(static_cast<BorderStyleEnum>(index < 0 ? 0 : index));
    }
    if (enabledChanged_ && enabled_) {
      control->put_Enabled(enabled_->checkState() == Qt::Checked ? VARIANT_TRUE : VARIANT_FALSE);
    }
  }
  borderChanged_ = enabledChanged_ = dirty_ = false;
  return S_OK;
}

HRESULT CLineforgePropertyPage::GetTitle(std::string& title, std::string& description) {
  title = control_strings::kPageTitle;
  description = control_strings::kPageDescription;
  return S_OK;
}
