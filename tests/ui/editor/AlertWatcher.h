/*
 * Lets tests trigger message boxes without blocking on them. Constructing the watcher starts a 10
 * ms timer, and each tick scans the modal stack for dialog windows whose content is an
 * `AlertDialog`. For each one it reads the title label, message editor and button text, appends
 * the record to `alerts` in the order found, and dismisses the window.
 */
#pragma once

#include "ui/editor/AlertDialog.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

namespace topbar_testing
{
// Closes every message box shortly after it appears and records "title|message|button".
// Message boxes run a nested modal loop, in which this timer keeps firing.
class AlertWatcher : private juce::Timer
{
public:
    AlertWatcher() { startTimer (10); }
    ~AlertWatcher() override { stopTimer(); }

    std::vector<std::string> alerts;

private:
    void timerCallback() override
    {
        // The loop counts down from the top, so removing an entry through `exitModalState` leaves
        // the lower indices still valid.
        for (int i = juce::Component::getNumCurrentlyModalComponents(); --i >= 0;)
        {
            auto* window = dynamic_cast<juce::DialogWindow*> (juce::Component::getCurrentlyModalComponent (i));
            if (window == nullptr)
                continue;
            auto* alert = dynamic_cast<AlertDialog*> (window->getContentComponent());
            if (alert == nullptr)
                continue;

            std::string title, message, button;
            for (auto* child : alert->getChildren())
            {
                if (auto* label = dynamic_cast<juce::Label*> (child))
                    title = label->getText().toStdString();
                else if (auto* editor = dynamic_cast<juce::TextEditor*> (child))
                    message = editor->getText().toStdString();
                else if (auto* b = dynamic_cast<juce::Button*> (child))
                    button = b->getButtonText().toStdString();
            }
            // An empty field means the dialog had no child of that type.
            alerts.push_back (title + "|" + message + "|" + button);
            // Leaving modal state ends the nested loop that `show` runs. Hiding the window takes
            // it off screen straight away.
            window->exitModalState (0);
            window->setVisible (false);
        }
    }
};
} // namespace topbar_testing
