/*
 * Tests StateBlock's writer and reader directly. writeStateXml consumes a vector of elements and
 * fills a block with a four-byte magic, a four-byte little-endian length and the UTF-8 text of a
 * State root holding the non-null elements in reverse. readStateXml checks the header and length,
 * parses only the stated bytes, and on anything malformed returns nullptr and, if asked, a reason.
 * Helpers build blocks with any magic, length and payload, so header faults and text faults can be
 * tested apart. The last test feeds every truncation and many random mutations through exact-size
 * buffers.
 */
#include "processor/StateBlock.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Any bytes, UTF-8 or not, after the header.
juce::MemoryBlock blockOfBytes (juce::uint32 magic, juce::uint32 length, const std::string& bytes)
{
    // MemoryOutputStream::writeInt writes little-endian, the byte order the reader expects.
    juce::MemoryOutputStream out;
    out.writeInt ((int) magic);
    out.writeInt ((int) length);
    out.write (bytes.data(), bytes.size());
    return out.getMemoryBlock();
}

// Correct magic, with the length equal to the payload's byte count.
juce::MemoryBlock blockOfBytes (const std::string& bytes)
{
    return blockOfBytes (StateBlock::magicNumber, (juce::uint32) bytes.size(), bytes);
}

juce::MemoryBlock blockOf (juce::uint32 magic, juce::uint32 length, const juce::String& text)
{
    return blockOfBytes (magic, length, text.toStdString());
}

juce::MemoryBlock blockOf (const juce::String& text)
{
    // The length is the UTF-8 byte count, which exceeds the character count for non-ASCII text.
    return blockOf (StateBlock::magicNumber, (juce::uint32) text.getNumBytesAsUTF8(), text);
}

std::vector<std::unique_ptr<juce::XmlElement>> elementsNamed (std::initializer_list<const char*> names)
{
    std::vector<std::unique_ptr<juce::XmlElement>> elements;
    for (auto* name : names)
        elements.push_back (std::make_unique<juce::XmlElement> (name));
    return elements;
}
} // namespace

TEST (StateBlock, WritesMagicLengthAndTheChildrenInReverseWithoutTerminator)
{
    auto elements = elementsNamed ({ "Processor", "Parameters" });
    // A null entry in the middle must be skipped, not written.
    elements.insert (elements.begin() + 1, nullptr);
    elements.front()->setAttribute ("Bpm", 97.5);

    juce::MemoryBlock block;
    // Prefilled with 4096 bytes of 0xAB, so the size check below shows that the writer replaces
    // the block's contents rather than appending.
    block.setSize (4096);
    block.fillWith (0xAB);
    StateBlock::writeStateXml (elements, block);

    // The writer takes the elements and leaves the vector empty.
    EXPECT_TRUE (elements.empty());
    ASSERT_GT (block.getSize(), 8u);
    const auto* bytes = static_cast<const juce::uint8*> (block.getData());
    EXPECT_EQ (bytes[0], 0x1D);
    EXPECT_EQ (bytes[1], 0xAD);
    EXPECT_EQ (bytes[2], 0x0B);
    EXPECT_EQ (bytes[3], 0x00);

    const auto length = juce::ByteOrder::littleEndianInt (bytes + 4);
    EXPECT_EQ (block.getSize(), 8u + length);

    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes + 8), (int) length);
    // The declaration is followed by a space. Parameters comes before Processor, the reverse of
    // the input.
    EXPECT_EQ (text, "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <State><Parameters/><Processor Bpm=\"97.5\"/></State>");
    // The stated length includes no trailing NUL.
    EXPECT_NE (bytes[8 + length - 1], 0);

    auto root = StateBlock::readStateXml (block.getData(), (int) block.getSize());
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getTagName(), "State");
    EXPECT_EQ (root->getNumChildElements(), 2);
}

TEST (StateBlock, ReadsAnyRootAndIgnoresBytesAfterTheStatedLength)
{
    auto block = blockOf ("<Other a=\"1\"/>");
    // The appended bytes, including a NUL, lie past the stated length and are never read.
    block.append ("\0garbage", 8);
    auto root = StateBlock::readStateXml (block.getData(), (int) block.getSize());
    ASSERT_NE (root, nullptr);
    // The root's tag is not required to be State.
    EXPECT_EQ (root->getTagName(), "Other");
}

TEST (StateBlock, ReadsCharacterReferences)
{
    // Hex and decimal references in both letter cases, the five predefined entities, and one
    // reference above the basic plane, which becomes a four-byte UTF-8 sequence.
    const auto block = blockOf ("<State a=\"&#x41;&#X42;&#67;&amp;&lt;&gt;&quot;&apos;\">&#x44;&#x1F600;&#10;</State>");
    auto xml = StateBlock::readStateXml (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("a"), "ABC&<>\"'");
    EXPECT_EQ (xml->getAllSubText(), juce::String::fromUTF8 ("D\xF0\x9F\x98\x80\n"));
}

TEST (StateBlock, ReadsAnXmlDeclarationBeforeTheRoot)
{
    const auto text = juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<State><Processor/></State>");
    const auto block = blockOf (text);
    auto xml = StateBlock::readStateXml (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("State"));
}

TEST (StateBlock, RefusesMalformedBlocksWithAReason)
{
    juce::MemoryBlock juceXmlBlock;
    {
        // The framework's own binary XML block: magic 0x21324356.
        juce::MemoryOutputStream out (juceXmlBlock, false);
        out.writeInt (0x21324356);
        out.writeInt (8);
        // writeString also writes a terminator after the text.
        out.writeString ("<State/>");
    }

    const auto good = juce::String ("<State><Processor/></State>");
    struct Case
    {
        const char* name;
        juce::MemoryBlock block;
    };
    // Each case must give nullptr and a reason.
    Case cases[] = {
        { "empty", {} },
        { "seven bytes", juce::MemoryBlock (blockOf (good).getData(), 7) },
        { "header only", blockOf (StateBlock::magicNumber, 0, {}) },
        { "length zero", blockOf (StateBlock::magicNumber, 0, good) },
        { "foreign magic", blockOf (0x000BAD1E, (juce::uint32) good.length(), good) },
        { "big-endian magic", blockOf (0x1DAD0B00, (juce::uint32) good.length(), good) },
        { "framework XML block", juceXmlBlock },
        { "length past the data", blockOf (StateBlock::magicNumber, (juce::uint32) good.length() + 1, good) },
        { "length 0xFFFFFFFF", blockOf (StateBlock::magicNumber, 0xFFFFFFFFu, good) },
        { "leading zero byte", blockOf (StateBlock::magicNumber, 4, juce::String::fromUTF8 ("\0abc", 4)) },
        { "plain text", blockOf ("hello") },
        { "truncated XML", blockOf ("<State><Processor Bpm=\"1") },
        { "unclosed root", blockOf ("<State><Processor/>") },
        { "deep nesting", blockOf (juce::String::repeatedString ("<a>", 100000) + juce::String::repeatedString ("</a>", 100000)) },
        // JUCE's parser would never return from this one.
        { "instruction inside an element", blockOf ("<State><?xml version=\"1.0\"?>></State>") },
        // JUCE's parser would step past the text's end (eleven characters: its terminator ends
        // the allocation).
        { "text ending in a character reference", blockOf ("<State>&#x4") },
        { "attribute ending in a character reference", blockOf ("<S a=\"&#x41") },
        // References the plug-in never writes, which JUCE's parser reads past its text on.
        { "reference ended by another character", blockOf ("<S>&#xaCCCC<a>x</a></S>") },
        { "reference with nine digits", blockOf ("<S>&#x0000000041;</S>") },
        { "reference past U+10FFFF", blockOf ("<S>&#x110000;</S>") },
        { "reference to a surrogate", blockOf ("<S>&#55296;</S>") },
        { "reference to NUL", blockOf ("<S>&#0;</S>") },
        { "bare ampersand", blockOf ("<S>a & b</S>") },
        { "entity declared in the document", blockOf ("<!DOCTYPE S [<!ENTITY e \"<a/>\">]><S>&e;</S>") },
    };

    // A lead byte whose continuation lies past the end, and a stray continuation byte.
    const auto utf8a = blockOfBytes ("<S/>\xF0\x9F");
    const auto utf8b = blockOfBytes ("<S a=\"\x80\"/>");

    auto check = [] (const char* name, const juce::MemoryBlock& block)
    {
        SCOPED_TRACE (name);
        juce::String why;
        // Copy into an exact-size heap buffer so a read past the end shows under the sanitisers.
        juce::HeapBlock<char> exact (std::max<size_t> (block.getSize(), 1));
        if (block.getSize() > 0)
            memcpy (exact.get(), block.getData(), block.getSize());
        EXPECT_EQ (StateBlock::readStateXml (exact.get(), (int) block.getSize(), &why), nullptr);
        // Every refusal must explain itself.
        EXPECT_TRUE (why.isNotEmpty());
    };

    for (const auto& c : cases)
        check (c.name, c.block);
    check ("truncated UTF-8", utf8a);
    check ("stray continuation byte", utf8b);

    // Forms JUCE's own UTF-8 check passes; a juce::String holding them overruns its copies.
    const std::string badForms[] = { "\xC1\x9C", "\xE0\x80\xBC", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xF0\x80\x80\xBC" };
    for (const auto& form : badForms)
        check ("invalid UTF-8 form", blockOfBytes ("<S a=\"" + form + "\"/>"));

    // Null data, and a negative size over valid text, are both refused.
    EXPECT_EQ (StateBlock::readStateXml (nullptr, 100), nullptr);
    EXPECT_EQ (StateBlock::readStateXml (good.toRawUTF8(), -5), nullptr);
}

TEST (StateBlock, SurvivesRandomAndTruncatedBlocks)
{
    std::vector<std::unique_ptr<juce::XmlElement>> elements;
    auto processor = std::make_unique<juce::XmlElement> ("Processor");
    processor->setAttribute ("BpmSync", 1);
    processor->setAttribute ("Bpm", 97.5);
    processor->setAttribute ("Key", 521);
    elements.push_back (std::move (processor));
    auto ui = std::make_unique<juce::XmlElement> ("UIStateManager");
    // Non-ASCII letters and characters that need escaping in an attribute, to exercise escapes and
    // multibyte sequences in the truncation loop.
    ui->setAttribute ("LastUrl", juce::String::fromUTF8 ("https://example.invalid/\xc3\xa9t\xc3\xa9?a=<b>&c=\"d\""));
    elements.push_back (std::move (ui));

    juce::MemoryBlock valid;
    StateBlock::writeStateXml (elements, valid);
    ASSERT_NE (StateBlock::readStateXml (valid.getData(), (int) valid.getSize()), nullptr);

    // Every truncation: refused or parsed, never a crash or an overread.
    for (size_t n = 0; n < valid.getSize(); ++n)
    {
        juce::HeapBlock<char> exact (std::max<size_t> (n, 1));
        memcpy (exact.get(), valid.getData(), n);
        StateBlock::readStateXml (exact.get(), (int) n);
    }

    // Random mutations of a valid block, and random bytes behind a valid header.
    juce::Random random (1234);
    for (int round = 0; round < 2000; ++round)
    {
        juce::MemoryBlock block (valid);
        auto* bytes = static_cast<juce::uint8*> (block.getData());
        // Mostly inside the text, so the parser sees damaged XML rather than a bad header.
        const auto first = random.nextInt (4) == 0 ? 0 : 8;
        const auto flips = 1 + random.nextInt (8);
        for (int f = 0; f < flips; ++f)
            bytes[first + random.nextInt ((int) block.getSize() - first)] = (juce::uint8) random.nextInt (256);
        if (random.nextInt (4) == 0)
            block.setSize ((size_t) random.nextInt ((int) block.getSize() + 1));

        juce::HeapBlock<char> exact (std::max<size_t> (block.getSize(), 1));
        memcpy (exact.get(), block.getData(), block.getSize());
        StateBlock::readStateXml (exact.get(), (int) block.getSize());
    }

    for (int round = 0; round < 500; ++round)
    {
        // At least eight bytes, so a header always fits.
        const auto size = 8 + random.nextInt (200);
        juce::HeapBlock<juce::uint8> exact ((size_t) size);
        for (int i = 0; i < size; ++i)
            exact[i] = (juce::uint8) random.nextInt (256);
        // Only the magic is fixed. The length field and the text stay random.
        exact[0] = 0x1D; exact[1] = 0xAD; exact[2] = 0x0B; exact[3] = 0x00;
        StateBlock::readStateXml (exact.get(), size);
    }
    // The test passes by finishing: crashes and overreads would show before this point, the latter
    // under the sanitisers.
    SUCCEED();
}
