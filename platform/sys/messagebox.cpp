/*
 * Translates a request's button set and icon into toolkit values, runs the box modally and
 * translates the pressed button back. A hook, kept in one function-local variable, is consulted
 * first and bypasses the toolkit entirely. The button tables must agree: a button offered by
 * buttonsOf but missing from resultOf would be reported as Cancel.
 */
#include "platform/sys/messagebox.h"

#include "platform/text/qstring.h"

#include <QApplication>
#include <QMessageBox>

namespace platform::sys {
namespace {

// A local static is built on first use, so a hook can be set even during static initialisation of
// other code.
MessageBoxHook& hook() {
  static MessageBoxHook h;
  return h;
}

struct ButtonSet {
  QMessageBox::StandardButtons buttons;
  QMessageBox::StandardButton escape;  // what closing the box means
};

ButtonSet buttonsOf(MsgButtons b) {
  using Q = QMessageBox;
  switch (b) {
    case MsgButtons::Ok: return {Q::Ok, Q::Ok};
    case MsgButtons::OkCancel: return {Q::Ok | Q::Cancel, Q::Cancel};
    // This set has no Cancel button, so closing the box has to mean one of the three: Ignore.
    case MsgButtons::AbortRetryIgnore: return {Q::Abort | Q::Retry | Q::Ignore, Q::Ignore};
    case MsgButtons::YesNoCancel: return {Q::Yes | Q::No | Q::Cancel, Q::Cancel};
    case MsgButtons::YesNo: return {Q::Yes | Q::No, Q::No};
    case MsgButtons::RetryCancel: return {Q::Retry | Q::Cancel, Q::Cancel};
  }
  // Reached only by a value outside the enumeration, which then gets a plain Ok box.
  return {Q::Ok, Q::Ok};
}

QMessageBox::Icon iconOf(MsgIcon i) {
  switch (i) {
    case MsgIcon::None: return QMessageBox::NoIcon;
    case MsgIcon::Critical: return QMessageBox::Critical;
    case MsgIcon::Question: return QMessageBox::Question;
    case MsgIcon::Exclamation: return QMessageBox::Warning;
    case MsgIcon::Information: return QMessageBox::Information;
  }
  return QMessageBox::NoIcon;
}

MsgResult resultOf(QMessageBox::StandardButton b) {
  switch (b) {
    case QMessageBox::Ok: return MsgResult::Ok;
    case QMessageBox::Abort: return MsgResult::Abort;
    case QMessageBox::Retry: return MsgResult::Retry;
    case QMessageBox::Ignore: return MsgResult::Ignore;
    case QMessageBox::Yes: return MsgResult::Yes;
    case QMessageBox::No: return MsgResult::No;
    default: return MsgResult::Cancel;
  }
}

}  // namespace

// Passing an empty function removes the hook, and messageBox shows real boxes again.
void setMessageBoxHook(MessageBoxHook h) { hook() = std::move(h); }

MsgResult messageBox(const MessageBoxRequest& request, QWidget* parent) {
  // Returning here means a hooked call needs no application object.
  if (hook()) return hook()(request);
  const ButtonSet set = buttonsOf(request.buttons);
  const QString title = request.title.empty() ? QApplication::applicationDisplayName()
                                              : platform::text::toQString(request.title);
  QMessageBox box(iconOf(request.icon), title, platform::text::toQString(request.text), set.buttons, parent);
  // Set explicitly because the toolkit would otherwise pick the escape button by its own rules,
  // and may find none.
  box.setEscapeButton(set.escape);
  const int pressed = box.exec();
  return resultOf(static_cast<QMessageBox::StandardButton>(pressed));
}

}  // namespace platform::sys
