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
struct JsonSchema::Compiled
{
    valijson::Schema schema;
};

JsonSchema::JsonSchema (const char* text, size_t size)
    : document (nlohmann::json::parse (text, text + size))
{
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

    try
    {
        // A validator holds a regex cache: one per call keeps concurrent calls apart.
        valijson::Validator validator;
        valijson::ValidationResults results;
        if (validator.validate (compiled->schema, valijson::adapters::NlohmannJsonAdapter (target), &results))
            return Outcome::valid;

        valijson::ValidationResults::Error error;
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
