#include "foundation/Preferences.h"
#include "foundation/ServiceEnvironment.h"
#include "foundation/SharedConstants.h"

#include <gtest/gtest.h>

namespace
{
// Kit loads ask the artwork service; here it is a refused port on this machine, so nothing
// leaves 127.0.0.1 and every request fails fast.
class OfflineContentService : public ::testing::Environment
{
public:
    void SetUp() override
    {
        auto* settings = Preferences::getInstance()->getUserSettings();
        settings->setValue (SettingsKeys::customUrl, "http://127.0.0.1:9");
        settings->setValue (SettingsKeys::customUrlApi, "http://127.0.0.1:9/sampleinstrument/api/v1");
        initEnvironmentUrls();
    }
};

[[maybe_unused]] auto* const offline = ::testing::AddGlobalTestEnvironment (new OfflineContentService);
} // namespace
