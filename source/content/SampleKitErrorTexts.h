/*
 * Constant texts, one per kind of kit failure. SampleKitManager stores assetsMissing on its own,
 * or internalError with an exception text appended, as its last error, which listeners then
 * receive.
 */
#pragma once

namespace samplekit
{
// Texts of the kit reader's failures; a detail follows the ones ending in ": ".
struct SampleKitErrorTexts
{
    // This and the next text stand alone: the archive entry they name is fixed, so no detail is
    // added.
    static constexpr const char* samplesMissing = "Samples JSON file is missing from sample set archive";
    static constexpr const char* parametersMissing = "Parameters JSON file is missing from sample set archive";
    static constexpr const char* setJsonInvalid = "Set JSON file is invalid: ";
    static constexpr const char* samplesJsonInvalid = "Samples JSON file is invalid: ";
    static constexpr const char* parametersJsonInvalid = "Parameters JSON file is invalid: ";
    static constexpr const char* parseJson = "Failed to parse JSON: ";
    static constexpr const char* parseSchema = "Failed to parse JSON schema: ";
    static constexpr const char* schemaValidation = "Validation of JSON schema failed: ";
    static constexpr const char* jsonValidation = "JSON validation failed: ";
    // The detail is the expected format.
    static constexpr const char* formatInvalid = "Sample set format invalid, expected: ";
    // Sixteen samples are required; the count actually found follows.
    static constexpr const char* sampleCount = "Insufficient number of samples, expected 16, actual: ";
    static constexpr const char* noSampleId = "No sample id defined for one or more samples.";
    // The repeated id follows.
    static constexpr const char* duplicateSampleId = "Duplicate sample id: ";
    static constexpr const char* audioNotInArchive = "File in sample set JSON is not present in archive: ";
    static constexpr const char* openArchiveStream = "Failed to open archive stream for file: ";
    static constexpr const char* internalError = "Undefined internal error: ";
    static constexpr const char* entryTooLarge = "File in sample set archive is too large: ";
    // The manager also uses this for an id that is not a plain file name, both before and after
    // reading.
    static constexpr const char* assetsMissing = "Unable to find set assets.";
};
} // namespace samplekit
