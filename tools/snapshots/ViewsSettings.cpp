/*
 * Registers snapshot views of the settings dialog on several of its pages, an error alert and
 * JUCE's folder chooser. The dialog and alert views wrap their component in a white-filled
 * WhiteWindow, open it beside the editor through the context, hand ownership to the context,
 * settle, and report whether it ended up showing. Settings views first run a prepare callback on
 * the dialog, which can switch page, feed progress or fake a folder pick. Testing hooks a view
 * installs are cleared again before that view returns, so later views use the real ones.
 */
#include "SnapshotView.h"

#include "foundation/Preferences.h"
#include "foundation/SharedConstants.h"
#include "online/ContentUpdaterSubsystem.h"
#include "processor/AudioPluginAudioProcessor.h"
#include "ui/editor/AlertDialog.h"
#include "ui/editor/DialogLookAndFeel.h"
#include "ui/editor/FileBrowserComponent.h"
#include "ui/editor/MainContentComponent.h"
#include "ui/editor/SettingsDialog.h"

// The settings dialog on each of its pages, the alert, and JUCE's folder chooser as the dialog opens it.
namespace
{
// The dialog paints no background of its own (its window is white): this stands in for the window.
class WhiteWindow : public juce::Component
{
public:
    explicit WhiteWindow (std::unique_ptr<juce::Component> content) : inner (std::move (content))
    {
        // Copies the content's current size, so the content must already be sized when it is
        // wrapped.
        setSize (inner->getWidth(), inner->getHeight());
        addAndMakeVisible (*inner);
    }
    ~WhiteWindow() override
    {
        // The dialog's completions and listeners must be gone before the view's state is reset.
        inner.reset();
    }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::white); }
    juce::Component& content() { return *inner; }

private:
    std::unique_ptr<juce::Component> inner;
};

VersionUpdater& versionUpdaterOf (snapshots::Context& c)
{
    return snapshots::findChild<MainContentComponent> (c.editor())->getVersionUpdater();
}

bool showDialog (snapshots::Context& c, const std::function<bool (SettingsDialog&)>& prepare)
{
    auto dialog = std::make_unique<SettingsDialog> (c.processor(), versionUpdaterOf (c));
    // References are taken before ownership moves into the window and then into the context, so
    // the objects can still be reached afterwards.
    auto& ref = *dialog;
    auto window = std::make_unique<WhiteWindow> (std::move (dialog));
    auto& windowRef = *window;
    // Prepare runs after wrapping but before opening; on false the dialog and window are destroyed
    // here and nothing is opened.
    if (! prepare (ref))
        return false;
    c.openBeside (windowRef, { c.editor().getWidth() + 20, 0 });
    c.capture (std::move (window));
    c.settle();
    // Success means the window is still showing after the context has settled.
    return windowRef.isShowing();
}

// A folder beside the download location that the "chooser" picks.
juce::File otherFolder()
{
    auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Music").getChildFile ("Tessivane Sets");
    // Created up front so that the faked chooser returns a folder that exists on disk.
    folder.createDirectory();
    return folder;
}

bool chooseOtherFolder (SettingsDialog& d)
{
    const auto folder = otherFolder();
    // The stub ignores the starting folder and always returns the folder above; it is removed
    // right after the call, so the dialog's later browses use the real chooser.
    FileBrowserComponent::setChooserForTesting ([folder] (const juce::File&) { return std::optional<juce::File> (folder); });
    d.fileBrowser.browse();
    FileBrowserComponent::setChooserForTesting ({});
    // A successful pick is seen as the dialog switching to its move confirmation page.
    return d.getPage() == SettingsDialog::Page::confirmMove;
}

bool showAlert (snapshots::Context& c, const juce::String& message)
{
    auto alert = AlertDialog::create ("Error", message, "OK");
    auto& ref = *alert;
    auto window = std::make_unique<WhiteWindow> (std::move (alert));
    auto& windowRef = *window;
    c.openBeside (windowRef, { c.editor().getWidth() + 20, 0 });
    c.capture (std::move (window));
    c.settle();
    juce::ignoreUnused (ref);
    return windowRef.isShowing();
}

// JUCE's own chooser as FileChooser builds it for a folder, without its modal loop.
class FolderChooserPicture : public juce::Component
{
public:
    FolderChooserPicture()
        : browser (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                   juce::File (SettingsKeys::defaultDownloadLocation()), nullptr, nullptr),
          box ("Select a set location", {}, browser, false, FileBrowserComponent::folderChooserBackground (browser))
    {
        // One level up from the download location, which holds files only: folders to pick from.
        otherFolder();
        browser.setRoot (juce::File::getSpecialLocation (juce::File::userHomeDirectory));
        box.setSize (600, 400);
        setSize (600, 400);
        addAndMakeVisible (box);
    }
    // Detaches the box from this component before the members themselves are destroyed.
    ~FolderChooserPicture() override { removeAllChildren(); }

private:
    // Declared before the box because the box's constructor takes the browser, and members are
    // initialised in declaration order.
    juce::FileBrowserComponent browser;
    juce::FileChooserDialogBox box;
};

// Each entry gives a view name, a size, a set option, the function that opens the view, and an
// optional second check (nullptr where there is none).
const snapshots::Registrar registrar {
    { "settings", { 945, 770 }, snapshots::Set::none,
      [] (auto& c) { return showDialog (c, [] (SettingsDialog&) { return true; }); }, nullptr },

    { "settings-updates", { 945, 770 }, snapshots::Set::none,
      [] (auto& c)
      {
          // The row's own update, not the process-wide one, so no other view shows it.
          return showDialog (c, [&c] (SettingsDialog& d)
          {
              d.contentDetails.setContentUpdateInfo (ContentUpdaterSubsystem::ContentUpdateInfo { c.demoSetIds(), {} });
              VersionUpdater::VersionInfo info;
              info.version = { 1, 20, 0 };
              info.url = "https://orvel.invalid/tessivane";
              d.pluginDetails.showNewVersionAvailable (info);
              d.setPage (SettingsDialog::Page::main);
              // The view passes only if the content row reports a preferred height of exactly 30
              // once the update info is set.
              return d.contentDetails.getPreferredHeight() == 30;
          });
      },
      nullptr },

    { "settings-confirm", { 945, 770 }, snapshots::Set::none,
      [] (auto& c) { return showDialog (c, chooseOtherFolder); }, nullptr },

    { "settings-no-space", { 945, 770 }, snapshots::Set::none,
      [] (auto& c)
      {
          // Every folder reports a free space of 1000, and the hook is cleared again once the
          // dialog has been shown.
          MoveConfirmationComponent::setFreeSpaceQueryForTesting ([] (const juce::File&) { return (juce::int64) 1000; });
          const auto shown = showDialog (c, chooseOtherFolder);
          MoveConfirmationComponent::setFreeSpaceQueryForTesting ({});
          return shown;
      },
      nullptr },

    { "settings-moving", { 945, 770 }, snapshots::Set::none,
      [] (auto& c)
      {
          return showDialog (c, [] (SettingsDialog& d)
          {
              d.setPage (SettingsDialog::Page::moving);
              // Feeds progress of 3 out of 8 through the page's own callback so the bar is drawn
              // partway.
              d.movingProgress.getProgressCallback() (3, 8);
              return true;
          });
      },
      nullptr },

    { "settings-updating", { 945, 770 }, snapshots::Set::none,
      [] (auto& c)
      {
          return showDialog (c, [] (SettingsDialog& d)
          {
              d.setPage (SettingsDialog::Page::updating);
              // Same as the moving page, with 1 out of 4.
              d.updatingProgress.getProgressCallback() (1, 4);
              return true;
          });
      },
      nullptr },

    { "alert", { 945, 770 }, snapshots::Set::none,
      [] (auto& c) { return showAlert (c, "Could not save the new download location."); }, nullptr },

    { "alert-move-failed", { 945, 770 }, snapshots::Set::none,
      [] (auto& c)
      {
          return showAlert (c, "Could not move 3 of 12 files. They are still in "
                                   + SettingsKeys::defaultDownloadLocation() + ".");
      },
      nullptr },

    { "folder-chooser", { 945, 770 }, snapshots::Set::none,
      [] (auto& c)
      {
          auto picture = std::make_unique<FolderChooserPicture>();
          auto& ref = *picture;
          c.openBeside (ref, { c.editor().getWidth() + 20, 0 });
          c.capture (std::move (picture));
          c.settle();
          return ref.isShowing();
      },
      [] (auto& c)
      {
          // The chooser lists the folder on a thread of its own: wait for the entries.
          juce::ignoreUnused (c);
          // Walks the desktop's top-level components from last to first and stops at the first
          // picture found. The check is true only when its list box has a model with at least one
          // row, and false when no picture or list box is found.
          for (int i = juce::Desktop::getInstance().getNumComponents(); --i >= 0;)
              if (auto* picture = dynamic_cast<FolderChooserPicture*> (juce::Desktop::getInstance().getComponent (i)))
                  if (auto* list = snapshots::findChild<juce::ListBox> (*picture))
                      return list->getModel() != nullptr && list->getModel()->getNumRows() > 0;
          return false;
      } },
};
} // namespace
