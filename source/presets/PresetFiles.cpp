#include "presets/PresetFiles.h"

#include "parameters/InstanceSerial.h"
#include "parameters/XmlReader.h"
#include "presets/Platform.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

namespace qzpresets
{
namespace
{
constexpr const char* rootTag = "QZSUONO";
constexpr int suffixLength = 8;

// No preset file comes near this; larger files are not even read.
constexpr juce::int64 maxFileBytes = 8 << 20;

// Keyed by serial, not by address: a processor built where a destroyed one
// lived must not inherit its name.
std::map<std::uint64_t, juce::String>& namesTable()
{
    static std::map<std::uint64_t, juce::String> names;
    return names;
}

// Listed names are file names, so they never hold a separator; refusing one
// keeps load and delete inside the preset folder.
bool isPlainName (const juce::String& presetName)
{
    return ! presetName.containsChar ('/') && ! presetName.containsChar (juce::File::getSeparatorChar());
}

juce::File presetFile (const juce::String& pluginName, const juce::String& fileStem)
{
    return folderFor (pluginName).getChildFile (fileStem + fileSuffix);
}

bool replaceInOneStep (const juce::File& from, const juce::File& to)
{
#if JUCE_WINDOWS
    return from.replaceFileIn (to);
#else
    // rename() replaces atomically and refuses a folder in the way; JUCE's
    // move would fall back to deleting the target and copying.
    return std::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0;
#endif
}

// Writes beside the target and renames over it, so readers see the old file
// or the whole new one. The temporary name is hidden and has another
// extension, so a leftover is never listed as a preset.
bool writeReplacing (const juce::XmlElement& xml, const juce::File& target)
{
    const auto folder = target.getParentDirectory();
    if (! folder.isDirectory())
        return false;

    juce::File temp;
    for (int attempt = 0; attempt < 16 && temp == juce::File(); ++attempt)
    {
        const auto candidate = folder.getChildFile (".qzsuono-"
                                                    + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64())
                                                    + ".tmp");
        if (! candidate.exists())
            temp = candidate;
    }
    if (temp == juce::File())
        return false;

    bool written = false;
    {
        juce::FileOutputStream out (temp);
        if (out.openedOk() && out.truncate().wasOk())
        {
            xml.writeTo (out);
            out.flush();
            written = out.getStatus().wasOk();
        }
    }

    if (written && replaceInOneStep (temp, target))
        return true;

    temp.deleteFile();
    return false;
}
// A typed name can hold control characters that XML cannot; written as JUCE
// writes them the file would never load again. The name is not read back.
juce::String withoutNonXmlCharacters (const juce::String& text)
{
    juce::String kept;
    for (auto c = text.getCharPointer(); ! c.isEmpty();)
        if (const auto ch = c.getAndAdvance(); ib::xml::isCharacter (ch))
            kept += juce::String::charToString (ch);
    return kept;
}

// Files saved before names were cleaned hold such characters as references
// ("&#1;"), which JUCE's reader took and expat refuses: each becomes U+FFFD,
// so that those files still load. Other references are left to expat.
std::string withOldNameReferencesReplaced (const char* data, size_t numBytes)
{
    std::string text;
    text.reserve (numBytes);
    for (size_t i = 0; i < numBytes;)
    {
        if (data[i] != '&' || i + 1 >= numBytes || data[i + 1] != '#')
        {
            text += data[i++];
            continue;
        }

        // As JUCE's reader took them: up to 6 hex or 7 decimal digits.
        size_t k = i + 2;
        const bool hex = k < numBytes && (data[k] == 'x' || data[k] == 'X');
        if (hex)
            ++k;
        const size_t first = k, maxDigits = hex ? 6 : 7;
        long value = 0;
        for (; k < numBytes && k - first < maxDigits; ++k)
        {
            const auto digit = juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) data[k]);
            if (digit < 0 || (! hex && digit > 9))
                break;
            value = value * (hex ? 16 : 10) + digit;
        }

        if (k > first && k < numBytes && data[k] == ';' && value > 0 && value <= 0x10ffff
            && ! (value >= 0xd800 && value <= 0xdfff) && ! ib::xml::isCharacter ((juce::juce_wchar) value))
        {
            text += "&#65533;";
            i = k + 1;
        }
        else
            text += data[i++];
    }
    return text;
}

// The file's XML, read as JUCE reads a file (a UTF-16 file with its mark is
// converted; anything else is UTF-8, with or without its mark), but parsed by
// ib::xml, which is made for untrusted text.
std::unique_ptr<juce::XmlElement> parseSafely (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return nullptr;

    const auto* data = static_cast<const unsigned char*> (bytes.getData());
    const auto size = bytes.getSize();
    const bool utf16 = size >= 2 && ((data[0] == 0xff && data[1] == 0xfe) || (data[0] == 0xfe && data[1] == 0xff));

    if (utf16)
    {
        const auto utf8 = juce::String::createStringFromData (data, (int) size);
        const auto text = withOldNameReferencesReplaced (utf8.toRawUTF8(), strlen (utf8.toRawUTF8()));
        return ib::xml::parse (text.data(), text.size());
    }

    const size_t skip = (size >= 3 && data[0] == 0xef && data[1] == 0xbb && data[2] == 0xbf) ? 3 : 0;
    const auto text = withOldNameReferencesReplaced (reinterpret_cast<const char*> (data) + skip, size - skip);
    return ib::xml::parse (text.data(), text.size());
}
} // namespace

juce::File folderFor (const juce::String& pluginName)
{
    return platform::presetRoot().getChildFile ("QZ").getChildFile (pluginName + " Suoni");
}

bool save (juce::AudioProcessor& processor, const juce::String& pluginName, const juce::String& presetName)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);

    // An empty state would make a file that can never be loaded.
    if (state.isEmpty())
        return false;

    juce::XmlElement root (rootTag);
    root.setAttribute ("plugin", pluginName);
    root.setAttribute ("name", withoutNonXmlCharacters (presetName));
    root.addTextElement (state.toBase64Encoding());

    const auto folder = folderFor (pluginName);
    folder.createDirectory(); // a failure shows up as a failed write

    return writeReplacing (root, presetFile (pluginName, juce::File::createLegalFileName (presetName)));
}

bool decodePayload (const juce::String& text, juce::MemoryBlock& dest)
{
    // JUCE's decoder sizes the block from this count unchecked: a negative
    // count throws and a huge one allocates it. Only plain digits up to the cap.
    const auto* p = text.toRawUTF8();
    juce::int64 count = 0;
    int digits = 0;
    for (; *p >= '0' && *p <= '9'; ++p, ++digits)
    {
        count = count * 10 + (*p - '0');
        if (count > maxPayloadBytes)
            return false;
    }

    if (digits == 0 || *p != '.' || count == 0)
        return false;

    juce::MemoryBlock decoded;
    if (! decoded.fromBase64Encoding (text) || (juce::int64) decoded.getSize() != count)
        return false;

    dest = std::move (decoded);
    return true;
}

bool load (juce::AudioProcessor& processor, const juce::String& pluginName, const juce::String& presetName)
{
    if (! isPlainName (presetName))
        return false;

    const auto file = presetFile (pluginName, presetName);
    if (! file.existsAsFile() || file.getSize() > maxFileBytes)
        return false;

    const auto xml = parseSafely (file);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (rootTag))
        return false;

    juce::MemoryBlock block;
    if (! decodePayload (xml->getAllSubText().trim(), block))
        return false;

    processor.setStateInformation (block.getData(), (int) block.getSize());
    processor.updateHostDisplay();
    return true;
}

bool remove (const juce::String& pluginName, const juce::String& presetName)
{
    if (! isPlainName (presetName))
        return false;

    const auto file = presetFile (pluginName, presetName);
    return file.existsAsFile() && platform::moveToTrash (file);
}

juce::StringArray listNames (const juce::String& pluginName)
{
    juce::StringArray names;
    const auto folder = folderFor (pluginName);
    if (! folder.isDirectory())
        return names;

    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, juce::String ("*") + fileSuffix))
    {
        // The wildcard ignores case on Linux, but load opens the exact suffix.
        const auto fileName = f.getFileName();
        if (fileName.endsWith (fileSuffix))
            names.add (fileName.dropLastCharacters (suffixLength));
    }

    // Natural order; names equal but for case keep a fixed order.
    std::sort (names.begin(), names.end(), [] (const juce::String& a, const juce::String& b) {
        const int natural = a.compareNatural (b);
        return natural != 0 ? natural < 0 : a.compare (b) < 0;
    });
    return names;
}

juce::String& currentName (juce::AudioProcessor& processor)
{
    // A destroyed processor's serial never comes back, so its entry goes.
    auto& names = namesTable();
    for (auto it = names.begin(); it != names.end();)
        it = ib::InstanceSerial::isLive (it->first) ? std::next (it) : names.erase (it);
    return names[ib::InstanceSerial::of (processor)];
}
} // namespace qzpresets
