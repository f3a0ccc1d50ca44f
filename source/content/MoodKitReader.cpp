/*
 * Reads a mood's metadata JSON, checks it against an embedded schema that is built once per
 * process, and turns it together with the opened mood archive into a MoodKit record. readMoodKit
 * drives the path: the stream form of readJson caps and trims the bytes, and the text form parses
 * and validates them. The fields are then read, and video frames are looked up through an archive
 * that does not own the mood stream. Last, the record takes the stream and opens its own archive,
 * plus an optional in-memory "motion" archive. Every failure comes out as a MoodKitException whose
 * text starts with a ContentErrorTexts prefix.
 */
#include "content/MoodKitReader.h"

#include "content/JsonSchema.h"
#include "foundation/SharedConstants.h"
#include "foundation/StreamBytes.h"

#include <climits>
#include <cstring>
#include <mutex>
#include <cctype>

namespace moodkit
{
namespace
{
const auto& moodJsonInvalid = ContentErrorTexts::moodJsonInvalid;
const auto& parseJsonText = ContentErrorTexts::failedToParseJson;
const auto& parseSchemaText = ContentErrorTexts::failedToParseJsonSchema;
const auto& schemaValidationText = ContentErrorTexts::schemaValidationFailed;
const auto& jsonValidationText = ContentErrorTexts::jsonValidationFailed;
const auto& openStreamText = ContentErrorTexts::failedToOpenArchiveStream;
const auto& internalErrorText = ContentErrorTexts::undefinedInternalError;

// 8 MiB; readJson rejects a metadata file of 8 MiB plus one byte.
constexpr juce::int64 maxMetadataBytes = 8 * 1024 * 1024;
// 64 MiB; a larger "motion" entry is left unloaded rather than treated as an error.
constexpr juce::int64 maxMotionBytes = 64 * 1024 * 1024;

// After the first getHolder call, this holds the parsed schema or the message of the exception
// that stopped it from being built.
struct SchemaHolder
{
    std::unique_ptr<content::JsonSchema> schema;
    std::string parseError;
};

SchemaHolder& getHolder()
{
    static SchemaHolder holder;
    static std::once_flag once;
    // call_once makes concurrent first callers wait for one build. The lambda catches the
    // exception itself, so a failed build is recorded once and never retried.
    std::call_once (once, []
    {
        try
        {
            holder.schema = content::JsonSchema::fromResource ("mood-meta-schema.json");
        }
        catch (const std::exception& e)
        {
            holder.parseError = e.what();
        }
    });
    return holder;
}

const content::JsonSchema& getSchema()
{
    auto& holder = getHolder();
    // A schema that failed to build makes this throw on every call, each time with the same stored
    // reason.
    if (holder.schema == nullptr)
        throw MoodKitException ((parseSchemaText) + holder.parseError);
    return *holder.schema;
}

// An entry counts when it exists and can be opened.
bool hasEntry (juce::ZipFile& archive, const std::string& name)
{
    // Names are compared whole and exactly, entry by entry. findVideoFrames calls this once per
    // candidate frame, so its cost grows with frames times entries.
    const auto target = juce::String::fromUTF8 (name.c_str());
    for (int i = 0; i < archive.getNumEntries(); ++i)
    {
        if (archive.getEntry (i)->filename == target)
        {
            std::unique_ptr<juce::InputStream> stream (archive.createStreamForEntry (i));
            if (stream == nullptr)
                throw MoodKitException (openStreamText + name);
            return true;
        }
    }
    return false;
}

juce::Colour readColour (const nlohmann::json& value)
{
    const auto& text = value.get_ref<const std::string&>();
    // The hex digits become a 32-bit ARGB value, so "FF112233" gives alpha FF. get_ref throws a
    // json type error for a missing or non-string value, and readMoodKit reports that as an
    // internal error.
    return juce::Colour ((juce::uint32) juce::String::fromUTF8 (text.c_str()).getHexValue32());
}
} // namespace

void loadSchema()
{
    // Only triggers the once-only build; it does not throw, even when the schema failed.
    getHolder();
}

const nlohmann::json& getSchemaDocument()
{
    return getSchema().getDocument();
}

std::unique_ptr<juce::InputStream> openMoodFileStream (const juce::File& file)
{
    // A file that cannot be opened yields nullptr, not a failed stream, so callers test a single
    // condition.
    auto stream = std::make_unique<juce::FileInputStream> (file);
    if (stream->failedToOpen())
        return nullptr;
    return stream;
}

nlohmann::json readJson (juce::InputStream& stream)
{
    // One byte past the cap is read so that a file of exactly the cap passes and anything longer
    // is detected.
    loadSchema();
    juce::MemoryBlock block;
    StreamBytes::read (stream, block, maxMetadataBytes + 1);
    if ((juce::int64) block.getSize() > maxMetadataBytes)
        throw MoodKitException ((parseJsonText) + "the document is too large");

    // Downloaded metadata ends with a zero byte: the text stops there.
    const auto* data = static_cast<const char*> (block.getData());
    const auto size = block.getSize();
    // memchr runs only on a non-empty block; an empty block becomes an empty string and then fails
    // to parse.
    const auto* nul = size > 0 ? static_cast<const char*> (std::memchr (data, 0, size)) : nullptr;
    return readJson (std::string (size > 0 ? data : "", nul != nullptr ? (size_t) (nul - data) : size));
}

nlohmann::json readJson (const std::string& text)
{
    // The schema is fetched first, so a missing schema fails before any parsing.
    const auto& schema = getSchema();

    nlohmann::json document;
    try
    {
        document = nlohmann::json::parse (text);
    }
    catch (const nlohmann::json::exception& e)
    {
        throw MoodKitException ((parseJsonText) + e.what());
    }

    std::string message;
    // schemaRefused blames the schema itself, and documentInvalid blames the document; each gets
    // its own prefix.
    switch (schema.validate (document, message))
    {
        case content::JsonSchema::Outcome::valid:
            return document;
        case content::JsonSchema::Outcome::schemaRefused:
            throw MoodKitException ((schemaValidationText) + message);
        case content::JsonSchema::Outcome::documentInvalid:
            break;
    }
    throw MoodKitException ((jsonValidationText) + message);
}

// Only MoodKitException becomes false plus a message; any other exception passes through to the
// caller.
bool validateMoodMetadata (const std::string& text, std::string& error)
{
    try
    {
        readJson (text);
        return true;
    }
    catch (const MoodKitException& e)
    {
        error = e.what();
        return false;
    }
}

// Example: "clip_007.png" gives width 3 and number 7, so clip_007.png, clip_008.png and so on are
// collected until the first missing name. "clip7.png" or "clip0.png" has no zero-padded run of two
// or more digits and yields at most itself.
std::vector<std::string> findVideoFrames (const std::string& video, juce::ZipFile& archive)
{
    std::vector<std::string> frames;

    // The last run of decimal digits in the name. Searched by hand: the standard regex engine
    // recurses per character and a long name would overflow the stack.
    int width = 0;
    long long number = 0;
    size_t runEnd = video.size();
    while (runEnd > 0 && ! std::isdigit ((unsigned char) video[runEnd - 1]))
        --runEnd;
    size_t runStart = runEnd;
    while (runStart > 0 && std::isdigit ((unsigned char) video[runStart - 1]))
        --runStart;

    if (runEnd > runStart)
    {
        const auto digits = video.substr (runStart, runEnd - runStart);
        // A run that does not fit a 32-bit number is treated as a plain name, one frame at most.
        if (digits.size() <= 10)
        {
            number = std::stoll (digits);
            // A ten-digit run above INT_MAX, such as 9999999999, leaves width at 0 and falls to
            // the single-frame case.
            if (number <= INT_MAX && digits.size() >= 2 && digits[0] == '0')
                width = (int) digits.size();
        }
    }

    if (width == 0)
    {
        if (hasEntry (archive, video))
            frames.push_back (video);
        return frames;
    }

    const auto prefix = video.substr (0, runStart);
    const auto suffix = video.substr (runEnd);

    auto name = video;
    while (hasEntry (archive, name))
    {
        frames.push_back (name);
        // The count stops at INT_MAX, so the last name tried is the one for INT_MAX.
        if (number >= INT_MAX)
            break;
        ++number;
        auto text = std::to_string (number);
        // Padding only widens: after "99" in a width-2 run comes "100", which is never cut back.
        if ((int) text.size() < width)
            text.insert (0, (size_t) width - text.size(), '0');
        name = prefix + text + suffix;
    }
    return frames;
}

MoodKit readMoodKit (juce::InputStream& metaStream, std::unique_ptr<juce::InputStream> moodStream, const juce::File& moodFile)
{
    MoodKit mood;
    nlohmann::json meta;
    try
    {
        meta = readJson (metaStream);
    }
    catch (const MoodKitException& e)
    {
        throw MoodKitException (moodJsonInvalid + e.what());
    }

    // Frame lookups read the mood stream through an archive that does not own it.
    juce::ZipFile lookup (moodStream.get(), false);

    try
    {
        // An absent or null id falls back to the mood file's name without its extension.
        const auto id = meta.find ("id");
        mood.id = id != meta.end() && ! id->is_null() ? id->get<std::string>()
                                                      : moodFile.getFileNameWithoutExtension().toStdString();
        // at throws for a missing title; the catch below reports it as an internal error.
        mood.title = meta.at ("title").get<std::string>();

        if (const auto v = meta.find ("video"); v != meta.end() && ! v->is_null())
        {
            mood.video = v->get<std::string>();
            mood.videoFrames = findVideoFrames (mood.video, lookup);
        }

        // A missing key gives a null value, which readColour rejects, so these four colours are
        // required while the optional ones may be absent or null.
        const auto colour = [&meta] (const char* key) { return readColour (meta.value (key, nlohmann::json())); };
        const auto optionalColour = [&meta] (const char* key) -> std::optional<juce::Colour>
        {
            const auto it = meta.find (key);
            if (it == meta.end() || it->is_null())
                return std::nullopt;
            return readColour (*it);
        };

        mood.colorAccent = colour ("colorAccent");
        mood.colorAccentAlt = optionalColour ("colorAccentAlt");
        mood.colorPrimary = colour ("colorPrimary");
        mood.colorAlt = optionalColour ("colorAlt");
        mood.colorKnobs = colour ("colorKnobs");
        mood.colorKeys = colour ("colorKeys");
    }
    catch (const nlohmann::json::exception& e)
    {
        throw MoodKitException ((internalErrorText) + e.what());
    }

    // Set only after all metadata reads succeed. Moving the pointer leaves the stream object where
    // it is, so lookup still reads a live stream until it is destroyed on return.
    mood.locationOnDisk = moodFile.getFullPathName().toStdString();
    mood.fileStream = std::move (moodStream);
    mood.archive = std::make_unique<juce::ZipFile> (mood.fileStream.get(), false);

    const auto motionIndex = mood.archive->getIndexOfFileName ("motion", false);
    // With no "motion" entry, an oversized one, or one that cannot be opened, motionArchive stays
    // empty and the load still succeeds.
    if (motionIndex >= 0 && mood.archive->getEntry (motionIndex)->uncompressedSize <= maxMotionBytes)
    {
        // Held in memory: a ZIP reader seeks backwards, which a deflated entry stream does badly.
        if (std::unique_ptr<juce::InputStream> motionStream { mood.archive->createStreamForEntry (motionIndex) })
        {
            juce::MemoryBlock bytes;
            StreamBytes::read (*motionStream, bytes, maxMotionBytes);
            // This archive owns its memory stream, unlike the two built on the mood stream.
            mood.motionArchive = std::make_unique<juce::ZipFile> (new juce::MemoryInputStream (std::move (bytes)), true);
        }
    }

    return mood;
}
} // namespace moodkit
