/*
 * Tests the platform layer's error texts and last error, the conversion of SIDs between text and
 * bytes, and the replacing of the terminal services provider. The parts meet in the last error: a
 * failing conversion or fallback call returns a plain failure value and leaves the reason there.
 * It is kept per thread, so it has to be read on the thread that made the call.
 */
#include <gtest/gtest.h>

#include "Platform.Errors.h"
#include "Platform.Provider.h"
#include "Platform.Security.h"
#include "Platform.Wts.h"

#include <thread>

using namespace platform;

namespace
{
TEST(PlatformErrors, MessageTableAndThreadLocalLastError)
{
    EXPECT_EQ(SystemErrorMessage(5), "Access is denied.");
    EXPECT_EQ(SystemErrorMessage(53), "The network path was not found.");
    EXPECT_EQ(SystemErrorMessage(1460), "This operation returned because the timeout period expired.");
    EXPECT_EQ(SystemErrorMessage(1722), "The RPC server is unavailable.");
    EXPECT_EQ(SystemErrorMessage(7022), "The specified session cannot be found.");
    EXPECT_EQ(SystemErrorMessage(99999), "Unknown error 99999.");

    SetLastError(5);
    // Starts at 1, so the 0 below can only come from the new thread, which has its own last error
    // and does not see the 5 set here.
    uint32_t seenByOtherThread = 1;
    std::thread([&] { seenByOtherThread = GetLastError(); }).join();
    EXPECT_EQ(seenByOtherThread, 0u);
    EXPECT_EQ(GetLastError(), 5u);
}

TEST(PlatformSecurity, SidTextRoundTrips)
{
    // The last text has an authority too large for 32 bits, which is written in hexadecimal. The
    // round trip has to give back that same form, capital digits included.
    const std::u16string texts[] = {u"S-1-5-18", u"S-1-5-21-3623811015-3361044348-30300820-1013", u"S-1-5-90-0-3",
                                    u"S-1-0x123456789ABC-7"};
    for (const auto& text : texts)
    {
        std::vector<uint8_t> sid;
        ASSERT_TRUE(ConvertStringSidToSid(text, sid));
        EXPECT_TRUE(IsValidSid(sid));
        std::u16string back;
        ASSERT_TRUE(ConvertSidToStringSid(sid, back));
        EXPECT_EQ(back, text);
    }
    std::vector<uint8_t> sid;
    ASSERT_TRUE(ConvertStringSidToSid(u"S-1-5-18", sid));
    // Revision 1, a count of 1, the authority 5 in six bytes with the highest first, then the
    // sub-authority 18 in four bytes with the lowest first.
    EXPECT_EQ(sid, (std::vector<uint8_t>{1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0}));
}

TEST(PlatformSecurity, MalformedSidsFailWithInvalidSid)
{
    // 4294967296 is one more than a 32-bit sub-authority can hold, and the last text has 16
    // sub-authorities where a SID allows 15.
    for (const std::u16string text : {u"", u"S-1", u"S-2-5-18", u"S-1-5-", u"S-1-5-x", u"S-1-5-4294967296",
                                      u"S-1-5-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15-16"})
    {
        std::vector<uint8_t> sid;
        // Copying character by character is enough for the message, since these texts are plain
        // ASCII.
        EXPECT_FALSE(ConvertStringSidToSid(text, sid)) << std::string(text.begin(), text.end());
        EXPECT_EQ(GetLastError(), ERROR_INVALID_SID);
    }
    std::u16string text;
    EXPECT_FALSE(ConvertSidToStringSid({1, 2, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0}, text)); // count says 2, holds 1
    EXPECT_FALSE(ConvertSidToStringSid({}, text));
}

// Keeps no record of its calls. It reports success and leaves the output arguments untouched; the
// test recognises it by the handle 42.
class TRecordingWtsApi : public IWtsApi
{
public:
    WtsHandle OpenServer(const std::u16string&) override { return 42; }
    void CloseServer(WtsHandle) override {}
    bool EnumerateSessionsEx(WtsHandle, std::vector<WtsSessionInfo1>&) override { return Succeed(); }
    bool QuerySessionInfo(WtsHandle, uint32_t, WtsInfo&) override { return Succeed(); }
    bool QuerySessionInfoEx(WtsHandle, uint32_t, WtsInfoExLevel1&) override { return Succeed(); }
    bool QueryClientInfo(WtsHandle, uint32_t, WtsClientInfo&) override { return Succeed(); }
    bool EnumerateProcessesEx(WtsHandle, uint32_t, std::vector<WtsProcessInfoEx>&) override { return Succeed(); }
    bool DisconnectSession(WtsHandle, uint32_t, bool) override { return Succeed(); }
    bool LogoffSession(WtsHandle, uint32_t, bool) override { return Succeed(); }
    bool SendMessage(WtsHandle, uint32_t, const std::u16string&, const std::u16string&, uint32_t, uint32_t, uint32_t&,
                     bool) override
    {
        return Succeed();
    }
    bool ShutdownSystem(WtsHandle, uint32_t) override { return Succeed(); }
    bool TerminateProcess(WtsHandle, uint32_t, uint32_t) override { return Succeed(); }
};

TEST(PlatformProviders, FallbackFailsAndScopedProviderRestores)
{
    // Handle 0 means failure. With no provider installed the fallback answers, and the reason is
    // in the last error.
    EXPECT_EQ(WtsApi()->OpenServer(u"any"), 0u);
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    {
        // Installed through the setter for this block only; the call after the block gets 0 again,
        // so the fallback is back.
        ScopedProvider<IWtsApi> scoped(&SetWtsApi, std::make_shared<TRecordingWtsApi>());
        EXPECT_EQ(WtsApi()->OpenServer(u"any"), 42u);
    }
    EXPECT_EQ(WtsApi()->OpenServer(u"any"), 0u);
}
} // namespace
