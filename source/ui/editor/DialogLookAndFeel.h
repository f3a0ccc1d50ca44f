#pragma once

#include "ui/editor/CustomLookAndFeel.h"

// The look and feel shared by the program's dialogs.
class DialogLookAndFeel : public CustomLookAndFeel,
                          private juce::DeletedAtShutdown
{
public:
    DialogLookAndFeel();
    ~DialogLookAndFeel() override;

    static DialogLookAndFeel* getInstance();

private:
    static DialogLookAndFeel* instance;
};
