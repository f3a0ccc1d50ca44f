/*
 * Shows a modal settings dialog whose single component switches among four pages with setPage:
 * main, confirmMove, moving and updating. Choosing a folder in the browser leads through
 * locationChanged to the confirmation page, whose continue starts the processor's content mover.
 * The mover's progress and finish callbacks then drive the moving page and the return to main. A
 * content update runs as a task on the processor's task context, and the held executor ties its
 * cancellation to the dialog's life. launch runs the window's modal loop, then deletes the window
 * and calls onClose, unless the window was deleted from outside meanwhile.
 */
#include "ui/editor/SettingsDialog.h"

#include "foundation/Context.h"
#include "foundation/ErrorCategory.h"
#include "foundation/Executor.h"
#include "foundation/Logger.h"
#include "foundation/Preferences.h"
#include "foundation/SharedConstants.h"
#include "online/ContentMoveLock.h"
#include "online/ContentUpdaterSubsystem.h"
#include "online/UpdateKitsTask.h"
#include "processor/AudioPluginAudioProcessor.h"
#include "ui/editor/AlertDialog.h"
#include "ui/editor/CustomLookAndFeel.h"
#include "ui/editor/DialogLookAndFeel.h"
#include "ui/editor/OwnedModalWindows.h"
#include "webview/ForeignWindowErrors.h"

#include <filesystem>

namespace
{
// Layout in pixels: margin insets every side of the content, and closeSize is the square close
// area in the top-right corner that both resized and paint use.
constexpr int margin = 30;
constexpr int closeSize = 50;
constexpr float titleFontHeight = 26.0f;
constexpr float sectionFontHeight = 20.0f;
constexpr int titleGap = 30;
constexpr int fieldGap = 15;
constexpr int fieldHeight = 48;
constexpr int rowIndent = 5;
constexpr int pluginDetailsGap = 40;

const juce::Colour closeFillColour { 0xB2D9D9D9 };
const juce::Colour closeCrossColour { 0xFF000000 };
const juce::Colour descriptionColour { 0xFF142838 };
// The folder field's outline on the confirmation page, chosen by whether the destination has
// enough space.
const juce::Colour enoughSpaceOutline { 0xFF28A2A2 };
const juce::Colour notEnoughSpaceOutline { 0xFF171F2B };

SettingsDialog::Launcher& launcherForTesting()
{
    // Empty until a test sets it; while it is set, launch passes its arguments here and opens no
    // window.
    static SettingsDialog::Launcher launcher;
    return launcher;
}

// The dialog's window. A close request from the window manager (a close button or key of its
// own, a quit) is the dialog's close: refused while the progress pages show, as the dialog's
// own close button and Escape are.
class SettingsWindow : public juce::DialogWindow
{
public:
    // Builds the base from the launch options' fields so that the window is this subclass. The
    // scale follows the component it centres on, or is 1 without one.
    explicit SettingsWindow (juce::DialogWindow::LaunchOptions& options)
        : juce::DialogWindow (options.dialogTitle, options.dialogBackgroundColour, options.escapeKeyTriggersCloseButton, true,
                              options.componentToCentreAround != nullptr
                                  ? juce::Component::getApproximateScaleFactorForComponent (options.componentToCentreAround)
                                  : 1.0f)
    {
        // The window takes ownership of the dialog and sizes itself to fit it.
        setContentOwned (options.content.release(), true);
        centreAroundComponent (options.componentToCentreAround, getWidth(), getHeight());
        setResizable (options.resizable, options.useBottomRightCornerResizer);
        setUsingNativeTitleBar (options.useNativeTitleBar);

        auto& desktop = juce::Desktop::getInstance();
        // If any showing desktop window is always on top, this one is too, so it cannot open
        // behind it.
        for (int i = desktop.getNumComponents(); --i >= 0;)
            if (auto* c = desktop.getComponent (i); c != nullptr && c->isAlwaysOnTop() && c->isShowing())
                setAlwaysOnTop (true);
    }

    void closeButtonPressed() override
    {
        if (auto* dialog = dynamic_cast<SettingsDialog*> (getContentComponent()))
            if (dialog->getPage() == SettingsDialog::Page::moving || dialog->getPage() == SettingsDialog::Page::updating)
                return;
        // Only hidden here; launch deletes the window once its modal loop has returned.
        setVisible (false);
    }
};

// As the settings file holds it now: another window's move may have changed it.
juce::String readDownloadLocation()
{
    return Preferences::getInstance()->readDownloadLocation();
}
} // namespace

//==============================================================================
void SettingsDialog::setLauncherForTesting (Launcher launcher)
{
    // Replaces any earlier launcher; an empty one restores the real window.
    launcherForTesting() = std::move (launcher);
}

void SettingsDialog::launch (AudioPluginAudioProcessor& processor, juce::Component& centreAround,
                             VersionUpdater& versionUpdater, std::function<void()> onClose,
                             PendingContentUpdate pendingUpdate)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (launcherForTesting())
    {
        launcherForTesting() (processor, centreAround, versionUpdater, std::move (onClose), pendingUpdate);
        return;
    }
    const ForeignWindowErrors::Scope xErrors; // a window of ours, with its own modal loop

    // Owned first by the options' content and then by the window, which deletes it.
    auto* dialog = new SettingsDialog (processor, versionUpdater);
    // Becomes null if the dialog is deleted while the modal loop runs.
    juce::Component::SafePointer<SettingsDialog> dialogPointer (dialog);

    // An update waits while the content moves (its downloads would go to the old folder); the
    // banner stays until then.
    if (pendingUpdate.has_value() && ! processor.getContentMover().isRunning())
        dialog->updateKits (pendingUpdate->first.get(), pendingUpdate->second.get(), true);

    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = {};
    options.dialogBackgroundColour = juce::Colour (0xFFFFFFFF);
    options.content.setOwned (dialog);
    // Escape is handled by the dialog's keyPressed instead, which ignores it on the progress
    // pages.
    options.escapeKeyTriggersCloseButton = false;
    options.resizable = false;

    // Tracked by a SafePointer so that launch can tell afterwards whether the window was deleted
    // during its modal loop.
    juce::Component::SafePointer<juce::DialogWindow> window (new SettingsWindow (options));
    window->setUsingNativeTitleBar (false);
    // No title bar and no buttons, because the dialog paints its own close square.
    window->setTitleBarButtonsRequired (0, false);
    window->setTitleBarHeight (0);
    window->setIcon ({});
    // The window's own border would otherwise take a pixel off every side of the dialog.
    window->setContentComponentSize (dialogWidth, dialogHeight);
    // Centred again now that the size is final.
    window->centreAroundComponent (&centreAround, window->getWidth(), window->getHeight());
    // Keyboard focus passes on to the dialog, which handles Escape; the window would keep it.
    window->setWantsKeyboardFocus (false);
    // The dialog refers to the view's updater and the instance: it closes with the view.
    OwnedModalWindows::registerWindow (&centreAround, *window, OwnedModalWindows::Closing::deleteWindow);

#if JUCE_MODAL_LOOPS_PERMITTED
    window->enterModalState (true);
    if (dialogPointer != nullptr)
        dialogPointer->grabKeyboardFocus(); // Escape reaches the dialog, not the window
    // Blocks until the window's modal state ends; closeDialog ends it explicitly.
    window->runModalLoop();
#endif

    // Taken down from outside (the view closed with its editor, and perhaps the instance with
    // it): nothing that refers to them runs any more.
    if (window == nullptr)
        return;
    // Deleting the window deletes the owned dialog, whose destructor cancels any running update.
    delete window.getComponent();

    // Runs only after a close from within, never when the window was taken down from outside.
    if (onClose)
        onClose();
}

//==============================================================================
SettingsDialog::SettingsDialog (AudioPluginAudioProcessor& owner, VersionUpdater& updater)
    : processor (owner),
      versionUpdater (updater),
      downloadLocation (readDownloadLocation()),
      fileBrowser (downloadLocation),
      contentDetails (owner),
      moveConfirmation (owner),
      pluginDetails (updater, &owner.logger)
{
    titleLabel.setText ("Settings", juce::dontSendNotification);
    titleLabel.setFont (CustomLookAndFeel::getBoldFont (titleFontHeight));

    closeButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);

    sectionLabel.setFont (CustomLookAndFeel::getBoldFont (sectionFontHeight));
    // The section label is never squeezed horizontally to fit.
    sectionLabel.setMinimumHorizontalScale (1.0f);

    fileBrowser.setHighlight (false, juce::Colours::transparentBlack);

    // A read-only, wrapping text editor with no caret or scrollbars serves as the description
    // text; resized sizes it from getTextHeight.
    descriptionEditor.setCaretVisible (false);
    descriptionEditor.setColour (juce::TextEditor::textColourId, descriptionColour);
    descriptionEditor.setFont (CustomLookAndFeel::getRegularFont (14.0f));
    descriptionEditor.setLineSpacing (1.7f);
    descriptionEditor.setMultiLine (true, true);
    descriptionEditor.setReadOnly (true);
    descriptionEditor.setScrollbarsShown (false);
    descriptionEditor.setText ("Here's where you'll find your downloaded content. Changing your download location will "
                               "also move any downloaded content to that new location.",
                               false);
    descriptionEditor.setWhitespaceUnderlined (false);

    moveConfirmation.onCancel = [this]
    {
        // The field goes back to the location in use: nothing was changed.
        fileBrowser.setPath (downloadLocation);
        setPage (Page::main);
    };
    // Continue starts the move; moveKits checks the destination again first.
    moveConfirmation.onContinue = [this] { moveKits(); };
    // Runs only while the details hold an update; otherwise nothing happens.
    contentDetails.onUpdate = [this]
    {
        if (const auto& info = contentDetails.getContentUpdateInfo())
        {
            const auto pending = *info; // updateKits may see the row cleared
            updateKits (pending.kitIds, pending.moodIds, false);
        }
    };

    titleLabel.setVisible (true);
    closeButton.setVisible (true);
    // Every child is added without changing its visibility; setPage then decides what shows.
    for (auto* child : std::initializer_list<juce::Component*> { &titleLabel, &closeButton, &sectionLabel, &fileBrowser,
                                                                  &descriptionEditor, &contentDetails, &moveConfirmation,
                                                                  &pluginDetails, &movingProgress, &updatingProgress })
        addChildComponent (child);

    // Each listener added here is removed in the destructor.
    closeButton.addListener (this);
    fileBrowser.addListener (this);
    processor.getContentMover().addListener (this);
    setPage (Page::main);

    // A dialog opened while the content moves shows the move until it ends.
    if (processor.getContentMover().isRunning())
    {
        // Seeds the moving page with the move's current progress instead of waiting for the next
        // callback.
        const auto [current, total] = processor.getContentMover().getProgress();
        movingProgressCallback (current, total);
        setPage (Page::moving);
    }

    // Focus is needed so that keyPressed receives Escape.
    setWantsKeyboardFocus (true);
    // The look and feel is cleared again in the destructor.
    setLookAndFeel (DialogLookAndFeel::getInstance());
    setSize (dialogWidth, dialogHeight);
}

SettingsDialog::~SettingsDialog()
{
    closeButton.removeListener (this);
    fileBrowser.removeListener (this);
    // Removing the mover listener keeps a move that outlives the dialog from calling back into it.
    processor.getContentMover().removeListener (this);
    setLookAndFeel (nullptr);
    // Releasing the executor cancels a running update; its completion finds the dialog gone.
    updateExecutor.reset();
}

//==============================================================================
void SettingsDialog::setPage (Page newPage)
{
    // The main page shows the title, section label, close button, folder field, description,
    // content details and plug-in details. confirmMove swaps the last three for moveConfirmation,
    // and moving and updating show only their progress component. On the progress pages the close
    // button is disabled as well as hidden.
    page = newPage;
    sectionLabel.setText (page == Page::main ? "Download location" : "Move downloads to new location",
                          juce::dontSendNotification);

    const auto isMain = page == Page::main;
    const auto isConfirm = page == Page::confirmMove;
    const auto isDialogPage = isMain || isConfirm;

    titleLabel.setVisible (isDialogPage);
    sectionLabel.setVisible (isDialogPage);
    closeButton.setVisible (isDialogPage);
    closeButton.setEnabled (isDialogPage);
    fileBrowser.setVisible (isDialogPage);
    fileBrowser.setEnabled (isDialogPage);
    descriptionEditor.setVisible (isMain);
    contentDetails.setVisible (isMain);
    pluginDetails.setVisible (isMain);
    moveConfirmation.setVisible (isConfirm);
    movingProgress.setVisible (page == Page::moving);
    updatingProgress.setVisible (page == Page::updating);

    // The outline colour uses hasEnoughSpace at this moment, so the destination must be set before
    // the page switches to confirmMove.
    fileBrowser.setHighlight (isConfirm, moveConfirmation.hasEnoughSpace() ? enoughSpaceOutline : notEnoughSpaceOutline);

    // The set of visible children differs per page, so the layout is redone.
    resized();
    repaint();
}

void SettingsDialog::resized()
{
    // The progress pages fill the whole dialog and lay out nothing else.
    if (page == Page::moving)
    {
        movingProgress.setBounds (getLocalBounds());
        return;
    }
    if (page == Page::updating)
    {
        updatingProgress.setBounds (getLocalBounds());
        return;
    }

    closeButton.setBounds (getWidth() - closeSize, 0, closeSize, closeSize);

    auto area = getLocalBounds().reduced (margin);
    // Clamps each request to what is left: with 20 pixels remaining, take (48) gives 20 and later
    // calls give 0, never a negative height.
    const auto take = [&area] (int height) { return area.removeFromTop (std::max (0, std::min (area.getHeight(), height))); };
    // The title and the section label share this height, which is that of the title font.
    const auto titleHeight = (int) CustomLookAndFeel::getBoldFont (titleFontHeight).getHeight();

    titleLabel.setBounds (take (titleHeight));
    take (titleGap);
    sectionLabel.setBounds (take (titleHeight));
    take (fieldGap);
    fileBrowser.setBounds (take (fieldHeight));
    take (fieldGap);

    // Rows below the field lose rowIndent pixels on the right, never more than the whole width.
    area = area.withTrimmedRight (std::min (area.getWidth(), rowIndent));

    if (page == Page::confirmMove)
    {
        moveConfirmation.setBounds (area);
        return;
    }

    // The width is set first so that getTextHeight wraps the text at its final width; the height
    // then comes from that.
    descriptionEditor.setBounds (area.withHeight (1));
    descriptionEditor.setBounds (take (descriptionEditor.getTextHeight()));
    contentDetails.setBounds (take (contentDetails.getPreferredHeight()));
    take (pluginDetailsGap);
    // The plug-in details take 51 or 81 pixels, depending on whether a newer version is known.
    pluginDetails.setBounds (take (pluginDetails.getPreferredHeight()));
}

void SettingsDialog::paint (juce::Graphics& g)
{
    // The progress components cover the dialog, so nothing is painted under them.
    if (page == Page::moving || page == Page::updating)
        return;

    const auto square = juce::Rectangle<int> (getWidth() - closeSize, 0, closeSize, closeSize).toFloat();
    g.setColour (closeFillColour);
    g.fillRect (square);

    const auto x = square.getX();
    const auto y = square.getY();
    g.setColour (closeCrossColour);
    // A 10-pixel cross from 20 to 30 on each axis, centred in the 50-pixel square.
    g.drawLine (x + 20.0f, y + 20.0f, x + 30.0f, y + 30.0f, 1.0f);
    g.drawLine (x + 20.0f, y + 30.0f, x + 30.0f, y + 20.0f, 1.0f);
}

//==============================================================================
void SettingsDialog::closeDialog()
{
    // Ending the modal state lets runModalLoop in launch return; without a parent dialog window
    // nothing happens.
    if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
    {
        window->exitModalState (0);
        window->setVisible (false);
    }
}

void SettingsDialog::buttonClicked (juce::Button* button)
{
    // The close button counts only on the two dialog pages.
    if (button == &closeButton && (page == Page::main || page == Page::confirmMove))
        closeDialog();
}

bool SettingsDialog::keyPressed (const juce::KeyPress& key)
{
    // Returning false lets keys pass on during a move or an update, so Escape cannot close the
    // dialog then.
    if (page == Page::moving || page == Page::updating)
        return false;

    // Only a plain Escape closes the dialog; with a modifier down the key is not consumed.
    if (key.getKeyCode() == juce::KeyPress::escapeKey && ! key.getModifiers().isAnyModifierKeyDown())
    {
        closeDialog();
        return true;
    }
    return false;
}

//==============================================================================
bool SettingsDialog::isSameFolder (const juce::String& a, const juce::String& b)
{
    namespace fs = std::filesystem;

    // Two empty paths count as the same folder; one empty and one not never do.
    if (a.isEmpty() || b.isEmpty())
        return a.isEmpty() && b.isEmpty();

    std::error_code error;
    const fs::path first (a.toStdString());
    const fs::path second (b.toStdString());
    // When both paths exist, the file system decides, so different spellings of, or links to, one
    // folder match.
    if (fs::exists (first, error) && fs::exists (second, error))
    {
        const auto same = fs::equivalent (first, second, error);
        if (! error)
            return same;
    }

    // Otherwise absolute paths are compared as juce::File objects, and anything else as exact
    // strings.
    if (juce::File::isAbsolutePath (a) && juce::File::isAbsolutePath (b))
        return juce::File (a) == juce::File (b);
    return a == b;
}

bool SettingsDialog::isCurrentContentFolder (const juce::String& folder) const
{
    // Only an absolute path can be a destination; anything else moves nothing.
    if (! juce::File::isAbsolutePath (folder))
        return true;

    // A folder that matches the saved location or either manager's actual folder counts as
    // current, so none of them can be chosen as a destination.
    return isSameFolder (folder, downloadLocation)
           || isSameFolder (folder, processor.getSampleKitManager().getKitsDirectory().getFullPathName())
           || isSameFolder (folder, processor.getMoodKitManager().getMoodsDirectory().getFullPathName());
}

void SettingsDialog::locationChanged (FileBrowserComponent* browser)
{
    // Events from any other browser are ignored.
    if (browser != &fileBrowser)
        return;

    const auto chosen = fileBrowser.getPath();
    if (isCurrentContentFolder (chosen))
    {
        // The content already lies there: nothing to confirm or move.
        fileBrowser.setPath (downloadLocation);
        setPage (Page::main);
        return;
    }

    // The check runs first so the field's outline shows the result for this folder.
    moveConfirmation.setDestination (chosen);
    setPage (Page::confirmMove);
}

//==============================================================================
void SettingsDialog::moveKits()
{
    // The destination comes from the field and is checked here as well as in locationChanged.
    const auto destination = fileBrowser.getPath();
    if (isCurrentContentFolder (destination))
    {
        // Moving onto the folder the files are in would copy each onto itself.
        fileBrowser.setPath (downloadLocation);
        setPage (Page::main);
        return;
    }

    // The process runs the move, so it goes on to its end when this dialog closes.
    using Start = ContentMover::StartResult;
    const auto started = processor.getContentMover().start (destination, processor.shareSampleKitManager(),
                                                            processor.shareMoodKitManager(), processor.shareLogger());
    // Each kind of refusal picks its own message; any other result keeps the generic one.
    if (started != Start::started)
    {
        juce::String message = "Could not save the new download location.";
        if (started == Start::movingHere || started == Start::movingElsewhere)
            message = "Another window is moving your downloads. Please try again once it has finished.";
        else if (started == Start::lockUnavailable)
            message = "Could not move your downloads: " + processor.getContentMover().getStartProblem()
                      + ". Please check that the folder " + ContentMoveLock::getDefaultFile().getParentDirectory().getFullPathName()
                      + " and the file \"" + ContentMoveLock::getDefaultFile().getFileName() + "\" in it belong to you and can be written to.";
        AlertDialog::show ("Error", message, "OK", this);
        return;
    }

    // Set only once the move has started; contentMoveFinished later replaces it with the outcome's
    // folder.
    downloadLocation = destination;
    setPage (Page::moving);
}

void SettingsDialog::contentMoveProgress (int current, int total)
{
    movingProgressCallback (current, total);
}

void SettingsDialog::contentMoveFinished (const ContentMover::Outcome& outcome)
{
    // The outcome's folder is taken whether or not the move succeeded, so after a failure the
    // field shows the folder still in use.
    downloadLocation = outcome.contentFolder;
    fileBrowser.setPath (downloadLocation);
    setPage (Page::main);

    juce::String message;
    // A complete move shows no message, nor does a cancelled one unless the location could not be
    // saved.
    if (outcome.moved)
    {
        // Moved, but the old folder still holds files: say which, so none is taken for lost.
        if (! outcome.notRemoved.isEmpty())
            message = "Your downloads are now in " + outcome.contentFolder + ", but these old files could not be removed: "
                      + outcome.notRemoved.joinIntoString (", ") + ".";
    }
    else if (outcome.locationNotSaved)
    {
        message = "Could not save the new download location.";
    }
    else if (! outcome.cancelled)
    {
        // The refusal reason comes first, then the list of items not moved, then a generic text.
        // For example, notMoved {kitA, kitB} gives "Could not move kitA, kitB." followed by the
        // sentence naming the folder that still holds all the downloads.
        message = (outcome.refused.isNotEmpty()     ? "Could not move your downloads: " + outcome.refused + "."
                   : outcome.notMoved.isEmpty()     ? juce::String ("Could not move your downloads.")
                                                    : "Could not move " + outcome.notMoved.joinIntoString (", ") + ".")
                  + " All of your downloads are still in " + outcome.contentFolder + ".";
    }

    if (message.isNotEmpty())
        AlertDialog::show ("Error", message, "OK", this);
}

//==============================================================================
void SettingsDialog::updateKits (const juce::StringArray& kitIds, const juce::StringArray& moodIds, bool closeWhenDone)
{
    // The page switches first, so the progress shows, and the close button, Escape and the
    // window's close are refused while the task runs.
    setPage (Page::updating);

    // The options are shared with the task, which outlives this call.
    auto options = std::make_shared<UpdateKits::Options>();
    options->logger = processor.shareLogger();
    options->sampleKitManager = processor.shareSampleKitManager();
    options->moodKitManager = processor.shareMoodKitManager();
    options->kitIds = kitIds;
    options->moodIds = moodIds;
    options->onProgress = updatingProgress.getProgressCallback();
    options->gate = processor.shareContentMoveGate();

    // The completion captures a SafePointer, so it can run after the dialog is deleted.
    // closeWhenDone is true for the update that launch starts and false for the details row's
    // button.
    auto task = std::make_shared<UpdateKits::Task> (
        processor.taskContext, options,
        [self = juce::Component::SafePointer<SettingsDialog> (this), closeWhenDone] (const async::ErrorResult& error, UpdateKits::Result&&)
        {
            // A cancelled update applied nothing: the banner stays.
            if (async::isCancelled (error.code))
            {
                if (self != nullptr)
                    self->setPage (Page::main);
                return;
            }

            // Process-wide, so the banner clears even when this dialog is gone by now.
            ContentUpdaterSubsystem::sendContentWasUpdated();

            if (self == nullptr)
                return;
            // The dialog still exists here: it closes after an update started by launch and
            // returns to the main page otherwise.
            if (closeWhenDone)
                self->closeDialog();
            else
                self->setPage (Page::main);
        });
    // Keeping the executor is what lets the destructor's reset cancel the task; a later call
    // replaces it.
    updateExecutor = processor.taskContext.run (task);
}
