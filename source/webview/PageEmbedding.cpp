#include "webview/PageEmbedding.h"

#include "webview/EmbeddedWindow.h"
#include "webview/ForeignWindowErrors.h"

PageEmbedding::PageEmbedding (juce::Component& parent, unsigned long plugToEmbed)
    : plug (plugToEmbed)
{
    embedding = std::make_unique<juce::XEmbedComponent> (plug, true, false);
    parent.addAndMakeVisible (*embedding);
    embedding->setBounds (parent.getLocalBounds());
    // JUCE has reparented the plug into its host window by now; the X server names it.
    host = EmbeddedWindow::parentOf (plug);
}

PageEmbedding::~PageEmbedding()
{
    // Hosts may destroy the editor's window (and the X server every window inside it) before
    // they delete the editor: the clean-up then names windows that are gone.
    ForeignWindowErrors::ignoringAllErrors ([this]
                                            {
                                                EmbeddedWindow::unmap (plug);
                                                // From here no event of the plug reaches the embedding...
                                                embedding->removeClient();
                                                if (auto* parent = embedding->getParentComponent())
                                                    parent->removeChildComponent (embedding.get());
                                                // ...nor one of its host window, which could hand it the
                                                // plug again.
                                                EmbeddedWindow::silence (host);
                                            });

    // Calls JUCE queued for the embedding run before this message. Should JUCE shut down before
    // it runs, its window system is gone and the embedding is let go of instead.
    struct Retired
    {
        std::unique_ptr<juce::XEmbedComponent> embedding;
        ~Retired() { (void) embedding.release(); }
    };
    auto retired = std::make_shared<Retired>();
    retired->embedding = std::move (embedding);
    juce::MessageManager::callAsync ([retired]
                                     {
                                         ForeignWindowErrors::ignoringAllErrors ([&retired] { retired->embedding.reset(); });
                                     });
}

void PageEmbedding::setBounds (juce::Rectangle<int> bounds)
{
    embedding->setBounds (bounds);
}

void PageEmbedding::followPlaceInWindow()
{
    embedding->updateEmbeddedBounds();
}
