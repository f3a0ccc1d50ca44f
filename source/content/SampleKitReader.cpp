/*
 * Reads one kit from a metadata JSON file and a ZIP archive holding samples.json, parameters.json
 * and the audio entries, and turns them into a SampleKit. readSampleKit opens both files, trims
 * the archive to its end record, opens it as a ZIP, reads and validates the three documents
 * against schemas loaded once per process, then parseSampleKit copies fields and audio bytes into
 * the record. Sizes are checked against maxJsonBytes or maxAudioEntryBytes before and while
 * reading. Each failure surfaces as a SampleKitException whose text starts with one of the
 * SampleKitErrorTexts prefixes.
 */
#include "content/SampleKitReader.h"

#include "content/JsonSchema.h"
#include "content/SampleKitErrorTexts.h"
#include "foundation/StreamBytes.h"

#include <array>
#include <cstring>
#include <mutex>

namespace samplekit
{
namespace
{
// Process-wide result of loading the schemas.
struct Schemas
{
    // Indexed by KitSchema's value: metadata 0, samples 1, parameters 2. After a failed load, the
    // slots from the failing one on stay empty; getSchema checks parseError first, so they are
    // never dereferenced.
    std::array<std::unique_ptr<content::JsonSchema>, 3> schemas;
    std::string parseError; // non-empty when a schema text did not parse
};

Schemas& getSchemas()
{
    static Schemas instance;
    static std::once_flag once;
    // Runs the load once per process even when several threads call at the same moment. A
    // std::exception from any schema is recorded rather than thrown, so every later caller sees
    // the same failure.
    std::call_once (once, []
    {
        const std::array<const char*, 3> names { "kit-meta-schema.json", "kit-samples-schema.json",
                                                 "kit-parameters-schema.json" };
        try
        {
            for (size_t i = 0; i < names.size(); ++i)
                instance.schemas[i] = content::JsonSchema::fromResource (names[i]);
        }
        catch (const std::exception& e)
        {
            instance.parseError = e.what();
        }
    });
    return instance;
}

const content::JsonSchema& getSchema (KitSchema which)
{
    auto& s = getSchemas();
    // A failed load is reported to every caller, on every call.
    if (! s.parseError.empty())
        throw SampleKitException (std::string (SampleKitErrorTexts::parseSchema) + s.parseError);
    return *s.schemas[(size_t) which];
}

// Reads up to the first zero byte: downloaded metadata ends with one.
std::string readTextUpToNul (juce::InputStream& input, juce::int64 limit, bool& tooLarge)
{
    juce::MemoryBlock block;
    // Asks for one byte more than the limit, so an oversized stream is detected without reading it
    // to the end: with the 8 MB limit, exactly 8 MB passes and 8 MB plus one byte sets tooLarge.
    StreamBytes::read (input, block, limit + 1);
    tooLarge = (juce::int64) block.getSize() > limit;
    const auto* data = static_cast<const char*> (block.getData());
    const auto size = block.getSize();
    // The size test also counts bytes after a zero byte; only the returned text stops there. An
    // empty read may leave data null, which is why it is not passed straight to the string
    // constructor.
    const auto* nul = size > 0 ? static_cast<const char*> (std::memchr (data, 0, size)) : nullptr;
    return std::string (data == nullptr ? "" : data, nul != nullptr ? (size_t) (nul - data) : size);
}

std::string fileName (const juce::File& f) { return f.getFileNameWithoutExtension().toStdString(); }

nlohmann::json readArchiveJson (juce::ZipFile& zip, int index, KitSchema schema, const char* prefix)
{
    const auto* entry = zip.getEntry (index);
    // The declared size is refused before any stream is created; readJson then caps the bytes
    // actually read as well.
    if (entry->uncompressedSize > maxJsonBytes)
        throw SampleKitException (std::string (SampleKitErrorTexts::entryTooLarge) + entry->filename.toStdString());

    std::unique_ptr<juce::InputStream> stream (zip.createStreamForEntry (index));
    if (stream == nullptr)
        throw SampleKitException (std::string (SampleKitErrorTexts::openArchiveStream) + std::to_string (index));

    try
    {
        return readJson (*stream, schema);
    }
    catch (const SampleKitException& e)
    {
        // Prefixes the error with the caller's text, so the message says which archive document
        // failed.
        throw SampleKitException (prefix + e.what());
    }
}

// Missing or null keys give an empty string; a present value of another type throws nlohmann's
// type error, which parseSampleKit turns into its internal-error text.
std::string optionalString (const nlohmann::json& object, const char* key)
{
    const auto it = object.find (key);
    if (it == object.end() || it->is_null())
        return {};
    return it->get<std::string>();
}

// JUCE looks for a ZIP's end record by stepping back 22 bytes at a time and refilling an 8 KB
// buffer at every step: a damaged archive costs hundreds of refills per kilobyte, up to a
// megabyte back. A valid archive's record lies within its last 65,557 bytes: find it with one
// read and give JUCE the archive up to it (none there: an empty archive, as JUCE reads one).
std::unique_ptr<juce::InputStream> viewUpToEndRecord (juce::InputStream& archive)
{
    // window is 65,557 bytes. For a 100,000-byte archive, start is 34,443 and the tail holds the
    // last 65,557 bytes; for one under 22 bytes nothing is read and the scan below does not run.
    constexpr juce::int64 recordSize = 22, window = recordSize + 65535;
    const auto total = archive.getTotalLength();
    const auto start = std::max<juce::int64> (0, total - window);
    juce::MemoryBlock tail;
    if (total >= recordSize && archive.setPosition (start))
        StreamBytes::read (archive, tail, total - start);

    const auto* bytes = static_cast<const juce::uint8*> (tail.getData());
    // Scans backward from the last offset where a whole 22-byte record fits, so the marker nearest
    // the end wins; the view ends just after that record.
    for (auto i = (juce::int64) tail.getSize() - recordSize; i >= 0; --i)
        if (juce::ByteOrder::littleEndianInt (bytes + i) == 0x06054b50)
            return std::make_unique<juce::SubregionStream> (&archive, 0, start + i + recordSize, false);

    return std::make_unique<juce::MemoryInputStream> (nullptr, 0, false);
}
} // namespace

// Null when the file cannot be opened, so callers test the pointer instead of the stream's state.
std::unique_ptr<juce::InputStream> openKitFileStream (const juce::File& file)
{
    auto stream = std::make_unique<juce::FileInputStream> (file);
    if (stream->failedToOpen())
        return nullptr;
    return stream;
}

void loadSchemas()
{
    getSchemas();
}

const nlohmann::json& getSchemaDocument (KitSchema which)
{
    return getSchema (which).getDocument();
}

nlohmann::json readJson (juce::InputStream& input, KitSchema schema)
{
    loadSchemas();
    bool tooLarge = false;
    // Oversized input is rejected before any parsing; a smaller one is parsed only up to its first
    // zero byte.
    auto text = readTextUpToNul (input, maxJsonBytes, tooLarge);
    if (tooLarge)
        throw SampleKitException (std::string (SampleKitErrorTexts::parseJson) + "the document is too large");
    return readJson (text, schema);
}

nlohmann::json readJson (const std::string& text, KitSchema which)
{
    // Fetched before parsing, so a schema that failed to load is reported ahead of any problem in
    // the text.
    const auto& schema = getSchema (which);

    nlohmann::json document;
    try
    {
        document = nlohmann::json::parse (text);
    }
    catch (const nlohmann::json::exception& e)
    {
        throw SampleKitException (std::string (SampleKitErrorTexts::parseJson) + e.what());
    }

    std::string message;
    // Keeps the schema's own failure apart from the document's: schemaRefused takes the
    // schemaValidation text, while documentInvalid falls through to the jsonValidation text below.
    switch (schema.validate (document, message))
    {
        case content::JsonSchema::Outcome::valid:
            return document;
        case content::JsonSchema::Outcome::schemaRefused:
            throw SampleKitException (std::string (SampleKitErrorTexts::schemaValidation) + message);
        case content::JsonSchema::Outcome::documentInvalid:
            break;
    }
    throw SampleKitException (std::string (SampleKitErrorTexts::jsonValidation) + message);
}

bool validateKitMetadata (const std::string& text, std::string& error)
{
    // Only SampleKitException becomes false plus its text; any other exception propagates.
    try
    {
        readJson (text, KitSchema::metadata);
        return true;
    }
    catch (const SampleKitException& e)
    {
        error = e.what();
        return false;
    }
}

// Example: root "GSharpAFlat" with quality "minor" gives Key (7 | 16 | 512), that is Key (535). An
// unknown root, a quality other than major or minor, or a non-string for either gives no key.
std::optional<Key> keyFromText (const nlohmann::json& root, const nlohmann::json& quality)
{
    if (! root.is_string() || ! quality.is_string())
        return std::nullopt;

    // Letter value | accidental | mode, as Key packs them.
    constexpr int flat = 32, sharp = 16, major = 256, minor = 512;
    static const std::array<std::pair<const char*, int>, 12> roots { {
        { "A", 9 }, { "ASharpBFlat", 11 | flat }, { "B", 11 }, { "C", 0 },
        { "CSharpDFlat", 2 | flat }, { "D", 2 }, { "DSharpEFlat", 4 | flat }, { "E", 4 },
        { "F", 5 }, { "FSharpGFlat", 5 | sharp }, { "G", 7 }, { "GSharpAFlat", 7 | sharp },
    } };

    const auto& q = quality.get_ref<const std::string&>();
    const int mode = q == "major" ? major : (q == "minor" ? minor : 0);
    if (mode == 0)
        return std::nullopt;

    const auto& r = root.get_ref<const std::string&>();
    for (const auto& [name, value] : roots)
        if (r == name)
            return Key (value | mode);
    return std::nullopt;
}

void parseSampleKit (KitArchive& archive, const std::string& defaultId, SampleKit& out)
{
    using T = SampleKitErrorTexts;
    // Built in a local and moved into out only at the end, so out is left as it was whenever a
    // check throws.
    SampleKit kit;

    try
    {
        const auto& meta = archive.metadata;
        // The format must be exactly the JSON value 1; a missing format compares as null and fails
        // too.
        if (meta.value ("format", nlohmann::json()) != nlohmann::json (1))
            throw SampleKitException (std::string (T::formatInvalid) + "1");

        kit.version = meta.at ("version").get<int>();
        const auto id = optionalString (meta, "id");
        // A present, non-null id wins; otherwise the caller's default is used, which readSampleKit
        // takes from the archive's file name without extension.
        kit.id = meta.contains ("id") && ! meta.at ("id").is_null() ? id : defaultId;
        kit.moodId = optionalString (meta, "moodId");
        kit.name = meta.at ("name").get<std::string>();
        kit.artistDescription = optionalString (meta, "artistDescription");
        kit.artistUrl = optionalString (meta, "artistUrl");

        const auto& list = archive.samples.at ("samples");
        // An object counts its members and anything else counts zero, so a samples value of the
        // wrong type fails here with count 0.
        const auto count = list.is_array() || list.is_object() ? list.size() : (size_t) 0;
        if (count != 16)
            throw SampleKitException (std::string (T::sampleCount) + std::to_string (count));

        auto& zip = *archive.zip;
        // For an object the loop visits its values, so each value must itself be a sample object
        // with an id.
        for (const auto& element : list)
        {
            if (! element.is_object() || ! element.contains ("id"))
                throw SampleKitException (T::noSampleId);

            Sample sample;
            sample.id = element.at ("id").get<int>();
            sample.name = optionalString (element, "name");
            // Optional fields treat null as absent, but a present group or gain of the wrong type
            // throws, whereas a non-numeric bpm is ignored.
            if (auto it = element.find ("group"); it != element.end() && ! it->is_null())
                sample.group = it->get<int>();
            if (auto it = element.find ("gain"); it != element.end() && ! it->is_null())
                sample.gain = it->get<float>();
            if (auto it = element.find ("stretcher"); it != element.end() && ! it->is_null())
                (void) it->get<std::string>(); // must be a string; the engine has no choice of stretcher
            if (auto it = element.find ("bpm"); it != element.end() && it->is_number())
                sample.bpm = it->get<double>();
            // The first sample whose key resolves becomes the kit's key; later ones leave it
            // unchanged.
            if (auto it = element.find ("key"); it != element.end() && it->is_object())
            {
                sample.key = keyFromText (it->value ("root", nlohmann::json()), it->value ("quality", nlohmann::json()));
                if (sample.key.has_value() && ! kit.key.has_value())
                    kit.key = sample.key;
            }
            const auto audio = element.at ("audio").get<std::string>();

            // Matched case-sensitively against the archive's entry names.
            const auto index = zip.getIndexOfFileName (juce::String::fromUTF8 (audio.c_str()), false);
            if (index < 0)
                throw SampleKitException (std::string (T::audioNotInArchive) + audio);

            // The declared size decides before anything is read: a small archive may claim gigabytes.
            if (zip.getEntry (index)->uncompressedSize > maxAudioEntryBytes)
                throw SampleKitException (std::string (T::entryTooLarge) + audio);

            std::unique_ptr<juce::InputStream> stream (zip.createStreamForEntry (index));
            if (stream == nullptr)
                throw SampleKitException (std::string (T::openArchiveStream) + audio);
            // Reads one byte past the cap, so an entry whose data runs longer than its declared
            // size still fails instead of being cut short.
            StreamBytes::read (*stream, sample.audio, maxAudioEntryBytes + 1);
            if ((juce::int64) sample.audio.getSize() > maxAudioEntryBytes)
                throw SampleKitException (std::string (T::entryTooLarge) + audio);

            const auto sampleId = sample.id;
            // A repeated id is refused instead of replacing the earlier sample.
            if (! kit.samples.emplace (sampleId, std::move (sample)).second)
                throw SampleKitException (std::string (T::duplicateSampleId) + std::to_string (sampleId));
        }
    }
    catch (const nlohmann::json::exception& e)
    {
        // Type errors and missing required keys, such as a sample without audio, end here under
        // the internal-error text.
        throw SampleKitException (std::string (T::internalError) + e.what());
    }

    // Parameters are best effort: entries that are not objects or lack a numeric value are skipped
    // without an error.
    if (const auto it = archive.parameters.find ("parameters"); it != archive.parameters.end() && it->is_object())
        for (const auto& [name, value] : it->items())
            if (value.is_object())
                if (const auto v = value.find ("value"); v != value.end() && v->is_number())
                    kit.parameters[name] = v->get<float>();

    out = std::move (kit);
}

SampleKit readSampleKit (const juce::File& metaFile, const juce::File& kitFile)
{
    using T = SampleKitErrorTexts;
    KitArchive archive;

    // Both files are opened up front, but only the metadata file is required here; a missing
    // archive surfaces below as samplesMissing.
    archive.metaStream = openKitFileStream (metaFile);
    archive.kitStream = openKitFileStream (kitFile);
    if (archive.metaStream == nullptr)
        throw SampleKitException (std::string (T::setJsonInvalid) + T::parseJson + "cannot open "
                                  + metaFile.getFullPathName().toStdString());

    // An archive stream that cannot be opened reads as an empty archive.
    archive.archiveView = archive.kitStream != nullptr ? viewUpToEndRecord (*archive.kitStream)
                                                       : std::make_unique<juce::MemoryInputStream> (nullptr, 0, false);
    // The ZipFile reads through archiveView without owning it, and the view reads kitStream
    // without owning it; KitArchive keeps all three alive together.
    archive.zip = std::make_unique<juce::ZipFile> (archive.archiveView.get(), false);

    // Both archive documents are located before any JSON is read, so a missing entry is reported
    // ahead of invalid metadata.
    const auto samplesIndex = archive.zip->getIndexOfFileName ("samples.json", false);
    if (samplesIndex < 0)
        throw SampleKitException (T::samplesMissing);
    const auto parametersIndex = archive.zip->getIndexOfFileName ("parameters.json", false);
    if (parametersIndex < 0)
        throw SampleKitException (T::parametersMissing);

    try
    {
        archive.metadata = readJson (*archive.metaStream, KitSchema::metadata);
    }
    catch (const SampleKitException& e)
    {
        // Metadata failures get the setJsonInvalid prefix on top of readJson's own text.
        throw SampleKitException (T::setJsonInvalid + e.what());
    }
    archive.samples = readArchiveJson (*archive.zip, samplesIndex, KitSchema::samples, T::samplesJsonInvalid);
    archive.parameters = readArchiveJson (*archive.zip, parametersIndex, KitSchema::parameters, T::parametersJsonInvalid);

    SampleKit kit;
    parseSampleKit (archive, fileName (kitFile), kit);
    // Set after parsing, because parseSampleKit replaces the whole record.
    kit.location = kitFile.getFullPathName().toStdString();
    return kit;
}
} // namespace samplekit
