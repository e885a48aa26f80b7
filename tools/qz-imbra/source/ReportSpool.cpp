/*
 * Stores the entries of a run as length-prefixed records appended to one nameless temporary file,
 * and hands them back by input index. open() sets the folder, one offset slot per input and the
 * descriptor; add() writes a record at `end` and notes where it began; forEachInOrder() walks the
 * slots, so the order of adding does not matter. The object holds no lock, so calls to add() must
 * not overlap.
 */
#include "ReportSpool.h"

#include "SystemCalls.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace qzcli
{
namespace
{
juce::String spoolError (const juce::File& folder, const char* what, int code)
{
    return folder.getFullPathName() + ": the run's spool cannot be " + what + " (" + errnoText (code) + ")";
}

// Each entry is stored behind its length, 8 bytes little-endian.
constexpr size_t lengthBytes = 8;
} // namespace

ReportSpool::~ReportSpool()
{
    if (fd >= 0)
        ::close (fd);
}

bool ReportSpool::open (const juce::File& where, size_t count, juce::String& error)
{
    if (fd >= 0)
        ::close (fd);
    folder = where;
    // -1 marks an empty slot because 0 is a real offset: the first record starts there.
    offsets.assign (count, -1);
    end = 0;
    entries = 0;

    // O_TMPFILE has no name at all; a file system without it gets a named
    // file unlinked at once.
    fd = ::open (folder.getFullPathName().toRawUTF8(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL))
    {
        auto name = folder.getChildFile (".qz-imbra-spool-XXXXXX").getFullPathName().toStdString();
        // mkostemp fills in the X's inside `name` itself, so the unlink below removes the file
        // just made.
        fd = ::mkostemp (name.data(), O_CLOEXEC);
        if (fd >= 0)
            ::unlink (name.c_str());
    }
    if (fd < 0)
    {
        error = spoolError (folder, "written there", errno);
        return false;
    }
    return true;
}

bool ReportSpool::add (size_t index, const std::string& entry, juce::String& error)
{
    if (fd < 0 || index >= offsets.size() || offsets[index] >= 0)
    {
        error = "the run's spool: entry " + juce::String ((juce::int64) index) + (fd < 0 ? " with no spool open" : " given twice or out of range");
        return false;
    }
    // An entry of 300 bytes (0x012C) starts with 2C 01 and six zero bytes; the record takes 308
    // bytes, so the next one starts 308 further on.
    std::string record (lengthBytes, '\0');
    for (size_t i = 0; i < lengthBytes; ++i)
        record[i] = (char) (uint8_t) ((uint64_t) entry.size() >> (8 * i));
    record += entry;

    if (! writeAll (fd, record.data(), record.size(), end))
    {
        error = spoolError (folder, "written there", errno);
        return false;
    }
    // Noted only once the whole record is written: after a failed write the slot stays empty and
    // `end` does not move, so the next record goes over the same place.
    offsets[index] = end;
    end += (int64_t) record.size();
    ++entries;
    return true;
}

bool ReportSpool::forEachInOrder (const std::function<bool (size_t, const std::string&)>& visit, juce::String& error) const
{
    // pread may return less than asked, so it is repeated until `size` is used up; 0 means the
    // file ends inside the record and counts as a failure.
    auto readAt = [this] (char* into, size_t size, int64_t at) {
        while (size > 0)
        {
            const auto n = ::pread (fd, into, size, (off_t) at);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            into += n;
            size -= (size_t) n;
            at += n;
        }
        return true;
    };

    std::string entry;
    for (size_t i = 0; i < offsets.size(); ++i)
    {
        if (offsets[i] < 0)
            continue;
        unsigned char length[lengthBytes];
        if (! readAt (reinterpret_cast<char*> (length), lengthBytes, offsets[i]))
        {
            error = spoolError (folder, "read back", errno != 0 ? errno : EIO);
            return false;
        }
        uint64_t size = 0;
        for (size_t b = 0; b < lengthBytes; ++b)
            size |= (uint64_t) length[b] << (8 * b);
        entry.resize ((size_t) size);
        if (! readAt (entry.data(), entry.size(), offsets[i] + (int64_t) lengthBytes))
        {
            error = spoolError (folder, "read back", errno != 0 ? errno : EIO);
            return false;
        }
        // `error` is left alone here: a visitor that stops the walk gives its own reason.
        if (! visit (i, entry))
            return false;
    }
    return true;
}
} // namespace qzcli
