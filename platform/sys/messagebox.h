#pragma once
// Message boxes through the toolkit, with a hook so that tests answer them instead of a person.

#include <functional>
#include <string>
#include <string_view>

class QWidget;

namespace platform::sys {

enum class MsgButtons { Ok, OkCancel, AbortRetryIgnore, YesNoCancel, YesNo, RetryCancel };
enum class MsgIcon { None, Critical, Question, Exclamation, Information };
enum class MsgResult { Ok = 1, Cancel, Abort, Retry, Ignore, Yes, No };

struct MessageBoxRequest {
  std::string text;   // system text
  std::string title;  // system text; empty: the application's name
  MsgButtons buttons = MsgButtons::Ok;
  MsgIcon icon = MsgIcon::None;
};

// Shows a modal message box and returns the button pressed (closing the box counts as Cancel
// where there is one, else as the only or last button).
MsgResult messageBox(const MessageBoxRequest& request, QWidget* parent = nullptr);

// While a hook is set, messageBox hands it the request instead of showing anything.
using MessageBoxHook = std::function<MsgResult(const MessageBoxRequest&)>;
void setMessageBoxHook(MessageBoxHook hook);

}  // namespace platform::sys
