#pragma once

#include <nlohmann/json.hpp>
#include <memory>
#include <set>
#include <string>

namespace content
{
// One embedded draft-07 schema: its JSON document and the compiled validator form.
// Built once, then only read, so one instance may validate on several threads at once.
class JsonSchema
{
public:
    // Parses the schema text. Throws nlohmann::json::exception when the text is not JSON;
    // a schema the validator refuses is kept and reported by validate().
    JsonSchema (const char* text, size_t size);
    ~JsonSchema();

    // The embedded resource with this original file name, e.g. "kit-meta-schema.json";
    // throws std::runtime_error when the program carries no such resource.
    static std::unique_ptr<JsonSchema> fromResource (const char* originalFileName);

    JsonSchema (const JsonSchema&) = delete;
    JsonSchema& operator= (const JsonSchema&) = delete;

    const nlohmann::json& getDocument() const { return document; }

    enum class Outcome
    {
        valid,
        schemaRefused,   // the validator could not take the schema; message says why
        documentInvalid  // the document breaks the schema; message names the place and rule
    };

    // Never throws for a bad document; "format" values are not checked.
    Outcome validate (const nlohmann::json& target, std::string& message) const;

private:
    struct Compiled;

    nlohmann::json document;
    // Properties checked against a "pattern": their values are length-checked first, since
    // the standard regex engine recurses per character and a long hostile string would
    // overflow the stack.
    std::set<std::string> patternedProperties;
    std::unique_ptr<Compiled> compiled;
    std::string compileError;
};
} // namespace content
