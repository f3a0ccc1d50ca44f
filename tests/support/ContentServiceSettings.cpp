// The parts of the content service that reach into the plug-in's own settings, apart so the
// hosting program (which loads the built plug-in and never links its code) can run the service.

#include "support/ContentService.h"

#include "foundation/Preferences.h"
#include "foundation/ServiceEnvironment.h"
#include "foundation/SharedConstants.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace testing_support
{
namespace
{
    class SharedServiceCleanup : public ::testing::EmptyTestEventListener
    {
    public:
        explicit SharedServiceCleanup (std::unique_ptr<ContentService>& s) : service (s) {}
        void OnTestProgramEnd (const ::testing::UnitTest&) override { service.reset(); }

    private:
        std::unique_ptr<ContentService>& service;
    };
} // namespace

void ContentService::pointSettingsHere (const juce::String& webPath)
{
    if (auto* settings = Preferences::getInstance()->getUserSettings())
    {
        settings->setValue (SettingsKeys::customUrl, getBaseUrl() + webPath);
        settings->setValue (SettingsKeys::customUrlApi, getApiBaseUrl());
        settings->saveIfNeeded();
    }
    resetEnvironmentUrlsForTesting();
}

ContentService& ContentService::shared()
{
    static std::unique_ptr<ContentService> service;
    if (service == nullptr)
    {
        service = std::make_unique<ContentService> (scratchFolder().getChildFile ("shared-content"));
        service->pointSettingsHere();
        // Stopped when the test program ends, before static destruction.
        ::testing::UnitTest::GetInstance()->listeners().Append (new SharedServiceCleanup (service));
    }
    return *service;
}
} // namespace testing_support
