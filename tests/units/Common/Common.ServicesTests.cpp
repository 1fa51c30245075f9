#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <thread>

#include "Common.Services.h"
#include "General.Manager.h"
#include "LangChanger.Core.h"
#include "Settings.Manager.h"

namespace
{
// A thread that translates while the engine is released (a counter set-up left running at program end):
// each look-up holds a share of the engine, so the release never frees it under the reader. (Before, T read
// a raw pointer that ReleaseInstance deleted; the address sanitizer reports that as a use after free.)
TEST(ServicesLifetime, ATranslationOnAnotherThreadOutlivesTheEnginesRelease)
{
    std::atomic<bool> stop{false};
    std::atomic<int> lookups{0};
    std::thread reader(
        [&]
        {
            while (!stop.load())
            {
                if (TLangChanger::T(QStringLiteral("Cancel")) != QStringLiteral("Cancel"))
                    ADD_FAILURE();
                ++lookups;
            }
        });
    for (int i = 0; i < 2000 || lookups.load() < 1000; ++i)
    {
        TLangChanger::Instance().SetSeparator(QStringLiteral(";"));
        TLangChanger::ReleaseInstance();
    }
    stop = true;
    reader.join();
}

// Once the program's services have ended, a late caller gets EServicesEnded instead of a fresh manager that
// nobody would free, and a translated text is the text itself. Run in a child process: the end is final.
TEST(ServicesLifetimeDeathTest, NothingCreatesItselfAgainOnceTheServicesEnded)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            GeneralManager();
            TGeneralManager::ReleaseInstance();
            TSettingsManager::ReleaseInstance();
            TLangChanger::ReleaseInstance();
            EndServices();
            int refused = 0;
            for (const auto& create :
                 std::initializer_list<std::function<void()>>{[] { GeneralManager(); }, [] { SettingsManager(); },
                                                              [] { TLangChanger::Instance(); }})
            {
                try
                {
                    create();
                }
                catch (const EServicesEnded&)
                {
                    ++refused;
                }
            }
            const bool textItself = TLangChanger::T(QStringLiteral("Cancel")) == QStringLiteral("Cancel");
            std::_Exit(refused == 3 && textItself && !TGeneralManager::HasInstance() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
} // namespace
