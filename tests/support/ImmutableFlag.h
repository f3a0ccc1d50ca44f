#pragma once

#include <juce_core/juce_core.h>

namespace testing_support
{
// Marks a file or a folder immutable (as chattr +i does) for as long as this object lives:
// nobody, root included, may then write it, replace it, or create or remove anything in it.
// Tests run as root, whom permission bits do not stop. Not every file system or machine allows
// the flag: isSet() says whether it took, whyNot() why not.
class ImmutableFlag
{
public:
    explicit ImmutableFlag (juce::File fileOrFolder);
    ~ImmutableFlag();

    ImmutableFlag (const ImmutableFlag&) = delete;
    ImmutableFlag& operator= (const ImmutableFlag&) = delete;

    bool isSet() const noexcept { return set; }
    const juce::String& whyNot() const noexcept { return reason; }

private:
    bool apply (bool immutable);

    const juce::File file;
    bool set = false;
    juce::String reason;
};
} // namespace testing_support
