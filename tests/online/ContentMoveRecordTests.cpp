#include "content/ContentId.h"
#include "online/ContentMoveRecord.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

// A move records the files of the sets the libraries list, whose names come from their ids; a
// settling acts only on content file names. What one lets through, the other must too.
TEST (ContentMoveRecord, IdsAndContentFileNamesFollowOneRule)
{
    const char* ids[] = { "7d3f2a10-4c6b-4e21-9a55-0b1c2d3e4f01", "kit a", "kit.v2", ".hidden", "..", ".", "~root",
                          "a~", "a/b", "tab\t", "", "kit.kit" };
    for (const auto* id : ids)
        for (const auto* extension : { ".kit", ".meta", ".mood", ".moodmeta" })
            EXPECT_EQ (ContentMoveRecord::isContentFileName (juce::String (id) + extension), content::ContentId::isSafe (id))
                << "\"" << id << extension << "\"";
}

TEST (ContentMoveRecord, WritesOnlyARecordItWouldReadBack)
{
    const auto origin = testing_support::makeTempFolder ("origin");
    const auto destination = testing_support::makeTempFolder ("destination");
    const auto entry = [&] (const char* name)
    {
        const auto source = origin.getChildFile (name);
        return ContentMoveRecord::Entry { source, ContentMoveRecord::stagedFileFor (source, destination),
                                          destination.getChildFile (name), false, {} };
    };
    ContentMoveRecord record;
    record.id = "a move";
    record.origin = origin;
    record.destination = destination;
    record.units = { { entry ("kit-a.kit"), entry ("kit-a.meta") } };
    const auto file = testing_support::makeTempFolder ("record").getChildFile ("Content Move.xml");

    ASSERT_TRUE (record.problemOnceWritten().isEmpty()) << record.problemOnceWritten();
    ASSERT_TRUE (record.write (file));
    EXPECT_EQ (ContentMoveRecord::read (file).kind, ContentMoveRecord::Found::Kind::valid);

    // The same set listed twice: a later settling would set this record aside.
    auto twice = record;
    twice.id = "another move";
    twice.units.push_back ({ entry ("kit-a.kit"), entry ("kit-a.meta") });
    EXPECT_TRUE (twice.problemOnceWritten().contains ("a target named twice")) << twice.problemOnceWritten();
    EXPECT_FALSE (twice.write (file));
    const auto kept = ContentMoveRecord::read (file);
    ASSERT_EQ (kept.kind, ContentMoveRecord::Found::Kind::valid);
    EXPECT_EQ (kept.record->id, "a move") << "the record there is untouched";
}
