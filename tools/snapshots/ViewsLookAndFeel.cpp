/*
 * Registers five snapshot views. Each builds a Sheet of look-and-feel samples and shows it beside
 * the editor: stock JUCE controls, controls in the dialog look, the project's own buttons and
 * switches, five font getters at ten sizes, and each icon from resources::allIcons plus two
 * pictures. A Sheet owns its children and draws a caption 16 px above each child given one. It
 * paints any paintExtra drawing under the captions. showSheet opens the sheet beside the editor
 * and hands it to Context::capture, so the picture is the sheet alone. StateButton and
 * HoveredSimpleButton fix a mouse state that would otherwise need a real pointer. Painter runs
 * look-and-feel drawing calls that need no component of their own.
 */
#include "SnapshotView.h"

#include "ui/editor/CustomLookAndFeel.h"
#include "ui/editor/DialogLookAndFeel.h"
#include "ui/editor/Resources.h"
#include "ui/editor/SimpleButton.h"
#include "ui/editor/ToggleSwitch.h"

// Sheets of the look and feel, the dialog look, the small widgets, the fonts and the resources.
namespace
{
// Shared by the sheet captions and the labels painted on the font and icon sheets.
const juce::Colour captionColour (0xFF8E97A1);

// A sheet on the editor's background with captions; children are owned by it.
class Sheet : public juce::Component
{
public:
    Sheet (int w, int h) { setSize (w, h); }
    ~Sheet() override
    {
        // Each child's look and feel is reset while the child still exists, so none still uses the
        // dialog look when it goes. removeAllChildren detaches them before the owned vector,
        // destroyed after this body, deletes them.
        for (auto* child : getChildren())
            child->setLookAndFeel (nullptr);
        removeAllChildren();
    }

    template <typename ComponentType>
    ComponentType& add (std::unique_ptr<ComponentType> component, juce::Rectangle<int> bounds, const juce::String& caption = {})
    {
        // The reference is taken before ownership moves, and moving the unique_ptr leaves the
        // object where it is.
        auto& ref = *component;
        ref.setBounds (bounds);
        addAndMakeVisible (ref);
        owned.push_back (std::move (component));
        if (caption.isNotEmpty())
            captions.push_back ({ caption, bounds.withY (bounds.getY() - 16).withHeight (14).withWidth (juce::jmax (bounds.getWidth(), 160)) });
        return ref;
    }

    // Keeps a component that lives inside another child (destroyed in the order kept).
    void keep (std::unique_ptr<juce::Component> component) { owned.push_back (std::move (component)); }

    // Painted after the background and before the captions.
    std::function<void (juce::Graphics&)> paintExtra;
    juce::Colour background { 0xFF10151E };

    void paint (juce::Graphics& g) override
    {
        g.fillAll (background);
        if (paintExtra != nullptr)
            paintExtra (g);
        g.setFont (CustomLookAndFeel::getRegularFont (11.0f));
        for (const auto& [text, area] : captions)
        {
            g.setColour (captionColour);
            g.drawText (text, area, juce::Justification::centredLeft, true);
        }
    }

private:
    std::vector<std::unique_ptr<juce::Component>> owned;
    std::vector<std::pair<juce::String, juce::Rectangle<int>>> captions;
};

// A text button drawn in a fixed mouse state.
class StateButton : public juce::TextButton
{
public:
    StateButton (const juce::String& text, bool over, bool down) : juce::TextButton (text), forcedOver (over), forcedDown (down) {}
    // The real mouse state is ignored; the fixed flags are passed instead.
    void paintButton (juce::Graphics& g, bool, bool) override { juce::TextButton::paintButton (g, forcedOver, forcedDown); }

private:
    bool forcedOver, forcedDown;
};

// Paints through a function (look-and-feel methods that need no component of their own).
class Painter : public juce::Component
{
public:
    explicit Painter (std::function<void (juce::Graphics&, juce::Component&)> f) : function (std::move (f)) {}
    // The component is passed in, so the function can size its drawing to it.
    void paint (juce::Graphics& g) override { function (g, *this); }

private:
    std::function<void (juce::Graphics&, juce::Component&)> function;
};

// Shorthand for std::make_unique that keeps the builders' lines short.
template <typename T, typename... Args>
std::unique_ptr<T> make (Args&&... args) { return std::make_unique<T> (std::forward<Args> (args)...); }

//==============================================================================
std::unique_ptr<Sheet> lookAndFeelSheet()
{
    auto sheet = make<Sheet> (900, 620);
    auto& lf = juce::LookAndFeel::getDefaultLookAndFeel();

    // Knob and sliders.
    auto knob = make<juce::Slider> (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    knob->setValue (3.0);
    knob->setRange (0.0, 10.0);
    knob->setValue (3.0);
    sheet->add (std::move (knob), { 20, 40, 80, 80 }, "rotary knob");

    int y = 40;
    for (auto [style, name] : { std::pair { juce::Slider::LinearHorizontal, "linear" }, std::pair { juce::Slider::LinearBar, "bar" },
                                std::pair { juce::Slider::TwoValueHorizontal, "two values" },
                                std::pair { juce::Slider::ThreeValueHorizontal, "three values" } })
    {
        auto slider = make<juce::Slider> (style, juce::Slider::NoTextBox);
        slider->setRange (0.0, 1.0);
        // Two- and three-value sliders get 0.2 to 0.8, and the three-value one a middle value of
        // 0.5; the single-value sliders sit at 0.6.
        if (style == juce::Slider::TwoValueHorizontal || style == juce::Slider::ThreeValueHorizontal)
        {
            slider->setMinAndMaxValues (0.2, 0.8);
            if (style == juce::Slider::ThreeValueHorizontal)
                slider->setValue (0.5);
        }
        else
        {
            slider->setValue (0.6);
        }
        // Rows are 46 px apart, at y 40, 86, 132 and 178, which leaves room for each caption
        // above.
        sheet->add (std::move (slider), { 140, y, 220, 24 }, name);
        y += 46;
    }
    auto vertical = make<juce::Slider> (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    vertical->setRange (0.0, 1.0);
    vertical->setValue (0.4);
    sheet->add (std::move (vertical), { 390, 40, 30, 160 }, "vertical");

    // Text buttons.
    int x = 460;
    for (auto [name, over, down] : { std::tuple { "Idle", false, false }, std::tuple { "Hovered", true, false },
                                     std::tuple { "Down", false, true } })
    {
        sheet->add (make<StateButton> (name, over, down), { x, 40, 120, 36 }, juce::String (name).toLowerCase());
        x += 140;
    }
    // The pair touches at x 560 and declares the shared edge on both sides, so the two buttons
    // draw as one joined control.
    auto& left = sheet->add (make<StateButton> ("Left", false, false), { 460, 110, 100, 36 }, "connected");
    left.setConnectedEdges (juce::Button::ConnectedOnRight);
    auto& right = sheet->add (make<StateButton> ("Right", false, false), { 560, 110, 100, 36 });
    right.setConnectedEdges (juce::Button::ConnectedOnLeft);
    auto& toggled = sheet->add (make<StateButton> ("On", false, false), { 700, 110, 100, 36 }, "toggled on");
    toggled.setToggleState (true, juce::dontSendNotification);

    // Combo boxes.
    for (auto enabled : { true, false })
    {
        auto box = make<juce::ComboBox>();
        box->addItemList ({ "Night Drive", "Sunday Market" }, 1);
        box->setSelectedId (1, juce::dontSendNotification);
        box->setEnabled (enabled);
        // The enabled box goes at x 460 and the disabled one at x 680, on the same row.
        sheet->add (std::move (box), { enabled ? 460 : 680, 190, 200, 32 }, enabled ? "combo box" : "combo box, disabled");
    }

    // A popup menu as JUCE lays it out: rows, a separator, a highlighted row, a sub-menu.
    struct Row
    {
        const char* text;
        bool separator, active, highlighted, subMenu;
    };
    // Static, so the lambda, which runs at paint time after this function has returned, can use it
    // without capturing.
    static const Row rows[] = { { "Sharp keys", false, true, false, false }, { "Flat keys", false, true, true, false },
                                { "", true, true, false, false }, { "Disabled row", false, false, false, false },
                                { "More", false, true, false, true } };
    auto menu = make<Painter> ([&lf] (juce::Graphics& g, juce::Component& c) {
        lf.drawPopupMenuBackground (g, c.getWidth(), c.getHeight());
        int top = 0;
        for (const auto& row : rows)
        {
            int w = 0, h = 0;
            // Each row is as tall as the look and feel's ideal size for it, and rows stack from
            // the top.
            lf.getIdealPopupMenuItemSize (row.text, row.separator, 0, w, h);
            lf.drawPopupMenuItem (g, { 0, top, c.getWidth(), h }, row.separator, row.active, row.highlighted, false, row.subMenu,
                                  row.text, row.highlighted ? "Ctrl+F" : "", nullptr, nullptr);
            top += h;
        }
    });
    sheet->add (std::move (menu), { 20, 270, 240, 98 }, "popup menu: separator, highlighted row, disabled, sub-menu");

    // A call-out box with its content filling it (no arrow).
    auto callOutArea = make<juce::Component>();
    auto& area = sheet->add (std::move (callOutArea), { 300, 260, 280, 160 }, "call-out box");
    auto content = std::make_unique<juce::Label> ("", "Call-out content");
    content->setColour (juce::Label::textColourId, juce::Colour (0xFF10151E));
    content->setJustificationType (juce::Justification::centred);
    content->setSize (220, 90);
    // Given area as its parent, the box becomes a child of area and not a desktop window. It shows
    // content without owning it.
    auto box = std::make_unique<juce::CallOutBox> (*content, juce::Rectangle<int> { 100, 0, 20, 10 }, &area);
    box->setArrowSize (0.0f);
    // Lays the box out inside area's bounds; with arrow size 0, no arrow is drawn.
    box->updatePosition ({ 20, 30, 20, 10 }, area.getLocalBounds());
    // The sheet keeps both, so the content lives as long as the box that shows it.
    sheet->keep (std::move (content));
    sheet->keep (std::move (box));

    // Tooltip and wait spinner.
    auto tooltipText = juce::String ("Stutter in 1/16 notes while held");
    // Asks the look and feel for the tooltip's size in a large area, so the text is not squeezed;
    // the painter gets exactly that size.
    const auto tipBounds = lf.getTooltipBounds (tooltipText, {}, { 0, 0, 1000, 1000 });
    // The text is captured by value because the local string is gone when painting happens.
    sheet->add (make<Painter> ([&lf, tooltipText] (juce::Graphics& g, juce::Component& c) {
                    lf.drawTooltip (g, tooltipText, c.getWidth(), c.getHeight());
                }),
                { 620, 270, tipBounds.getWidth(), tipBounds.getHeight() }, "tooltip");
    sheet->add (make<Painter> ([&lf] (juce::Graphics& g, juce::Component& c) {
                    lf.drawSpinningWaitAnimation (g, juce::Colours::white, 0, 0, c.getWidth(), c.getHeight());
                }),
                { 620, 360, 48, 48 }, "wait spinner");

    // Label, text editor.
    sheet->add (make<juce::Label> ("", "A label in Inter Regular"), { 20, 450, 260, 24 }, "label");
    auto disabledLabel = make<juce::Label> ("", "A disabled label");
    disabledLabel->setEnabled (false);
    sheet->add (std::move (disabledLabel), { 20, 510, 260, 24 }, "label, disabled");
    auto editor = make<juce::TextEditor>();
    editor->setText ("Text editor (no outline)");
    sheet->add (std::move (editor), { 300, 450, 260, 28 }, "text editor");
    return sheet;
}

//==============================================================================
std::unique_ptr<Sheet> dialogSheet()
{
    auto sheet = make<Sheet> (700, 420);
    auto* dialog = DialogLookAndFeel::getInstance();
    // A white rounded panel inset 10 px (680 x 400 in the 700 x 420 sheet), so the dialog controls
    // are drawn on a light surface.
    sheet->paintExtra = [] (juce::Graphics& g) {
        g.setColour (juce::Colours::white);
        g.fillRoundedRectangle (10.0f, 10.0f, 680.0f, 400.0f, 6.0f);
    };

    // Sets the dialog look before adding and returns the added component, so callers can adjust
    // it; the Sheet destructor resets the look.
    auto addDialog = [&] (auto component, juce::Rectangle<int> bounds, const juce::String& caption = {}) -> auto& {
        component->setLookAndFeel (dialog);
        return sheet->add (std::move (component), bounds, caption);
    };

    int x = 30;
    for (auto [name, over, down] : { std::tuple { "Cancel", false, false }, std::tuple { "Hovered", true, false },
                                     std::tuple { "Down", false, true } })
    {
        addDialog (make<StateButton> (name, over, down), { x, 50, 120, 40 }, juce::String (name).toLowerCase());
        x += 140;
    }
    auto& on = addDialog (make<StateButton> ("Continue", false, false), { 450, 50, 120, 40 }, "toggled on");
    on.setToggleState (true, juce::dontSendNotification);
    auto& left = addDialog (make<StateButton> ("Left", false, false), { 30, 130, 100, 40 }, "connected");
    left.setConnectedEdges (juce::Button::ConnectedOnRight);
    auto& right = addDialog (make<StateButton> ("Right", false, false), { 130, 130, 100, 40 });
    right.setConnectedEdges (juce::Button::ConnectedOnLeft);

    auto editable = make<juce::Label> ("", "/home/user/Tessivane Content");
    editable->setEditable (true);
    addDialog (std::move (editable), { 270, 130, 300, 32 }, "editable label");
    addDialog (make<juce::Label> ("", "A plain dialog label"), { 30, 210, 240, 24 }, "plain label");
    auto disabled = make<juce::Label> ("", "A disabled dialog label");
    disabled->setEnabled (false);
    addDialog (std::move (disabled), { 290, 210, 240, 24 }, "disabled label");

    // Static because each ProgressBar keeps a reference to its double, which must outlive this
    // function. The 24 x 24 bar shows the square form.
    static double progress = 0.35, spinnerProgress = 0.8;
    addDialog (make<juce::ProgressBar> (progress), { 30, 290, 300, 24 }, "progress bar");
    addDialog (make<juce::ProgressBar> (spinnerProgress), { 370, 290, 24, 24 }, "square: spinner");
    return sheet;
}

//==============================================================================
class HoveredSimpleButton : public SimpleButton
{
public:
    // Always paints as hovered, whatever the mouse does.
    void paint (juce::Graphics& g) override { paintButton (g, true, false); }
};

std::unique_ptr<Sheet> widgetsSheet()
{
    auto sheet = make<Sheet> (620, 300);
    sheet->paintExtra = [] (juce::Graphics& g) {
        g.setColour (juce::Colour (0xFFE1E4EA));
        g.fillRoundedRectangle (10.0f, 10.0f, 600.0f, 280.0f, 6.0f);
    };

    auto idle = make<SimpleButton>();
    idle->setButtonText ("View all downloaded sets");
    sheet->add (std::move (idle), { 30, 40, 240, 24 }, "SimpleButton idle");
    auto hovered = make<HoveredSimpleButton>();
    hovered->setButtonText ("View all downloaded sets");
    sheet->add (std::move (hovered), { 330, 40, 240, 24 }, "hovered");
    auto underlined = make<SimpleButton>();
    underlined->setButtonText ("Visit artist profile");
    underlined->setUnderlined (true);
    sheet->add (std::move (underlined), { 30, 100, 240, 24 }, "underlined");
    auto cut = make<SimpleButton>();
    cut->setButtonText ("Browse new sets in the library");
    // 120 px is narrower than the text, so the sheet shows how a long label is cut.
    sheet->add (std::move (cut), { 330, 100, 120, 24 }, "cut (120 px)");
    auto centred = make<SimpleButton>();
    centred->setButtonText ("Centred, 16 px");
    centred->setLeftAligned (false);
    centred->setFontHeight (16.0f);
    sheet->add (std::move (centred), { 30, 160, 240, 24 }, "centred");

    auto sharp = make<ToggleSwitch> ("Sharp keys", "Flat keys");
    sharp->setToggleState (true, juce::dontSendNotification);
    // The switch sheet shows on as the left label and off as the right.
    sheet->add (std::move (sharp), { 30, 230, 201, 32 }, "ToggleSwitch on (left)");
    auto minor = make<ToggleSwitch> ("Major", "Minor");
    minor->setToggleState (false, juce::dontSendNotification);
    sheet->add (std::move (minor), { 330, 230, 201, 32 }, "off (right)");
    return sheet;
}

//==============================================================================
std::unique_ptr<Sheet> fontsSheet()
{
    const std::pair<const char*, juce::Font (*) (float)> getters[] = {
        { "getRegularFont", &CustomLookAndFeel::getRegularFont },
        { "getMediumFont", &CustomLookAndFeel::getMediumFont },
        { "getBoldFont", &CustomLookAndFeel::getBoldFont },
        { "getRegularUnderlinedFont", &CustomLookAndFeel::getRegularUnderlinedFont },
        { "getMediumBoldUnderlinedFont", &CustomLookAndFeel::getMediumBoldUnderlinedFont },
    };
    const float heights[] = { 11, 12, 13, 14, 16, 18, 20, 22, 24, 26 };

    // Each block is a 20 px title, the sum of the heights (176), 6 px per line over ten lines, and
    // a 14 px gap: 270 in all. Five getters in two columns need three block rows, so the sheet is
    // 20 + 810 high.
    const int blockHeight = 20 + 176 + 6 * (int) std::size (heights) + 14;
    auto sheet = make<Sheet> (1240, 20 + 3 * blockHeight);
    // The arrays and blockHeight are copied into the lambda, since it paints after this function
    // returns.
    sheet->paintExtra = [getters, heights, blockHeight] (juce::Graphics& g) {
        for (size_t i = 0; i < std::size (getters); ++i)
        {
            // Even getters go in the left column and odd ones at x 640; i / 2 picks the block row,
            // so the fifth getter sits at x 20, y 560.
            const int x = i % 2 == 0 ? 20 : 640;
            int y = 20 + (int) (i / 2) * blockHeight;
            g.setColour (captionColour);
            g.setFont (CustomLookAndFeel::getRegularFont (11.0f));
            g.drawText (getters[i].first, x, y, 600, 16, juce::Justification::centredLeft);
            y += 20;
            for (auto h : heights)
            {
                g.setColour (juce::Colours::white);
                g.setFont (getters[i].second (h));
                g.drawText (juce::String ((int) h) + " px  Tessivane: loops in any key 0123", x, y, 600, (int) h + 6,
                            juce::Justification::centredLeft);
                // Each line takes its font height plus 6 px.
                y += (int) h + 6;
            }
        }
    };
    return sheet;
}

//==============================================================================
std::unique_ptr<Sheet> iconsSheet()
{
    // One row an icon: 1x and 4x on dark, then recoloured to dark at 1x and 4x on light.
    const auto& icons = resources::allIcons();
    // Room for the 4x copy plus 8 px above and below; a 16 px-high icon gets an 80 px row.
    auto rowHeight = [] (resources::Icon icon) { return 4 * resources::getSize (icon).getHeight() + 16; };
    int height = 20;
    for (auto icon : icons)
        height += rowHeight (icon) + 6;
    // The extra 280 px below the icon rows holds the captions and the two scaled pictures, the
    // taller being 240 high.
    auto sheet = make<Sheet> (1420, height + 280);

    sheet->paintExtra = [&icons, rowHeight, height] (juce::Graphics& g) {
        const juce::Colour light (0xFFE1E4EA), dark (0xFF10151E);
        const int panelWidth = 620;
        int y = 20;
        for (auto icon : icons)
        {
            const auto size = resources::getSize (icon);
            g.setColour (captionColour);
            g.setFont (CustomLookAndFeel::getRegularFont (11.0f));
            g.drawText (juce::String (resources::getName (icon)) + " " + juce::String (size.getWidth()) + "x" + juce::String (size.getHeight()),
                        20, y, 140, 14, juce::Justification::centredLeft);

            int x = 160;
            for (auto onLight : { false, true })
            {
                // The dark panel is lightened a little from the sheet background, so it stands
                // apart from it.
                g.setColour (onLight ? light : dark.brighter (0.15f));
                g.fillRect (x, y, panelWidth, rowHeight (icon));
                auto drawable = resources::getDrawable (icon);
                if (onLight)
                    drawable->replaceColour (juce::Colours::white, dark);
                drawable->draw (g, 1.0f, juce::AffineTransform::translation ((float) x + 8, (float) y + 8));
                // The 4x copy starts after the 8 px pad, the 1x icon's width and a 16 px gap.
                drawable->draw (g, 1.0f, juce::AffineTransform::scale (4.0f).translated ((float) (x + 24 + size.getWidth()), (float) y + 8));
                x += panelWidth + 10;
            }
            y += rowHeight (icon) + 6;
        }

        g.setColour (captionColour);
        g.drawText ("update picture 494x424 (half size, as shown)", 20, height, 400, 14, juce::Justification::centredLeft);
        g.drawText ("onboarding still 1280x720 (third size)", 560, height, 400, 14, juce::Justification::centredLeft);
        // 247 x 212 is half of 494 x 424.
        g.drawImage (resources::updatePicture(), juce::Rectangle<float> (20, (float) height + 20, 247, 212));
        // 1280 / 3 by 240 is a third of 1280 x 720.
        g.drawImage (resources::onboardingStill(), juce::Rectangle<float> (560, (float) height + 20, 1280.0f / 3, 240));
    };
    return sheet;
}

bool showSheet (snapshots::Context& context, std::unique_ptr<Sheet> sheet)
{
    auto& ref = *sheet;
    // Placed 20 px right of the editor's right edge, level with its top.
    context.openBeside (ref, { context.editor().getWidth() + 20, 0 });
    context.capture (std::move (sheet));
    // Returns false when the sheet did not reach the screen, which fails the view.
    return ref.isShowing();
}

const snapshots::Registrar registrar {
    { "lookandfeel", { 945, 770 }, snapshots::Set::none, [] (auto& c) { return showSheet (c, lookAndFeelSheet()); }, nullptr },
    { "dialog", { 945, 770 }, snapshots::Set::none, [] (auto& c) { return showSheet (c, dialogSheet()); }, nullptr },
    { "widgets", { 945, 770 }, snapshots::Set::none, [] (auto& c) { return showSheet (c, widgetsSheet()); }, nullptr },
    { "fonts", { 945, 770 }, snapshots::Set::none, [] (auto& c) { return showSheet (c, fontsSheet()); }, nullptr },
    { "icons", { 945, 770 }, snapshots::Set::none, [] (auto& c) { return showSheet (c, iconsSheet()); }, nullptr },
};
} // namespace
