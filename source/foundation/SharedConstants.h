#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <array>
#include <string>

// Constants shared by every part of the instrument. Data only; the users pass them on unchanged.

//==============================================================================
// Colours of the instrument, 32-bit ARGB. Entries 16 and 17 share the RGB of entry 4 and differ
// only in alpha, so compare colours on all 32 bits (getARGB), never on RGB alone.
namespace Palette
{
inline const juce::Colour colour1 { 0xFF2C3C4Du };
inline const juce::Colour colour2 { 0xFF142838u };
inline const juce::Colour colour3 { 0xFF0C1C2Bu };
inline const juce::Colour colour4 { 0xFF171F2Bu };
inline const juce::Colour colour5 { 0xFF435261u };
inline const juce::Colour colour6 { 0xFF6C7782u };
inline const juce::Colour colour7 { 0xFFADB7BFu };
inline const juce::Colour colour8 { 0xFFD1D6D9u };
inline const juce::Colour colour9 { 0xFFA7ACB2u };
inline const juce::Colour colour10 { 0xFF6B7983u };
inline const juce::Colour colour11 { 0xFFBEC4C8u };
inline const juce::Colour colour12 { 0xFF0C4BCEu };
inline const juce::Colour colour13 { 0xFF28A2A2u };
inline const juce::Colour colour14 { 0xFF31C6C6u };
inline const juce::Colour colour15 { 0xFF52F6FAu };
inline const juce::Colour colour16 { 0x4D171F2Bu };
inline const juce::Colour colour17 { 0x33171F2Bu };
inline const juce::Colour colour18 { 0xFF10151Eu };
inline const juce::Colour colour19 { 0xFF40444Au };
inline const juce::Colour colour20 { 0xFF8E97A1u };
inline const juce::Colour colour21 { 0xFFDFE3E8u };
inline const juce::Colour colour22 { 0xFFF3F6F8u };
inline const juce::Colour colour23 { 0xB2D9D9D9u };
inline const juce::Colour colour24 { 0xFFD5DAE4u };
inline const juce::Colour colour25 { 0xFFE1E4EAu };
inline const juce::Colour colour26 { 0xFFE11534u };
inline const juce::Colour colour27 { 0xFFB41029u };
inline const juce::Colour colour28 { 0xFFEEC300u };
} // namespace Palette

//==============================================================================
// Names of the files of the content library (UTF-8).
namespace ContentFileNames
{
inline const std::string kitExtension { ".kit" };
inline const std::string metaExtension { ".meta" };
inline const std::string artworkExtension { ".artwork" };
inline const std::string moodExtension { ".mood" };
inline const std::string moodMetaExtension { ".moodmeta" };

// Every content file kind, for the folder watcher. Artwork cache files are deliberately not in it.
inline const std::string contentWildcards { "*.kit;*.meta;*.mood;*.moodmeta" };

inline const std::string motionArchive { "motion" };
inline const std::string motionImage { "motion.png" };
inline const std::string foregroundArtwork { "foreground-artwork" };
inline const std::string backgroundArtwork { "background-artwork" };
} // namespace ContentFileNames

//==============================================================================
// Pieces the service URLs are joined from by plain concatenation; none ends in "/".
namespace ServiceUrlPieces
{
// An environment's hosts are these with "-" and the environment name appended to the first label.
inline const juce::String webHostPrefix { "https://tessivane" };
inline const juce::String apiHostPrefix { "https://tessivane-api" };
inline const juce::String serviceDomain { ".orvel.invalid" };

inline const juce::String apiPath { "/sampleinstrument/api/v1" };
inline const juce::String kits { "/kits" };
inline const juce::String moods { "/moods" };
inline const juce::String plugin { "/plugin" };
inline const juce::String versions { "/versions" };
inline const juce::String download { "/download" };
inline const juce::String artwork { "/artwork" };
inline const juce::String pluginVersionFile { "/plugin/version.json" };
inline const juce::String onboardingVideo { "/onboarding-video" };

inline const juce::String helpPageUrl { "https://help.orvel.invalid/hc/en-us/categories/4405042741015-Tessivane" };
inline const juce::String helpRequestUrl { "https://help.orvel.invalid/hc/en-us/requests/new?ticket_form_id=1500003255161" };
} // namespace ServiceUrlPieces

//==============================================================================
// The only values of the "env" setting that select a test environment; anything else is production.
inline const std::array<juce::String, 3> EnvironmentNames { juce::String ("dev"), juce::String ("demo"), juce::String ("partner") };

//==============================================================================
namespace PageConstants
{
inline const juce::String eventPrefix { "orvel-tessivane-" };
inline const juce::String executionContextParameter { "orvel-execution-context" };
inline const juce::String executionContextValue { "daw-plugin" };
inline const juce::String platformKey { "macOS" };
inline const juce::String webViewDataFolder { "ORVEL/ORVEL Tessivane" };
inline const juce::String webViewLoaderLibrary { "ORVEL/ORVEL Tessivane/WebView2Loader.dll" };
} // namespace PageConstants

//==============================================================================
// Keys of the settings file and the defaults their readers use.
namespace SettingsKeys
{
inline const juce::String downloadLocation { "downloadLocation" };
inline const juce::String lastLoadedKitLocation { "lastLoadedKitLocation" };
inline const juce::String env { "env" };
inline const juce::String customUrl { "customUrl" };
inline const juce::String customUrlApi { "customUrlApi" };
inline const juce::String ode { "ode" };
inline const juce::String numProgressEventsPerKit { "numProgressEventsPerKit" };
inline const juce::String onboardOnLaunch { "onboardOnLaunch" };

// The default download folder is worked out when asked, not when the library loads, so it
// follows HOME and XDG_CONFIG_HOME as they are when the instrument starts.
juce::String defaultDownloadLocation();
inline const juce::String lastLoadedKitLocationDefault {};
inline const juce::String envDefault {};
inline const juce::String customUrlDefault {};
inline const juce::String customUrlApiDefault {};
inline const juce::String odeDefault {};

// Supplied by their readers, not stored anywhere.
inline constexpr int numProgressEventsPerKitDefault = 10;
inline constexpr bool onboardOnLaunchDefault = true;
} // namespace SettingsKeys

//==============================================================================
// The per-user folder "ORVEL/ORVEL Tessivane" inside the user's application data folder
// ($XDG_CONFIG_HOME or ~/.config here), home of the settings file, the artwork cache and the
// default download folder.
juce::File getUserApplicationSupportFolder();

//==============================================================================
// Beginnings of the kit and mood loaders' error messages (UTF-8); the loaders append a detail
// to all but the last.
namespace ContentErrorTexts
{
inline const std::string moodJsonInvalid { "Mood JSON file is invalid: " };
inline const std::string failedToParseJson { "Failed to parse JSON: " };
inline const std::string failedToParseJsonSchema { "Failed to parse JSON schema: " };
inline const std::string schemaValidationFailed { "Validation of JSON schema failed: " };
inline const std::string jsonValidationFailed { "JSON validation failed: " };
inline const std::string failedToOpenArchiveStream { "Failed to open archive stream for file: " };
inline const std::string undefinedInternalError { "Undefined internal error: " };
inline const std::string insufficientNumberOfSamples { "Insufficient number of samples, expected 16, actual: " };
inline const std::string duplicateSampleId { "Duplicate sample id: " };
inline const std::string noSampleIdDefined { "No sample id defined for one or more samples." };
} // namespace ContentErrorTexts
