/*
 * Renders each custom look-and-feel drawing method into a blank, transparent ARGB image and checks
 * chosen pixels, the strongest alpha over an area, or whole-image equality against the expected
 * shapes and colours. Each test holds a table of named cases, and each case is a lambda run in
 * turn under SCOPED_TRACE, so a failed expectation names its case. The first test installs its
 * CustomLookAndFeel as the process default for the duration of the cases and removes it after
 * them. The second uses the shared DialogLookAndFeel instance, attaching it to the progress bars
 * and labels it draws and detaching it before they are destroyed.
 */
#include "support/TestEnvironment.h"
#include "ui/editor/CustomLookAndFeel.h"
#include "ui/editor/DialogLookAndFeel.h"

#include <gtest/gtest.h>
#include <functional>

namespace
{
// The true argument clears the image, so every pixel starts at alpha 0 and any nonzero alpha
// afterwards comes from the drawing under test.
juce::Image blank (int w, int h) { return juce::Image (juce::Image::ARGB, w, h, true); }

// Strongest alpha over the area, scanning from getX/getY up to but not including
// getRight/getBottom; an empty area gives 0, and so does an area where nothing was drawn.
int maxAlpha (const juce::Image& image, juce::Rectangle<int> area)
{
    int result = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            result = juce::jmax (result, (int) image.getPixelAt (x, y).getAlpha());
    return result;
}

// Exact per-pixel comparison. Images of different bounds are unequal at once, which also keeps the
// loops from reading b outside its size.
bool sameImages (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

// One named check. The name goes into SCOPED_TRACE, so a failing expectation inside check reports
// which case it came from.
struct DrawingCase
{
    const char* name;
    std::function<void (CustomLookAndFeel&)> check;
};
} // namespace

TEST (CustomLookAndFeelDrawing, EdgeCases)
{
    CustomLookAndFeel lookAndFeel;
    // Made the default so components created inside the cases draw and measure with it; it is
    // reset to nullptr at the end, before lookAndFeel goes out of scope.
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

    const DrawingCase cases[] = {
        { "knob of width 40: radius 15 whatever the height, pointer from 16 to 4.95 px",
          [] (CustomLookAndFeel& lf) {
              // Only passed as the slider argument; the drawing takes its bounds from the explicit
              // x, y, width and height.
              juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
              // Same 40 px width at two heights, so the centre row cy is 20 and then 45, while the
              // radius must stay 15 both times.
              for (int height : { 40, 90 })
              {
                  auto image = blank (40, height);
                  juce::Graphics g (image);
                  lf.drawRotarySlider (g, 0, 0, 40, height, 0.0f, 0.0f, 1.0f, slider); // pointer straight up
                  const int cy = height / 2;
                  const auto fill = juce::Colour (0xFF171F2B);
                  // 13 px left and right of the centre lie inside radius 15, so their red channel
                  // must be within 16 of the knob fill's red.
                  for (int dx : { -13, 13 })
                      EXPECT_LT (std::abs ((int) image.getPixelAt (20 + dx, cy).getRed() - (int) fill.getRed()), 16) << height;
                  // Outside the knob only the shadow's faint dark shows; the knob's edge is at 15.
                  EXPECT_LT (image.getPixelAt (20 + 17, cy).getAlpha(), 0x40) << height;
                  // 18 px above the centre is outside the knob vertically, checking the top edge
                  // as well as the side.
                  EXPECT_LT (image.getPixelAt (20, cy - 18).getAlpha(), 0x40) << height;
                  // The white pointer runs from 16 px above the centre to 4.95 px above it.
                  for (int above : { 15, 10, 6 })
                      EXPECT_GT (image.getPixelAt (20, cy - above).getBrightness(), 0.9f) << height << " " << above;
                  // 3 px above the centre is below the pointer's inner end at 4.95 px, so it must
                  // be dark.
                  EXPECT_LT (image.getPixelAt (20, cy - 3).getBrightness(), 0.5f) << height;
              }
          } },
        { "tooltip of height 3: arrow of height 3, no body",
          [] (CustomLookAndFeel& lf) {
              // Only 3 px tall: the expected result is the arrow alone, with no body around it.
              auto image = blank (40, 3);
              juce::Graphics g (image);
              lf.drawTooltip (g, {}, 40, 3);
              // Away from the arrow the area is still filled in opaque black, at x 2 here and at x
              // 36 below.
              EXPECT_EQ (image.getPixelAt (2, 1), juce::Colour (0xFF000000));
              EXPECT_EQ (image.getPixelAt (20, 0), juce::Colour (0xFFFFFFFF)); // the arrow from the top row
              EXPECT_EQ (image.getPixelAt (36, 0), juce::Colour (0xFF000000));
          } },
        { "popup separator at the top row of a 1 px area, nothing in a 0 px area",
          [] (CustomLookAndFeel& lf) {
              // The image is 3 px tall while the item area is 1 px, so rows 1 and 2 can show that
              // nothing spills out of it.
              auto image = blank (100, 3);
              {
                  juce::Graphics g (image);
                  // The first flag marks the item as a separator; the text, shortcut, icon and
                  // text colour are all empty.
                  lf.drawPopupMenuItem (g, { 0, 0, 100, 1 }, true, true, false, false, false, {}, {}, nullptr, nullptr);
              }
              // In the menu text colour at alpha 0x4C (the image keeps premultiplied channels).
              const auto line = image.getPixelAt (50, 0);
              // Compared channel by channel within 2, allowing for rounding at alpha 0x4C.
              const auto text = lf.findColour (juce::PopupMenu::textColourId);
              EXPECT_EQ (line.getAlpha(), 0x4C);
              for (auto [a, b] : { std::pair { line.getRed(), text.getRed() }, std::pair { line.getGreen(), text.getGreen() },
                                   std::pair { line.getBlue(), text.getBlue() } })
                  EXPECT_NEAR ((int) a, (int) b, 2);
              EXPECT_EQ (image.getPixelAt (10, 0).getAlpha(), 0) << "24 px margins";
              // Rows 1 and 2, below the 1 px area, must stay clear.
              EXPECT_EQ (maxAlpha (image, { 0, 1, 100, 2 }), 0);

              // A zero-height area at row 1 must leave the whole image untouched, not even a
              // clamped 1 px line.
              auto empty = blank (100, 3);
              {
                  juce::Graphics g (empty);
                  lf.drawPopupMenuItem (g, { 0, 1, 100, 0 }, true, true, false, false, false, {}, {}, nullptr, nullptr);
              }
              EXPECT_EQ (maxAlpha (empty, empty.getBounds()), 0);
          } },
        { "ideal popup item heights: 32 for a standard height of 24, 22 for none",
          [] (CustomLookAndFeel& lf) {
              // Results come back through w and h by reference; a standard height of 0 means none
              // was given.
              int w = 0, h = 0;
              lf.getIdealPopupMenuItemSize ("Item", false, 24, w, h);
              EXPECT_EQ (h, 32);
              lf.getIdealPopupMenuItemSize ("Item", false, 0, w, h);
              EXPECT_EQ (h, 22);
              // Ideal width is the font's width of the text, rounded up, plus 44.
              EXPECT_EQ (w, (int) std::ceil (lf.getPopupMenuFont().getStringWidthFloat ("Item")) + 44);
              // Separators: width 50, and height 2 for a standard height of 24 but 10 when none is
              // given.
              lf.getIdealPopupMenuItemSize ({}, true, 24, w, h);
              EXPECT_EQ (w, 50);
              EXPECT_EQ (h, 2);
              lf.getIdealPopupMenuItemSize ({}, true, 0, w, h);
              EXPECT_EQ (h, 10);
          } },
        { "combo box arrow at alpha 0xE6 enabled, 0x33 disabled",
          [] (CustomLookAndFeel& lf) {
              // Background and outline are made transparent, so any alpha left of the arrow column
              // can only be a stray fill or outline.
              juce::ComboBox box;
              box.setColour (juce::ComboBox::backgroundColourId, juce::Colours::transparentBlack);
              box.setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
              for (auto [enabled, alpha] : { std::pair { true, 0xE6 }, std::pair { false, 0x33 } })
              {
                  box.setEnabled (enabled);
                  auto image = blank (120, 30);
                  juce::Graphics g (image);
                  lf.drawComboBox (g, 120, 30, false, 0, 0, 120, 30, box);
                  // Arrow region x 90 to 109, y 8 to 21. Its strongest pixel must lie between
                  // three quarters of the target and the target: 172 to 230 for 0xE6, 38 to 51 for
                  // 0x33.
                  const auto strongest = maxAlpha (image, { 90, 8, 20, 14 });
                  EXPECT_LE (strongest, alpha) << enabled;
                  EXPECT_GE (strongest, alpha * 3 / 4) << enabled;
                  EXPECT_EQ (maxAlpha (image, { 0, 0, 85, 30 }), 0) << "no fill, no outline, only the arrow";
              }
          } },
        { "popup windows open 4 px lower and are not opaque",
          [] (CustomLookAndFeel& lf) {
              // Set opaque first so the call is seen to clear the flag.
              juce::Component window;
              window.setOpaque (true);
              window.setBounds (10, 20, 100, 50);
              lf.preparePopupMenuWindow (window);
              // Only y moves, from 20 to 24; x and size stay as they were.
              EXPECT_EQ (window.getBounds(), juce::Rectangle<int> (10, 24, 100, 50));
              EXPECT_FALSE (window.isOpaque());
              EXPECT_EQ (lf.getPopupMenuBorderSize(), 0);
          } },
        { "call-out content fills its box, which has rounded corners",
          [] (CustomLookAndFeel& lf) {
              juce::Component parent;
              // The box is created under this parent, so it draws and lays out with lf.
              parent.setLookAndFeel (&lf);
              parent.setSize (800, 600);
              auto content = std::make_unique<juce::Component>();
              content->setSize (200, 120);
              // The content is handed to the box by reference, so a raw pointer is kept to check
              // its bounds and to detach it at the end.
              auto* contentPtr = content.get();
              juce::CallOutBox box (*content, { 300, 50, 40, 30 }, &parent);
              // With the arrow size at 0, the box takes the content's 200x120, and the content
              // fills it from (0, 0).
              box.setArrowSize (0.0f);
              box.updatePosition ({ 300, 50, 40, 30 }, parent.getLocalBounds());
              EXPECT_EQ (contentPtr->getBounds(), box.getLocalBounds());
              EXPECT_EQ (box.getWidth(), 200);
              EXPECT_EQ (box.getHeight(), 120);

              auto image = blank (200, 120);
              {
                  juce::Graphics g (image);
                  // Drawn into an image the size of the box; the path argument is empty.
                  lf.drawCallOutBoxBackground (box, g, {}, image);
              }
              EXPECT_EQ (image.getPixelAt (100, 60), juce::Colour (0xFFE1E4EA));
              EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
              // Hidden, look and feel cleared and content detached before the locals are
              // destroyed; box goes before content, as it is declared after it.
              box.setVisible (false);
              parent.setLookAndFeel (nullptr);
              box.removeChildComponent (contentPtr);
          } },
        { "text buttons: pill shape with outline; connected edges square",
          [] (CustomLookAndFeel& lf) {
              juce::TextButton button ("OK");
              button.setSize (100, 30);
              // First unconnected, then connected on the left only.
              for (int connected : { 0, (int) juce::Button::ConnectedOnLeft })
              {
                  button.setConnectedEdges (connected);
                  auto image = blank (100, 30);
                  juce::Graphics g (image);
                  lf.drawButtonBackground (g, button, juce::Colour (0xFF435261), false, false);
                  // (1, 1) is strongly covered only when the left edge is connected, since a pill
                  // shape rounds that corner off.
                  EXPECT_EQ (image.getPixelAt (1, 1).getAlpha() > 0xC0, connected != 0) << connected;
                  // The right edge is never connected here, so its top corner stays nearly clear
                  // in both runs.
                  EXPECT_LT (image.getPixelAt (98, 1).getAlpha(), 0x40) << connected;
              }
              // Font height is 15 for a button height of 80.
              EXPECT_EQ (lf.getTextButtonFont (button, 80).getHeight(), 15.0f);
          } },
        { "drawable buttons in the image styles show their image on no background",
          [] (CustomLookAndFeel& lf) {
              juce::DrawableRectangle square;
              // A 10x10 white square is the button image.
              square.setRectangle (juce::Parallelogram<float> (juce::Rectangle<float> (0, 0, 10, 10)));
              square.setFill (juce::Colours::white);
              for (auto style : { juce::DrawableButton::ImageFitted, juce::DrawableButton::ImageRaw, juce::DrawableButton::ImageStretched })
              {
                  juce::DrawableButton button ("icon", style);
                  button.setLookAndFeel (&lf);
                  button.setImages (&square);
                  button.setBounds (0, 0, 40, 40);
                  auto image = blank (40, 40);
                  {
                      juce::Graphics g (image);
                      button.paintEntireComponent (g, true);
                  }
                  EXPECT_GT (maxAlpha (image, image.getBounds()), 0xF0) << (int) style << ": the image";
                  // Only the white image: none of the look and feel's button background 0xFF0C1C2B.
                  for (int y = 0; y < 40; ++y)
                      for (int x = 0; x < 40; ++x)
                          if (const auto c = image.getPixelAt (x, y); c.getAlpha() > 0)
                              ASSERT_GT (c.getBlue(), 0xF0) << (int) style << " at " << x << "," << y;
                  // The bottom-right corner is covered only with ImageStretched; in the other two
                  // styles it stays empty.
                  EXPECT_EQ (image.getPixelAt (39, 39).getAlpha() == 0, style != juce::DrawableButton::ImageStretched) << (int) style;
                  // Detached before the button is destroyed at the end of the iteration.
                  button.setLookAndFeel (nullptr);
              }
          } },
        { "image buttons: clipped to corner 6, dimmed when disabled, overlay over the image's shape",
          [] (CustomLookAndFeel& lf) {
              // A 10x10 opaque white picture drawn into a 40x40 area.
              juce::Image picture (juce::Image::ARGB, 10, 10, true);
              picture.clear (picture.getBounds(), juce::Colours::white);
              juce::ImageButton button;
              button.setSize (40, 40);
              // Each tuple holds the enabled flag, the overlay colour and the expected centre
              // pixel. A default Colour is transparent and leaves the white, while opaque red
              // shows as red wherever the picture is opaque.
              for (auto [enabled, overlay, expected] : { std::tuple { true, juce::Colour(), juce::Colour (0xFFFFFFFF) },
                                                         std::tuple { true, juce::Colour (0xFFFF0000), juce::Colour (0xFFFF0000) } })
              {
                  button.setEnabled (enabled);
                  auto image = blank (40, 40);
                  {
                      juce::Graphics g (image);
                      lf.drawImageButton (g, &picture, 0, 0, 40, 40, overlay, 1.0f, button);
                  }
                  EXPECT_EQ (image.getPixelAt (20, 20), expected);
                  EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << "rounded clip";
              }
              button.setEnabled (false);
              auto dimmed = blank (40, 40);
              {
                  juce::Graphics g (dimmed);
                  lf.drawImageButton (g, &picture, 0, 0, 40, 40, {}, 1.0f, button);
              }
              // Disabled: centre alpha about 0.3 × 255 = 76.5, within 2.
              EXPECT_NEAR (dimmed.getPixelAt (20, 20).getAlpha(), 0.3f * 255.0f, 2.0f);
          } },
        { "labels: no outline, disabled text in 0xFF6C7782",
          [] (CustomLookAndFeel& lf) {
              // Narrow glyphs repeated, so some pixel on the middle row is fully inside a stroke
              // and shows the text colour exactly.
              juce::Label label ({}, "IIIIIIII");
              label.setSize (100, 20);
              label.setEnabled (false);
              auto image = blank (100, 20);
              {
                  juce::Graphics g (image);
                  lf.drawLabel (g, label);
              }
              // Top-left and bottom-right corners stay clear: no background and no outline.
              EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
              EXPECT_EQ (image.getPixelAt (99, 19).getAlpha(), 0);
              bool found = false;
              // Stops at the first exact match along row 10.
              for (int x = 0; x < 100 && ! found; ++x)
                  found = image.getPixelAt (x, 10) == juce::Colour (0xFF6C7782);
              EXPECT_TRUE (found) << "fully covered text pixels in the disabled colour";
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.check (lookAndFeel);
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

TEST (DialogLookAndFeelDrawing, EdgeCases)
{
    // Shared instance; the last case checks that getInstance returns this same object again.
    auto& lf = *DialogLookAndFeel::getInstance();

    const std::pair<const char*, std::function<void()>> cases[] = {
        { "square bar: rings of radius 10 around (12, 12) whatever the progress",
          [&] {
              // -1.0 lies outside 0 to 1, yet the same rings are expected as for the three
              // in-range values.
              for (double progress : { 0.0, 0.4, 1.0, -1.0 })
              {
                  // ProgressBar is given a reference to a double; value is declared before the bar
                  // so it outlives it.
                  double value = progress;
                  juce::ProgressBar bar (value);
                  bar.setLookAndFeel (&lf);
                  bar.setSize (24, 24);
                  auto image = blank (24, 24);
                  {
                      juce::Graphics g (image);
                      lf.drawProgressBar (g, bar, 24, 24, progress, {});
                  }
                  // Points about 10 px from (12, 12) to the top, right, bottom and left must be
                  // drawn.
                  for (auto [x, y] : { std::pair { 12, 2 }, std::pair { 22, 12 }, std::pair { 12, 21 }, std::pair { 2, 12 } })
                      EXPECT_GT (image.getPixelAt (x, y).getAlpha(), 0x60) << progress << " at " << x << "," << y;
                  // The inner square x and y 7 to 16 must stay empty: rings only, no filled disc.
                  EXPECT_EQ (maxAlpha (image, { 7, 7, 10, 10 }), 0) << progress;
                  bar.setLookAndFeel (nullptr);
              }
          } },
        { "non-square bar: pixel-identical to LookAndFeel_V4's",
          [&] {
              // The plain V4 gets the same foreground and background colours as lf uses, so the
              // two drawings can be compared pixel for pixel.
              juce::LookAndFeel_V4 plain;
              plain.setColour (juce::ProgressBar::foregroundColourId, juce::Colour (0xFF171F2B));
              plain.setColour (juce::ProgressBar::backgroundColourId, juce::Colour (0xFFD1D6D9));
              for (double progress : { 0.0, 0.35, 1.0 })
              {
                  double value = progress;
                  juce::ProgressBar bar (value);
                  bar.setSize (200, 20);
                  juce::Image images[2];
                  int i = 0;
                  // Both drawings use the same bar, size, progress and text; only the look and
                  // feel differs, and it is set on the bar too.
                  for (juce::LookAndFeel* laf : { static_cast<juce::LookAndFeel*> (&lf), static_cast<juce::LookAndFeel*> (&plain) })
                  {
                      bar.setLookAndFeel (laf);
                      images[i] = blank (200, 20);
                      // i++ stores lf's drawing in images[0] and the plain one in images[1].
                      juce::Graphics g (images[i++]);
                      laf->drawProgressBar (g, bar, 200, 20, progress, "35%");
                  }
                  bar.setLookAndFeel (nullptr);
                  // At 200x20 the bar is not square, so lf must produce exactly what
                  // LookAndFeel_V4 does.
                  EXPECT_TRUE (sameImages (images[0], images[1])) << progress;
              }
          } },
        { "editable label being edited: background only, no outline, no text",
          [&] {
              // The label sits in a parent and is made editable before its editor is opened.
              juce::Component parent;
              juce::Label label ({}, "Downloads");
              parent.setSize (200, 40);
              parent.addAndMakeVisible (label);
              label.setLookAndFeel (&lf);
              label.setBounds (0, 0, 120, 28);
              label.setEditable (true);

              auto idle = blank (120, 28);
              {
                  juce::Graphics g (idle);
                  lf.drawLabel (g, label);
              }
              // Before editing, a pixel just below the top edge is already the background colour.
              EXPECT_EQ (idle.getPixelAt (60, 1), juce::Colour (0xFFF3F6F8));

              label.showEditor();
              ASSERT_TRUE (label.isBeingEdited());
              auto image = blank (120, 28);
              {
                  juce::Graphics g (image);
                  lf.drawLabel (g, label);
              }
              // Corners, centre and the left part of the text area are all just the background: no
              // outline, and the label's text is not drawn while its editor is open.
              for (auto [x, y] : { std::pair { 0, 0 }, std::pair { 119, 27 }, std::pair { 60, 14 }, std::pair { 10, 14 } })
                  EXPECT_EQ (image.getPixelAt (x, y), juce::Colour (0xFFF3F6F8)) << x << "," << y;
              // true discards the edit; the look and feel is detached afterwards.
              label.hideEditor (true);
              label.setLookAndFeel (nullptr);
          } },
        { "plain label: no background, no outline",
          [&] {
              juce::Label label ({}, "Text");
              label.setLookAndFeel (&lf);
              label.setSize (120, 28);
              auto image = blank (120, 28);
              {
                  juce::Graphics g (image);
                  lf.drawLabel (g, label);
              }
              // Top-left corner and right edge stay clear, while the text somewhere reaches alpha
              // above 0x80.
              EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
              EXPECT_EQ (image.getPixelAt (119, 14).getAlpha(), 0);
              EXPECT_GT (maxAlpha (image, image.getBounds()), 0x80) << "the text";
              label.setLookAndFeel (nullptr);
          } },
        { "connected button: square on its connected edges, corner 6 elsewhere, no outline",
          [&] {
              juce::TextButton button ("Cancel");
              button.setSize (100, 30);
              button.setConnectedEdges (juce::Button::ConnectedOnRight);
              auto image = blank (100, 30);
              {
                  juce::Graphics g (image);
                  lf.drawButtonBackground (g, button, juce::Colour (0xFFDFE3E8), false, false);
              }
              // Unconnected left side: its top corner is rounded off and stays nearly clear.
              EXPECT_LT (image.getPixelAt (0, 0).getAlpha(), 0x40) << "rounded left";
              // Connected right side: the top corner is square and covered.
              EXPECT_GT (image.getPixelAt (99, 0).getAlpha(), 0x20) << "square right";
              const auto inside = image.getPixelAt (50, 15);
              // Pixels 1 px from the top and 2 px from the right match the inside, so no outline
              // colour is drawn there.
              EXPECT_EQ (image.getPixelAt (50, 1), inside) << "no outline";
              EXPECT_EQ (image.getPixelAt (98, 15), inside) << "no outline";
          } },
        { "one instance",
          [&] { EXPECT_EQ (DialogLookAndFeel::getInstance(), &lf); } },
    };

    for (const auto& [name, check] : cases)
    {
        SCOPED_TRACE (name);
        check();
    }
}
