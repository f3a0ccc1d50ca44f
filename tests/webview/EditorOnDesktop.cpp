/*
 * Creates the processor's editor with the real page helper, finds its MainContentComponent child
 * and shows it on the desktop at the given point; page and pointInPage reach that component's web
 * view, and the destructor removes the window before the unique_ptr frees the editor.
 */
#include "EditorOnDesktop.h"

#include "processor/AudioPluginAudioProcessor.h"
#include "ui/editor/MainContentComponent.h"
#include "webview/WebViewComponent.h"

EditorOnDesktop::EditorOnDesktop (AudioPluginAudioProcessor& processor, juce::Point<int> at)
{
    MainContentComponent::setPageHelperForTesting (juce::File (TESSIVANE_WEB_HELPER));
    editor.reset (processor.createEditor());
    // Reset right after creation, so the override applies only to this createEditor call.
    MainContentComponent::setPageHelperForTesting ({});
    for (auto* child : editor->getChildren())
        if (auto* found = dynamic_cast<MainContentComponent*> (child))
            main = found;
    editor->setTopLeftPosition (at);
    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    editor->setVisible (true);
}

EditorOnDesktop::~EditorOnDesktop()
{
    if (editor != nullptr)
        editor->removeFromDesktop();
}

WebViewComponent& EditorOnDesktop::page()
{
    return main->getWebView();
}

juce::Point<int> EditorOnDesktop::pointInPage (bool rightSide)
{
    auto& view = page();
    return view.getScreenPosition() + juce::Point<int> (rightSide ? view.getWidth() - 20 : 20, view.getHeight() - 20);
}
