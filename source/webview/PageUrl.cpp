/*
 * Marks each page address as coming from the plug-in, and sorts a helper's load failure into a
 * finished page or an offline service.
 */
#include "webview/PageUrl.h"

#include "foundation/SharedConstants.h"

juce::String PageUrl::withExecutionContext (const juce::String& text)
{
    juce::URL url (text);
    // A parameter already there keeps whatever value it has and is never added twice.
    if (url.getParameterNames().contains (PageConstants::executionContextParameter))
        return url.toString (true);
    return url.withParameter (PageConstants::executionContextParameter, PageConstants::executionContextValue)
        .toString (true);
}

PageUrl::LoadFailure PageUrl::classifyFailure (const juce::String& domain, int code)
{
    // WEBKIT_NETWORK_ERROR_CANCELLED and WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE.
    if ((domain == "WebKitNetworkError" && code == 302) || (domain == "WebKitPolicyError" && code == 102))
        return LoadFailure::countsAsFinished;
    // Any other pair, such as WebKitPolicyError with code 302, means offline.
    return LoadFailure::offline;
}
