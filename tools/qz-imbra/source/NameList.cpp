/*
 * Turns a list of file names, read from a file or a descriptor, into entries that hold either a
 * usable path or an error. The whole list is read into memory first, then cut at the separator,
 * and each piece is checked on its own, so one bad name does not stop the others. The validity
 * check and the printable form of a name rest on the same sequence decoder, so they agree on which
 * bytes are malformed.
 */
#include "NameList.h"

#include "SystemCalls.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace qzcli
{
namespace
{
// The length of the well-formed UTF-8 sequence at `p`, or 0.
size_t sequenceLength (const unsigned char* p, size_t left) noexcept
{
    // Needs at least one byte at `p`: `left` is only compared once a longer sequence is expected.
    const unsigned c = p[0];
    if (c < 0x80)
        return 1;
    size_t length = 0;
    unsigned lo = 0x80, hi = 0xbf; // the allowed range of the second byte
    // 0xc0 and 0xc1 are left out because they could only start overlong forms of ASCII.
    if (c >= 0xc2 && c <= 0xdf)
        length = 2;
    else if (c >= 0xe0 && c <= 0xef)
    {
        length = 3;
        if (c == 0xe0)
            lo = 0xa0; // overlong below U+0800
        if (c == 0xed)
            hi = 0x9f; // surrogates
    }
    else if (c >= 0xf0 && c <= 0xf4)
    {
        length = 4;
        if (c == 0xf0)
            lo = 0x90; // overlong below U+10000
        if (c == 0xf4)
            hi = 0x8f; // above U+10FFFF
    }
    else
        return 0;

    // The length test comes first, so a sequence cut off at the end of the buffer is refused
    // before p[1] is read.
    if (left < length || p[1] < lo || p[1] > hi)
        return 0;
    for (size_t i = 2; i < length; ++i)
        if (p[i] < 0x80 || p[i] > 0xbf)
            return 0;
    return length;
}

ListedName makeName (std::string bytes, NameSeparator separator)
{
    ListedName n;
    n.bytes = std::move (bytes);
    // UTF-8 is checked first. A NUL passes that check as ASCII, but a juce::String ends at it, so
    // the path would be cut short without the second test.
    if (! isUtf8 (n.bytes.data(), n.bytes.size()))
        n.error = printableName (n.bytes) + ": name is not UTF-8";
    else if (separator == NameSeparator::newline && n.bytes.find ('\0') != std::string::npos)
        n.error = printableName (n.bytes) + ": name holds a NUL byte (a NUL-separated list needs -0)";
    else
        n.path = juce::String::fromUTF8 (n.bytes.data(), (int) n.bytes.size());
    return n;
}
} // namespace

bool isUtf8 (const char* data, size_t size) noexcept
{
    auto* p = reinterpret_cast<const unsigned char*> (data);
    for (size_t i = 0; i < size;)
    {
        const auto length = sequenceLength (p + i, size - i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

juce::String printableName (const std::string& bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string shown;
    auto* p = reinterpret_cast<const unsigned char*> (bytes.data());
    for (size_t i = 0; i < bytes.size();)
    {
        const auto c = p[i];
        const auto length = sequenceLength (p + i, bytes.size() - i);
        if (length > 1)
        {
            // A valid multi-byte character is copied whole; ASCII and malformed bytes go on below,
            // one byte at a time.
            shown.append (bytes, i, length);
            i += length;
            continue;
        }
        if (c == '\n')
            shown += "\\n";
        else if (c == '\r')
            shown += "\\r";
        else if (c == '\t')
            shown += "\\t";
        else if (c == '\\')
            shown += "\\\\";
        else if (length == 1 && c >= 0x20 && c != 0x7f)
            shown += (char) c;
        else
        {
            // The high four bits give the first digit, the low four the second: 0xe9 becomes \xe9.
            shown += "\\x";
            shown += digits[c >> 4];
            shown += digits[c & 15];
        }
        ++i;
    }
    return juce::String::fromUTF8 (shown.data(), (int) shown.size());
}

std::vector<ListedName> splitNameList (const std::string& list, NameSeparator separator)
{
    const char end = separator == NameSeparator::nul ? '\0' : '\n';
    std::vector<ListedName> names;
    size_t start = 0;
    while (start < list.size())
    {
        auto stop = list.find (end, start);
        if (stop == std::string::npos)
            stop = list.size();
        // Two separators in a row give stop == start, so "a\n\nb" yields just a and b.
        if (stop > start)
            names.push_back (makeName (list.substr (start, stop - start), separator));
        start = stop + 1;
    }
    return names;
}

bool readNameList (const juce::String& source, NameSeparator separator, std::vector<ListedName>& names,
                   juce::String& error, int standardInput)
{
    // Only the exact text "-" means the descriptor; "./-" still opens a file of that name.
    const bool fromInput = source == "-";
    const juce::String shown = fromInput ? juce::String ("the list on standard input") : source;
    const int fd = fromInput ? standardInput
                             : ::open (juce::File::getCurrentWorkingDirectory().getChildFile (source).getFullPathName().toRawUTF8(),
                                       O_RDONLY | O_CLOEXEC);
    if (fd < 0)
    {
        error = shown + ": cannot be read (" + errnoText (errno) + ")";
        return false;
    }

    std::string list;
    char buffer[65536];
    int failure = 0;
    for (;;)
    {
        const auto n = ::read (fd, buffer, sizeof buffer);
        if (n > 0)
            list.append (buffer, (size_t) n);
        else if (n == 0)
            break;
        else if (errno != EINTR)
        {
            // Kept in a local because the close below may change errno.
            failure = errno;
            break;
        }
    }
    // The descriptor for "-" belongs to the caller and stays open.
    if (! fromInput)
        ::close (fd);
    if (failure != 0)
    {
        // A folder opens but does not read: EISDIR.
        error = shown + ": cannot be read (" + errnoText (failure) + ")";
        return false;
    }
    // Reached only after a complete read: on failure `names` keeps what it held.
    names = splitNameList (list, separator);
    return true;
}
} // namespace qzcli
