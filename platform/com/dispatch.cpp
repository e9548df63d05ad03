/*
 * Clears an exception record so that a second clear finds only null texts.
 */
#include "platform/com/dispatch.h"

#include "platform/com/bstr.h"

void ClearExcepInfo(EXCEPINFO* info) {
  if (!info) return;
  SysFreeString(info->bstrSource);
  SysFreeString(info->bstrDescription);
  SysFreeString(info->bstrHelpFile);
  *info = EXCEPINFO{};
}
