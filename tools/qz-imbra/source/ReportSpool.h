#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qzcli
{
// The report entries of a run, on disk as the files finish, read back in
// the order of the inputs at the end. The jobs finish in any order, and a
// catalogue's entries would not fit in memory; what stays in memory is one
// offset per input (8 bytes: 8 MB for a million files).
//
// The spool is a file without a name: it is unlinked as soon as it is made,
// so the system removes it however the run ends, kill -9 included. Give it
// a folder on a disk (the report's), not a tmpfs /tmp, which is memory.
//
// An entry is opaque bytes: whatever the caller needs at the end to write
// its table, report and CSV files in one pass (a file's whole report, say).
class ReportSpool
{
public:
    ReportSpool() = default;
    ~ReportSpool();
    ReportSpool (const ReportSpool&) = delete;
    ReportSpool& operator= (const ReportSpool&) = delete;

    // A spool for inputs 0 .. count - 1 in `folder`.
    bool open (const juce::File& folder, size_t count, juce::String& error);

    // Writes the entry of input `index`; each index once.
    bool add (size_t index, const std::string& entry, juce::String& error);

    bool has (size_t index) const noexcept { return index < offsets.size() && offsets[index] >= 0; }
    size_t added() const noexcept { return entries; }

    // Calls `visit` with each entry added, by increasing index. Stops early,
    // returning false, when `visit` does.
    bool forEachInOrder (const std::function<bool (size_t index, const std::string& entry)>& visit,
                         juce::String& error) const;

private:
    int fd = -1;
    juce::File folder;
    std::vector<int64_t> offsets; // of each input's entry, -1 until added
    int64_t end = 0;
    size_t entries = 0;
};
} // namespace qzcli
