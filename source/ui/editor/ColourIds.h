#pragma once

// The program's own colour ids, gathered in one place so no two classes can take the same
// number. Each component class declares its `ColourIds` enumeration from the entries here
// (enum ColourIds { backgroundColourId = colourids::TopBarButton::backgroundColourId, ... });
// CustomLookAndFeel gives them their values. The numbers lie outside JUCE's own ranges.
namespace colourids
{
struct TopBarButton
{
    enum : int
    {
        backgroundColourId = 0x9AAD3B8,
        backgroundOverColourId = 0x95915AC,
        backgroundDownColourId = 0x97A894D,
        iconColourId = 0x96796E6,
        iconOverColourId = 0x9D12449,
        iconDownColourId = 0x9AB30A4,
    };
};

struct SettingsButton
{
    enum : int { badgeColourId = 0x91BB3C7 };
};

struct DropdownMenuItem
{
    enum : int { badgeColourId = 0x929EAFB };
};

struct HorizontalSeparator
{
    enum : int { lineColourId = 0x9703ACD };
};

struct CustomLookAndFeel
{
    enum : int { callOutBoxBackgroundColourId = 0x922F05F };
};

struct BannerComponent
{
    enum : int
    {
        backgroundColourId = 0x9E670D6,
        textColourId = 0x91F6F8D,
        closeButtonColourId = 0x94377CA,
    };
};

struct CheckmarkIcon
{
    enum : int
    {
        backgroundColourId = 0x9B655F6,
        succeededColourId = 0x9F25F0C,
        failedColourId = 0x955B372,
        markColourId = 0x96FC964,
    };
};

struct FileBrowserComponent
{
    enum : int
    {
        backgroundColourId = 0x946E30A,
        pathTextColourId = 0x9CB52B6,
        browseTextColourId = 0x9C988DB,
        browseTextDownColourId = 0x982C6DD,
    };
};

struct KeyPopupMenuEntry
{
    enum : int
    {
        backgroundColourId = 0x9204725,
        textColourId = 0x94783C3,
    };
};

struct VideoThumbnailButton
{
    enum : int
    {
        backgroundColourId = 0x9954B03,
        playIconColourId = 0x96EB6C3,
    };
};

struct WebViewComponent
{
    enum : int { backgroundColourId = 0x96AB202 };
};

struct FullScreenPresenter
{
    enum : int
    {
        backdropColourId = 0x9E7090E,
        closeButtonColourId = 0x9A804FE,
    };
};
} // namespace colourids
