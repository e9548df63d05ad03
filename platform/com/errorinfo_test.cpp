/*
 * Exercises the error slot that reportError fills and GetErrorInfo empties. One test follows a
 * report through a first read and a second, another looks at the slot from a second thread before
 * clearing it, and the last builds an error object directly and never touches the slot.
 */
#include "platform/com/errorinfo.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/com/bstr.h"
#include "platform/com/comptr.h"

namespace {

using platform::com::Bstr;
using platform::com::ComPtr;

const IID kSomeInterface = platform::com::guid("0C1D2E3F-4A5B-4C6D-8E9F-A0B1C2D3E4F5");

TEST(ErrorInfo, ReadsBackOnceThenNothing) {
  EXPECT_EQ(platform::com::reportError(static_cast<HRESULT>(0x800A6001), kSomeInterface, u"Sketch",
                                       u"Объект разрушен"),
            static_cast<HRESULT>(0x800A6001));
  ComPtr<IErrorInfo> info;
  ASSERT_EQ(GetErrorInfo(0, info.put()), S_OK);
  ASSERT_TRUE(info);
  Bstr description, source;
  GUID iid{};
  EXPECT_EQ(info->GetDescription(description.put()), S_OK);
  EXPECT_EQ(info->GetSource(source.put()), S_OK);
  EXPECT_EQ(info->GetGUID(&iid), S_OK);
  EXPECT_EQ(description.view(), u"Объект разрушен");
  EXPECT_EQ(source.view(), u"Sketch");
  EXPECT_EQ(iid, kSomeInterface);

  ComPtr<IErrorInfo> again;
  // The first GetErrorInfo took the object out of the slot, so a second call reports S_FALSE and
  // hands back no pointer.
  EXPECT_EQ(GetErrorInfo(0, again.put()), S_FALSE);
  EXPECT_FALSE(again);
}

TEST(ErrorInfo, SlotBelongsToOneThreadAndSettingNullClearsIt) {
  platform::com::reportError(E_FAIL, kSomeInterface, u"here", u"mine");
  HRESULT seenThere = E_UNEXPECTED;
  bool emptyThere = false;
  std::thread([&] {
    // Starts as a non-null dummy that is never dereferenced: only a GetErrorInfo that writes null
    // on S_FALSE can make emptyThere true.
    IErrorInfo* there = reinterpret_cast<IErrorInfo*>(1);
    seenThere = GetErrorInfo(0, &there);
    emptyThere = there == nullptr;
  }).join();
  EXPECT_EQ(seenThere, S_FALSE);
  EXPECT_TRUE(emptyThere);

  // This thread's slot still holds "mine" here, so the S_FALSE below comes from this call.
  EXPECT_EQ(SetErrorInfo(0, nullptr), S_OK);
  ComPtr<IErrorInfo> info;
  EXPECT_EQ(GetErrorInfo(0, info.put()), S_FALSE);
}

TEST(ErrorInfo, CreatedObjectServesBothFaces) {
  ComPtr<ICreateErrorInfo> create;
  ASSERT_EQ(CreateErrorInfo(create.put()), S_OK);
  create->SetDescription(nullptr);
  create->SetHelpContext(12);
  auto info = create.as<IErrorInfo>();
  ASSERT_TRUE(info);
  Bstr text;
  EXPECT_EQ(info->GetDescription(text.put()), S_OK);
  EXPECT_EQ(text.get(), nullptr);
  DWORD context = 0;
  info->GetHelpContext(&context);
  EXPECT_EQ(context, 12u);
  EXPECT_EQ(info->GetSource(nullptr), E_POINTER);
}

}  // namespace
