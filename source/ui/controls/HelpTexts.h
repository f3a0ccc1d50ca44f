#pragma once

#include <map>
#include <string>

// The help panel's titles and descriptions, keyed by the ids with which the keyboard, the
// effects section and the top bar name what the pointer is over. Built once, read only.
namespace helptexts
{
using Table = std::map<std::string, std::string>;

extern const Table modifierHelpTexts;
extern const Table modifierHelpTitles;
extern const Table topBarHelpTexts;
extern const Table topBarHelpTitles;
extern const Table fxHelpTexts;
extern const Table fxHelpTitles;

// The entry for an id, or an empty text when the table does not hold it.
const std::string& lookUp (const Table& table, const std::string& id);
} // namespace helptexts
