/*
 * Runs the engine's single application object: it registers the class kinds, builds their images,
 * passes log entries to the host and decides which events belong to modeless dialogs. The
 * constructor fills the registry and PrepareClassImages later walks it, so a kind registered after
 * that has no list image until the images are made again. Host hooks go through app_, and with no
 * host set they do nothing or return false.
 */
#include "engine/document/application.h"

#include "engine/automation/lineforge_foundation.h"
#include "engine/document/strings.h"
#include "platform/com/typeinfo.h"
#include "platform/text/cp1251.h"

#include <QThread>
#include <QWidget>

#include <algorithm>

bool CVTXMetaClassSet::Register(std::int32_t classId, std::uint32_t nameId, std::uint32_t iconId) {
  if (byId_.count(classId)) return false;
  // The size is read before the append, so it is the index the new entry is about to get.
  byId_.emplace(classId, entries_.size());
  entries_.emplace_back(classId, nameId, iconId);
  return true;
}

// The pointer leads into a vector, so a later Register may move the entries and leave it dangling.
const CVTXMetaClass* CVTXMetaClassSet::Lookup(std::int32_t classId) const {
  auto it = byId_.find(classId);
  return it == byId_.end() ? nullptr : &entries_[it->second];
}

void CVTXApplication::SetNotifyString(const std::string&) {}
bool CVTXApplication::HookLogEvent(CVTXLog&) { return false; }

CVTXApplicationCOM::CVTXApplicationCOM() {
  using namespace VTXGlobalNS;
  // Icon resource ids of the kinds; the order is the order of the class images.
  classes_.Register(ciText, IDS_TEXT, 24005);
  classes_.Register(ciLine, IDS_LINE, 24006);
  classes_.Register(ciArc, IDS_ARC, 24012);
  classes_.Register(ciRectangle, IDS_RECTANGLE, 24008);
  classes_.Register(ciPolygon, IDS_POLYGON, 24007);
  classes_.Register(ciComposition, IDS_COMPOSITION, 24011);
  classes_.Register(ciGroup, IDS_GROUP, 24009);
  classes_.Register(ciFolder, IDS_FOLDER, 24010);
  // The hook captures this, so the object must stay at its address for as long as logs_ can call
  // it.
  logs_.SetHook([this](CVTXLog& entry) { return HookLogEvent(entry); });
}

void CVTXApplicationCOM::SetNotifyString(const std::string& text) {
  if (app_) app_->SetNotifyString(text);
}

bool CVTXApplicationCOM::HookLogEvent(CVTXLog& entry) { return app_ && app_->HookLogEvent(entry); }

bool CVTXApplicationCOM::IsAutomationSwitch(const std::string& arg) {
  const std::string a = platform::text::upper(arg);
  return a == "/EMBEDDING" || a == "-EMBEDDING" || a == "/AUTOMATION" || a == "-AUTOMATION";
}

void CVTXApplicationCOM::CheckCommandLine(const std::vector<std::string>& args) {
  for (const auto& a : args) {
    if (IsAutomationSwitch(a)) startedByAutomation_ = true;
  }
}

void CVTXApplicationCOM::PrepareClassImages() {
  largeImages_.Clear();
  smallImages_.Clear();
  imageMap_.clear();
  // Both lists grow by one in step, so the index from the large list also holds for the small one.
  const auto add = [this](std::uint32_t iconId) {
    const int index = largeImages_.Add(EngineIcon(iconId, 32));
    smallImages_.Add(EngineIcon(iconId, 16));
    return index;
  };
  for (int overlay = 1; overlay <= 7; ++overlay) {
    const int index = add(kOverlayIconIds[overlay - 1]);
    largeImages_.SetOverlayImage(index, overlay);
    smallImages_.SetOverlayImage(index, overlay);
  }
  imageMap_[ciLayer] = add(kLayerIconId);
  // Overlays take 0 to 6 and the layer 7, so the kind at i lands on 8 + i: ciText on 8, ciFolder
  // on 15.
  for (std::size_t i = 0; i < classes_.GetCount(); ++i)
    imageMap_[classes_.GetAt(i).GetClass()] = add(classes_.GetAt(i).GetIconID());
}

QImage CVTXApplicationCOM::GetClassIcon(std::int32_t classId, bool small) const {
  std::uint32_t iconId = kLayerIconId;
  if (classId != ciLayer) {
    const CVTXMetaClass* kind = classes_.Lookup(classId);
    if (!kind) return {};
    iconId = kind->GetIconID();
  }
  return EngineIcon(iconId, small ? 16 : 32);
}

bool CVTXApplicationCOM::RegisterModelessDialog(QWidget* dialog) {
  if (!dialog || dialog->thread() != QThread::currentThread()) return false;
  if (std::find(modeless_.begin(), modeless_.end(), dialog) == modeless_.end()) modeless_.emplace_back(dialog);
  return true;
}

bool CVTXApplicationCOM::UnregisterModelessDialog(QWidget* dialog) {
  const auto it = std::find(modeless_.begin(), modeless_.end(), dialog);
  // A destroyed dialog leaves a null QPointer that would match a null argument, so null is refused
  // even when the search finds something.
  if (!dialog || it == modeless_.end()) return false;
  modeless_.erase(it);
  return true;
}

bool CVTXApplicationCOM::PreTranslateMessage(QObject* target, QEvent* event) {
  // Dead entries must go first, because the test below dereferences the pointers that remain.
  std::erase_if(modeless_, [](const QPointer<QWidget>& d) { return d.isNull(); });
  auto* widget = qobject_cast<QWidget*>(target);
  if (!widget || !event) return false;
  return std::any_of(modeless_.begin(), modeless_.end(),
                     [widget](const QPointer<QWidget>& d) { return d == widget || d->isAncestorOf(widget); });
}

platform::com::ComPtr<ITypeLib> CVTXApplicationCOM::GetTL() const {
  return platform::com::ComPtr<ITypeLib>(platform::com::typelib::typeLibOf(LineforgeFoundation::kLibrary));
}

CVTXApplicationCOM& GetCOMApplication() {
  static CVTXApplicationCOM app;
  return app;
}
