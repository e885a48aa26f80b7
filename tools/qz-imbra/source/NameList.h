#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace qzcli
{
// How the names of a list (--files-from) end: one a line, or each followed
// by a NUL byte (-0, --null), as find -print0 writes them so that a name may
// hold a newline.
enum class NameSeparator
{
    newline,
    nul
};

// One name of a list, as its bytes. A name that is not valid UTF-8 (old
// shares written in Latin-1) cannot become a juce::File or a report string,
// so it is kept as an error row rather than looked up and reported missing.
struct ListedName
{
    std::string bytes;
    juce::String path;  // the name as text; empty when `error` is set
    juce::String error; // one line naming the name and why it is refused
};

// Splits a list into names. Each name ends at a separator, the last one
// perhaps at the end of the list; empty names are skipped. Nothing else is
// trimmed: a name may start or end with spaces, and a carriage return before
// a newline stays part of the name (the error rows show it as \r).
std::vector<ListedName> splitNameList (const std::string& list, NameSeparator separator);

// Reads a whole list from `source`, a file name, or "-" for the descriptor
// `standardInput`. `error` names the list and the reason.
bool readNameList (const juce::String& source, NameSeparator separator, std::vector<ListedName>& names,
                   juce::String& error, int standardInput = 0);

// Well-formed UTF-8 (RFC 3629): no overlong forms, no surrogates, nothing
// above U+10FFFF.
bool isUtf8 (const char* data, size_t size) noexcept;

// A name as a message shows it: valid UTF-8 as it is, control characters as
// \n, \r, \t or \xNN, and each byte of an invalid sequence as \xNN.
juce::String printableName (const std::string& bytes);
} // namespace qzcli
