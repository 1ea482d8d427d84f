#include "core/SafeXml.h"

namespace ovra
{

namespace
{
bool nestingWithin (const juce::String& text, int maxDepth)
{
    int depth = 0;
    auto p = text.getCharPointer();

    while (! p.isEmpty())
    {
        if (*p != '<')
        {
            ++p;
            continue;
        }
        ++p;
        const auto kind = *p;
        bool closing = kind == '/', opening = kind != '/' && kind != '!' && kind != '?';
        juce::juce_wchar quote = 0, previous = 0;

        // To the end of the tag; a '>' inside a quoted attribute does not end it.
        while (! p.isEmpty())
        {
            const auto c = *p;
            ++p;
            if (quote != 0)
            {
                if (c == quote)
                    quote = 0;
            }
            else if (opening && (c == '"' || c == '\''))
                quote = c;
            else if (c == '>')
            {
                if (opening && previous == '/')
                    opening = false; // an empty element opens and closes at once
                break;
            }
            previous = c;
        }

        if (opening && ++depth > maxDepth)
            return false;
        if (closing)
            --depth;
    }
    return true;
}
} // namespace

std::unique_ptr<juce::XmlElement> parseUntrustedXml (const juce::String& text, int maxDepth)
{
    const auto trimmed = text.trimCharactersAtEnd (juce::String::charToString (0) + " \t\r\n");
    if (! trimmed.endsWithChar ('>') || ! nestingWithin (trimmed, maxDepth))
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

    return parseUntrustedXml (juce::String::fromUTF8 (bytes + 8, juce::jmin (sizeInBytes - 8, length)));
}

} // namespace ovra
