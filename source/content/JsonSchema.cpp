/*
 * Wraps one draft-07 schema. The constructor parses the text, gathers the names of properties the
 * schema checks against a "pattern", and compiles the schema with valijson, keeping the error text
 * when compilation throws. validate refuses everything when the schema failed to compile.
 * Otherwise it refuses any document with an overlong string under a gathered name, and only then
 * runs valijson with a fresh validator, reporting the first error it pops. fromResource finds the
 * schema text among the embedded resources.
 */
#include "content/JsonSchema.h"

#include "TessivaneBinaryData.h"

#include <cstring>
#include <stdexcept>

// valijson reports a schema it cannot handle by aborting unless exceptions are enabled.
#ifndef VALIJSON_USE_EXCEPTIONS
 #define VALIJSON_USE_EXCEPTIONS 1
#endif
#include <valijson/adapters/nlohmann_json_adapter.hpp>
#include <valijson/schema.hpp>
#include <valijson/schema_parser.hpp>
#include <valijson/validation_results.hpp>
#include <valijson/validator.hpp>

namespace content
{
namespace
{
// The limit is in bytes: a string of 1024 bytes passes, and one of 1025 is refused before any
// regex runs.
constexpr size_t maxPatternedLength = 1024;

// Names are gathered from every level, so a name patterned anywhere in the schema is
// length-checked wherever it appears in a document. "examples", "default", "const" and "enum" are
// skipped because they hold sample values, not subschemas.
void collectPatternedProperties (const nlohmann::json& schema, std::set<std::string>& names)
{
    if (schema.is_array())
    {
        for (const auto& item : schema)
            collectPatternedProperties (item, names);
        return;
    }
    if (! schema.is_object())
        return;

    if (const auto properties = schema.find ("properties"); properties != schema.end() && properties->is_object())
        for (const auto& [name, sub] : properties->items())
            if (sub.is_object() && sub.contains ("pattern"))
                names.insert (name);

    for (const auto& [key, value] : schema.items())
        if (key != "examples" && key != "default" && key != "const" && key != "enum")
            collectPatternedProperties (value, names);
}

// The first patterned value too long to be matched safely, as "<place>: <reason>".
std::string findOverlongValue (const nlohmann::json& value, const std::set<std::string>& names, const std::string& where)
{
    // Places build up as "<root>[kits][0][id]", and the first overlong string met in iteration
    // order is the one reported.
    if (value.is_array())
    {
        for (size_t i = 0; i < value.size(); ++i)
            if (auto found = findOverlongValue (value[i], names, where + "[" + std::to_string (i) + "]"); ! found.empty())
                return found;
    }
    else if (value.is_object())
    {
        for (const auto& [key, member] : value.items())
        {
            const auto place = where + "[" + key + "]";
            if (member.is_string() && names.count (key) > 0 && member.get_ref<const std::string&>().size() > maxPatternedLength)
                return place + ": String is too long to match its pattern";
            if (auto found = findOverlongValue (member, names, place); ! found.empty())
                return found;
        }
    }
    return {};
}
} // namespace

struct JsonSchema::Compiled
{
    valijson::Schema schema;
};

// Text that is not JSON throws from the member initialiser, so no object is made. A schema
// valijson refuses still gives an object, with compiled left null because the assignment below is
// never reached.
JsonSchema::JsonSchema (const char* text, size_t size)
    : document (nlohmann::json::parse (text, text + size))
{
    collectPatternedProperties (document, patternedProperties);
    try
    {
        auto c = std::make_unique<Compiled>();
        valijson::SchemaParser parser (valijson::SchemaParser::kDraft7);
        // No fetch callback: the schemas only refer to their own "#/definitions".
        parser.populateSchema (valijson::adapters::NlohmannJsonAdapter (document), c->schema);
        compiled = std::move (c);
    }
    catch (const std::exception& e)
    {
        compileError = e.what();
    }
}

JsonSchema::~JsonSchema() = default;

// Searches the embedded resources one by one by original file name, and parses the first match.
std::unique_ptr<JsonSchema> JsonSchema::fromResource (const char* originalFileName)
{
    for (int i = 0; i < TessivaneBinaryData::namedResourceListSize; ++i)
    {
        const auto* name = TessivaneBinaryData::namedResourceList[i];
        if (std::strcmp (TessivaneBinaryData::getNamedResourceOriginalFilename (name), originalFileName) != 0)
            continue;
        int size = 0;
        const auto* data = TessivaneBinaryData::getNamedResource (name, size);
        return std::make_unique<JsonSchema> (data, (size_t) size);
    }
    throw std::runtime_error (std::string ("missing resource ") + originalFileName);
}

JsonSchema::Outcome JsonSchema::validate (const nlohmann::json& target, std::string& message) const
{
    if (compiled == nullptr)
    {
        message = compileError;
        return Outcome::schemaRefused;
    }

    if (auto overlong = findOverlongValue (target, patternedProperties, "<root>"); ! overlong.empty())
    {
        message = overlong;
        return Outcome::documentInvalid;
    }

    try
    {
        // A validator holds a regex cache: one per call keeps concurrent calls apart.
        valijson::Validator validator;
        valijson::ValidationResults results;
        if (validator.validate (compiled->schema, valijson::adapters::NlohmannJsonAdapter (target), &results))
            return Outcome::valid;

        valijson::ValidationResults::Error error;
        // Only one error is reported: its context parts are joined with no separator, then
        // followed by ": " and the description.
        if (results.popError (error))
        {
            std::string where;
            for (const auto& part : error.context)
                where += part;
            message = where + ": " + error.description;
        }
        else
        {
            message = "document does not match its schema";
        }
        return Outcome::documentInvalid;
    }
    catch (const std::exception& e)
    {
        message = e.what();
        return Outcome::documentInvalid;
    }
}
} // namespace content
