#include "core/SafeXml.h"
#include "core/Parameters.h"

#include <cstring>
#include <unordered_set>
#include <vector>

namespace ovra
{

namespace
{
// Walks the text as JUCE 7's XmlDocument reads it, without recursing, and says whether it may be
// handed to that parser. Comments, processing instructions, CDATA sections and quoted attribute
// values are skipped exactly where the parser skips them, so markup inside them neither opens nor
// closes a level. Refused: more than maxDepth levels; a root that never closes; a document type
// declaration or any other "<!" construct (the parser would expand the entities it declares,
// recursively, and could read files it names); entity references other than the five predefined
// ones and character references; anything in a tag beyond names, '=' and quoted values (where
// the parser and this walk could disagree on where the tag ends); a root that is not an element;
// text after a processing instruction inside an element (the parser would loop forever); and more than maxNodes elements,
// attributes and CDATA sections, which the parser would all build before any could be dropped (the
// text between two of them is a node too, so text adds one node at most for each of them).
class StructureCheck
{
public:
    StructureCheck (juce::CharPointer_UTF8 text, int maxDepthToAllow, int maxNodesToAllow)
        : p (text), maxDepth (maxDepthToAllow), nodesLeft (maxNodesToAllow)
    {
    }

    bool isAcceptable()
    {
        // The prolog: the XML declaration, comments and processing instructions, then the root,
        // which must be an element (the parser refuses a closing tag or a CDATA section there).
        if (! skipSpaceAndMisc() || *p != '<' || ! isNameCharacter (p[1]))
            return false;

        int depth = 0;
        do
        {
            if (*p == '<')
            {
                if (! readMarkup (depth))
                    return false;
            }
            else if (*p == '&')
            {
                if (! readReference())
                    return false;
            }
            else if (p.isEmpty())
                return false; // the root never closed
            else
                ++p;
        }
        while (depth > 0);

        // The parser stops after the root element and ignores the rest.
        return true;
    }

private:
    static bool isNameCharacter (juce::juce_wchar c)
    {
        return juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == ':' || c == '.';
    }

    bool startsWith (const char* literal) const
    {
        return juce::CharacterFunctions::compareUpTo (p, juce::CharPointer_ASCII (literal), (int) std::strlen (literal)) == 0;
    }

    // Moves past the end marker; false when there is none.
    bool skipPast (const char* marker)
    {
        const auto at = p.indexOf (juce::CharPointer_ASCII (marker));
        if (at < 0)
            return false;
        p += at + (int) std::strlen (marker);
        return true;
    }

    // As the parser's skipNextWhiteSpace: white space, comments and processing instructions.
    bool skipSpaceAndMisc()
    {
        for (;;)
        {
            p.incrementToEndOfWhitespace();
            if (startsWith ("<!--"))
            {
                p += 4;
                if (! skipPast ("-->"))
                    return false;
            }
            else if (startsWith ("<?"))
            {
                p += 2;
                if (! skipPast ("?>"))
                    return false;
            }
            else if (startsWith ("<!"))
                return false; // a document type declaration, or nothing the parser accepts
            else
                return true;
        }
    }

    // Inside an element the reader takes text after a processing instruction (behind white space
    // and comments) as starting at the instruction, skips the instruction again to find it, and so
    // never moves on. Another instruction next is checked in its turn.
    bool textFollows() const
    {
        auto q = p;
        for (;;)
        {
            q.incrementToEndOfWhitespace();
            if (juce::CharacterFunctions::compareUpTo (q, juce::CharPointer_ASCII ("<!--"), 4) != 0)
                return ! q.isEmpty() && *q != '<';
            q += 4;
            const auto end = q.indexOf (juce::CharPointer_ASCII ("-->"));
            if (end < 0)
                return false;
            q += end + 3;
        }
    }

    bool readName()
    {
        if (! isNameCharacter (*p))
            return false;
        while (isNameCharacter (*p))
            ++p;
        return true;
    }

    bool readMarkup (int& depth)
    {
        if (startsWith ("<!--"))
        {
            p += 4;
            return skipPast ("-->");
        }

        if (startsWith ("<?"))
        {
            p += 2;
            return skipPast ("?>") && ! textFollows();
        }

        if (startsWith ("<![CDATA["))
        {
            p += 9;
            return --nodesLeft >= 0 && skipPast ("]]>");
        }

        if (startsWith ("<!"))
            return false;

        if (startsWith ("</"))
        {
            --depth;
            return skipPast (">"); // the parser does not read the closing tag's name either
        }

        ++p;
        if (! readName() || --nodesLeft < 0)
            return false;

        // Attributes: name, '=', a quoted value; the parser skips white space and comments between.
        for (;;)
        {
            if (! skipSpaceAndMisc())
                return false;
            if (startsWith ("/>"))
            {
                p += 2;
                return true;
            }
            if (*p == '>')
            {
                ++p;
                return ++depth <= maxDepth;
            }
            if (! readName() || --nodesLeft < 0 || ! skipSpaceAndMisc() || *p != '=')
                return false;
            ++p;
            if (! skipSpaceAndMisc())
                return false;
            const auto quote = *p;
            if (quote != '"' && quote != '\'')
                return false;
            ++p;
            while (*p != quote)
            {
                if (p.isEmpty())
                    return false;
                if (*p == '&')
                {
                    if (! readReference())
                        return false;
                }
                else
                    ++p;
            }
            ++p;
        }
    }

    // "&amp;" and the other predefined entities (the parser ignores their case), or a character
    // reference; anything else would send the parser to the document type's entities.
    bool readReference()
    {
        ++p;
        for (const auto* name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
        {
            const auto length = (int) std::strlen (name);
            if (p.compareIgnoreCaseUpTo (juce::CharPointer_ASCII (name), length) == 0)
            {
                p += length;
                return true;
            }
        }

        if (*p != '#')
            return false;
        ++p;
        const bool hex = *p == 'x' || *p == 'X';
        if (hex)
            ++p;
        int digits = 0;
        while (hex ? juce::CharacterFunctions::getHexDigitValue (*p) >= 0 : juce::CharacterFunctions::isDigit (*p))
        {
            ++p;
            ++digits;
        }
        if (digits == 0 || digits > (hex ? 8 : 12) || *p != ';')
            return false;
        ++p;
        return true;
    }

    juce::CharPointer_UTF8 p;
    const int maxDepth;
    int nodesLeft;
};

// A saved state holds about 60 elements (the root and one child per parameter) and 120 attributes
// (an ID and a value per parameter, the version, the preset name and the two impulse-response
// paths, which are long texts but single attributes); a preset file holds the same. The limit
// leaves room for a hundredfold of that, for parameters yet to come and states edited by hand, and
// still lets the parser build its tree in a few milliseconds. Past it a block is junk: millions of
// unknown elements would take the parser seconds and a gigabyte before they could be dropped, and
// millions of attributes on the root would be copied one by one into the live state.
constexpr int maxNodes = 20000;
} // namespace

namespace
{
juce::String trimmedEnd (const juce::String& text)
{
    return text.trimCharactersAtEnd (juce::String::charToString (0) + " \t\r\n");
}

bool isAcceptableTrimmed (const juce::String& trimmed, int maxDepth)
{
    return trimmed.endsWithChar ('>') && StructureCheck (trimmed.getCharPointer(), maxDepth, maxNodes).isAcceptable();
}
} // namespace

bool isAcceptableXml (const juce::String& text, int maxDepth)
{
    return isAcceptableTrimmed (trimmedEnd (text), maxDepth);
}

std::unique_ptr<juce::XmlElement> parseUntrustedXml (const juce::String& text, int maxDepth)
{
    const auto trimmed = trimmedEnd (text);
    if (! isAcceptableTrimmed (trimmed, maxDepth))
        return nullptr;
    return juce::parseXML (trimmed);
}

std::unique_ptr<juce::XmlElement> parseStateBlock (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 magic = 0x21324356; // "VC2!" little-endian, as the framework writes it
    if (data == nullptr || sizeInBytes <= 8)
        return nullptr;

    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != magic)
        return nullptr;

    const auto length = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length <= 0)
        return nullptr;

    const auto* text = bytes + 8;
    const auto textBytes = juce::jmin (sizeInBytes - 8, length);

    // Junk may be a hundred megabytes: it is refused where it lies, without a copy, when the text
    // ends in a zero byte (as the framework writes it) and is valid UTF-8, so that the walk can
    // never step past that byte. The copy below is walked again; it holds the same characters.
    if (textBytes < sizeInBytes - 8 && text[textBytes] == 0 && juce::CharPointer_UTF8::isValidString (text, textBytes)
        && ! StructureCheck (juce::CharPointer_UTF8 (text), maxXmlDepth, maxNodes).isAcceptable())
        return nullptr;

    return parseUntrustedXml (juce::String::fromUTF8 (text, textBytes));
}

void keepKnownParameters (juce::XmlElement& state)
{
    std::unordered_set<juce::String> unclaimed (parameterIDs().begin(), parameterIDs().end());
    std::vector<juce::XmlElement*> kept;

    // Taken off the front one by one, which costs the same for every child wherever it stands.
    while (auto* child = state.getFirstChildElement())
    {
        state.removeChildElement (child, false);
        // Readers find a parameter's child by its "id" alone, whatever its tag.
        if (unclaimed.erase (child->getStringAttribute ("id")) > 0)
            kept.push_back (child);
        else
            delete child;
    }

    for (auto it = kept.rbegin(); it != kept.rend(); ++it)
        state.prependChildElement (*it);
}

} // namespace ovra
