/*
 * Gathers what a run measured on audio files, judges each file by named findings and writes the
 * result as JSON, CSV, plain text or a table, and reads the JSON back. Meters add up sums block by
 * block and turn them into figures at the end; a file's figures then give its findings, whose
 * first is the verdict. The JSON tree is the central form: CSV cells are looked up in it by path,
 * while text and table take the figures directly. A report read back carries stored results
 * instead of sums, so the figures' methods ask for those first. The JSON reader can also list
 * where each file's entry lies in the text, so that entries can be parsed one at a time. Totals
 * are built from one small tally per file, which can be added up without keeping the files.
 */
#include "AnalysisReport.h"

#include "sound/GuardTrace.h"

#include <juce_core/juce_core.h>

#include <charconv>
#include <cctype>
#include <cstring>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <cmath>
#include <limits>

namespace qzcli
{
namespace
{
// An Identifier for a key, kept per thread: JUCE pools them behind one
// lock, on which the threads of a merge would queue, and a report names
// the same few dozen keys in every entry. The bound keeps any document safe.
juce::Identifier keyId (const std::string& key)
{
    // One map per thread, so a lookup takes no lock; only a key new to this thread goes to JUCE's
    // shared pool.
    thread_local std::unordered_map<std::string, juce::Identifier> known;
    if (const auto it = known.find (key); it != known.end())
        return it->second;
    juce::Identifier id (juce::String::fromUTF8 (key.data(), (int) key.size()));
    // Once 1024 keys are known, further ones still get their Identifier but are not remembered, so
    // the map stops growing whatever keys a document brings.
    if (known.size() < 1024)
        known.emplace (key, id);
    return id;
}

// A property of an object, or void.
juce::var field (const juce::var& o, const char* name)
{
    // A var that is not an object gives void as well, so field (field (o, "a"), "b") needs no
    // check in between: a missing parent shows up as a missing value.
    return o.getProperty (keyId (name), {});
}

// "82 444": thousands apart, as the table reads them at a glance.
juce::String groupedDigits (long long n)
{
    // Works from the right, so the positions still to come are not moved by the spaces put in. For
    // 1234567 the loop cuts at 4 and then at 1: "1234 567", then "1 234 567".
    auto digits = juce::String (n);
    for (int i = digits.length() - 3; i > 0; i -= 3)
        digits = digits.substring (0, i) + " " + digits.substring (i);
    return digits;
}

// Whether a float output went over full scale. A peak of exactly 1.0 is 0 dBFS and does not count.
// Outputs that are not float answer false at once, whatever their peaks.
bool floatOverFullScale (const FileReport& f)
{
    if (! f.floatOutput)
        return false;
    for (const auto& level : f.output)
        if (level.peak > 1.0)
            return true;
    return false;
}

// What a render did to full scale: "", "clipped 82 444 samples" or "over 0 dBFS".
juce::String fullScaleNote (const FileReport& f)
{
    // Clipping is named first and alone: the note about float peaks is given only when no sample
    // was clipped. With 1 clipped sample the word stays singular.
    if (f.clippedSamples > 0)
        return "clipped " + groupedDigits (f.clippedSamples) + (f.clippedSamples == 1 ? " sample" : " samples");
    return floatOverFullScale (f) ? "over 0 dBFS" : "";
}
} // namespace

// The number of channels is fixed here and must not be negative; add() ignores channels beyond it.
LevelMeter::LevelMeter (int numChannels)
    : peaks ((size_t) numChannels, 0.0), sums ((size_t) numChannels, 0.0)
{
}

// Takes one block into the running peaks and sums of squares. Blocks may differ in length, since
// result() divides by the number of samples and not of blocks.
void LevelMeter::add (const juce::AudioBuffer<float>& buffer, int numChannels, int numSamples)
{
    // The smallest of the three counts, so neither the buffer nor the vectors are read past their
    // end when a block has more or fewer channels than the meter.
    const int n = juce::jmin (numChannels, (int) peaks.size(), buffer.getNumChannels());
    for (int ch = 0; ch < n; ++ch)
    {
        const float* x = buffer.getReadPointer (ch);
        // The peak goes on from the earlier blocks, while the sum starts at zero and is added to
        // the total after the loop. Both are doubles, as a long file adds up millions of small
        // squares.
        double peak = peaks[(size_t) ch], sum = 0.0;
        for (int i = 0; i < numSamples; ++i)
        {
            const double v = x[i];
            peak = juce::jmax (peak, std::abs (v));
            sum += v * v;
        }
        peaks[(size_t) ch] = peak;
        sums[(size_t) ch] += sum;
    }
    // Counted once per block, outside the channel loop, because all channels share this one
    // divisor.
    count += numSamples;
}

// Peak and RMS per channel, without changing the meter, so it may be asked in the middle of a run.
// Samples 0.6 and -0.8 give a peak of 0.8 and a sum of 1.0 over 2 samples, hence an RMS of 0.707.
std::vector<ChannelLevel> LevelMeter::result() const
{
    std::vector<ChannelLevel> levels (peaks.size());
    for (size_t ch = 0; ch < peaks.size(); ++ch)
    {
        levels[ch].peak = peaks[ch];
        // Before the first sample the count is zero, and the RMS reads 0 instead of dividing by
        // it.
        levels[ch].rms = count > 0 ? std::sqrt (sums[ch] / (double) count) : 0.0;
    }
    return levels;
}

// Adds one block's reading, weighted by its length, so that a short last block does not count as
// much as a full one. Width 1.0 over 300 samples and 0.5 over 100 add up to 350, which fill()
// divides by 400 to a mean of 0.875.
void MeasurementLog::add (const BlockMeasurement& m, int numSamples, double sampleRate)
{
    // An empty block must leave no trace: it would otherwise set the minimum and the `any` flag
    // without having any weight in the mean.
    if (numSamples <= 0)
        return;

    // Has to come before the alarm is looked at below, which reads the total as the end of this
    // block.
    total += numSamples;
    rate = sampleRate;
    widthSum += (double) m.effectiveWidth * numSamples;
    // The first block sets the minimum whatever its value, so no made-up start value can end up in
    // the report.
    if (! any || m.effectiveWidth < widthMin)
        widthMin = m.effectiveWidth;
    any = true;

    // The correlation means something only with signal, as the meter shows it.
    if (m.signal)
    {
        // `signal` still being zero marks the first block with signal, which is why it is tested
        // before this block's samples are added to it.
        if (signal == 0 || m.correlation < corrMin)
            corrMin = m.correlation;
        corrSum += (double) m.correlation * numSamples;
        signal += numSamples;
        // Exactly zero does not count as below zero. The whole block is counted, so the time below
        // zero is as fine as the block length.
        if (m.correlation < 0.0f)
            belowZero += numSamples;
    }
    if (m.limiting)
        limiting += numSamples;
    // The width in effect is held against the set width and the guard's state, with
    // guardHeldFraction as the limit; a block counts in full or not at all.
    if (ib::guardHoldsBelow (m.effectiveWidth, m.setWidth, m.guarding, false, guardHeldFraction))
        guardHeld += numSamples;
    // Only the first latched block sets the time; later ones change nothing. The time is the end
    // of that block: latched in the third block of 512 samples at 48000 Hz, it reads 1536 / 48000
    // = 0.032 s.
    if (m.latched && ! latched)
    {
        latched = true;
        latchedAt = sampleRate > 0.0 ? (double) total / sampleRate : 0.0;
    }
}

// Turns the sums into a file's figures. Only the whole band and the processing figures are
// written; the low and high bands stay as they are.
void MeasurementLog::fill (FileReport& r) const
{
    // At least 1, so that a run without samples gives shares of 0 rather than a division by zero.
    const double n = (double) juce::jmax (1LL, total);
    auto& w = r.band (Band::whole);
    // Resets the whole band to its defaults, including episodes and sums, so anything else meant
    // for that band has to be put in after this call.
    w = {};
    w.hasSignal = signal > 0;
    if (w.hasSignal)
    {
        // Divided by the samples with signal and not by all of them: silence has no correlation
        // and would pull the mean towards zero.
        w.mean = corrSum / (double) signal;
        w.min = corrMin;
        w.secondsBelowZero = rate > 0.0 ? (double) belowZero / rate : 0.0;
        w.signalSeconds = rate > 0.0 ? (double) signal / rate : 0.0;
    }
    r.processed = true;
    r.limitingShare = (double) limiting / n;
    r.guardHeldShare = (double) guardHeld / n;
    // Without a single block the width reads 1.0, that is 100 % in the text report.
    r.widthMean = any ? widthSum / n : 1.0;
    r.widthMin = any ? widthMin : 1.0;
    r.alarmLatched = latched;
    r.alarmFirstSeconds = latchedAt;
}

// A linear level as dBFS with one decimal: 0.5 gives "-6.0 dBFS".
juce::String dbfsText (double linear)
{
    // Written as "not above zero" so that NaN is caught together with zero and negative values,
    // none of which has a logarithm to show.
    if (! (linear > 0.0))
        return "-inf dBFS";
    return juce::String (20.0 * std::log10 (linear), 1) + " dBFS";
}

// Seconds as m:ss.t, with hours in front only when there are some. 3725.5 s is 37255 tenths: 1
// hour, 2 minutes and 55 tenths, so "1:02:05.5".
juce::String clockText (double seconds)
{
    // Negative times and NaN both fail this test and read as a dash.
    if (! (seconds >= 0.0))
        return "-";
    // Tenths first, so 59.96 s reads 1:00.0 rather than 0:60.0.
    const auto tenths = (long long) std::llround (seconds * 10.0);
    const auto h = tenths / 36000, m = (tenths / 600) % 60;
    // Padded to four characters, so 5.5 s becomes "05.5" and the seconds keep two digits before
    // the point.
    const auto s = juce::String ((double) (tenths % 600) / 10.0, 1).paddedLeft ('0', 4);
    if (h > 0)
        return juce::String (h) + ":" + juce::String (m).paddedLeft ('0', 2) + ":" + s;
    return juce::String (m) + ":" + s;
}

// ---------------------------------------------------------------- numbers
juce::String numberText (double value)
{
    // JSON has no way to write NaN or infinity, so both become null and read back as a missing
    // value.
    if (! std::isfinite (value))
        return "null";
    // Without a precision, std::to_chars gives the shortest text that reads back as the same
    // double. The longest such text has 24 characters, as in -2.2250738585072014e-308, so 32 are
    // enough.
    char text[32];
    const auto [end, ec] = std::to_chars (text, text + sizeof (text), value);
    if (ec != std::errc())
        return "null";
    juce::String s (text, (size_t) (end - text));
    // A double that looks like a whole number gets a ".0", because the reader tells doubles from
    // integers by the point or the exponent. 48000 is written as "48000.0" and comes back as a
    // double, while "1e+20" already carries its mark.
    if (! s.containsAnyOf (".en"))
        s << ".0";
    return s;
}

// Appends the text in quotes with the escapes JSON asks for. The bytes are expected to be UTF-8
// and those above 0x7f go through unchanged.
void appendJsonString (std::string& out, std::string_view utf8)
{
    out += '"';
    for (const char c : utf8)
    {
        // Unsigned, since a plain char may be negative: the bytes of a UTF-8 sequence would then
        // pass for control characters in the test against 0x20 below.
        const auto ch = (unsigned char) c;
        switch (ch)
        {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                if (ch < 0x20)
                {
                    char code[8];
                    std::snprintf (code, sizeof (code), "\\u%04x", (unsigned) ch);
                    out += code;
                }
                else
                    out += c; // UTF-8 as it is
        }
    }
    out += '"';
}

namespace
{
// Built in a std::string: a juce::String grows by copying, which a report
// of thousands of episodes would feel.
void appendJson (std::string& out, const juce::var& v, int depth)
{
    // Two spaces per level. The caller has already placed the value's first line, so only the
    // inner lines and the closing bracket are indented here.
    const auto indent = [&] (int d) { out.append ((size_t) (2 * d), ' '); };
    if (v.isVoid() || v.isUndefined())
        out += "null";
    else if (v.isBool())
        out += (bool) v ? "true" : "false";
    else if (v.isInt() || v.isInt64())
        out += std::to_string ((juce::int64) v);
    else if (v.isDouble())
        out += numberText ((double) v).toStdString();
    else if (v.isString())
        appendJsonString (out, v.toString().toRawUTF8());
    else if (const auto* array = v.getArray())
    {
        // An empty list stays on its line as "[]"; the general way below would put the closing
        // bracket on a line of its own.
        if (array->isEmpty())
        {
            out += "[]";
            return;
        }
        out += "[\n";
        for (int i = 0; i < array->size(); ++i)
        {
            indent (depth + 1);
            appendJson (out, (*array)[i], depth + 1);
            // JSON allows no comma after the last item, so that one gets only the line break.
            out += i + 1 < array->size() ? ",\n" : "\n";
        }
        indent (depth);
        out += "]";
    }
    else if (auto* object = v.getDynamicObject())
    {
        const auto& props = object->getProperties();
        if (props.isEmpty())
        {
            out += "{}";
            return;
        }
        out += "{\n";
        // Properties come out in the order they were set, which makes the order of the setProperty
        // calls in toJson the order of the document.
        for (int i = 0; i < props.size(); ++i)
        {
            indent (depth + 1);
            appendJsonString (out, props.getName (i).toString().toRawUTF8());
            out += ": ";
            appendJson (out, props.getValueAt (i), depth + 1);
            out += i + 1 < props.size() ? ",\n" : "\n";
        }
        indent (depth);
        out += "}";
    }
    else
        out += "null";
}
} // namespace

// `depth` is the level the value will stand at in a larger document: its inner lines are indented
// to fit there. The first line is not indented and no line break follows the last.
juce::String jsonText (const juce::var& value, int depth)
{
    std::string out;
    appendJson (out, value, depth);
    return juce::String::fromUTF8 (out.data(), (int) out.size());
}

namespace
{
// The reader of what appendJson writes: numbers with a point or an exponent
// come back as the same doubles (std::from_chars), the others as integers,
// and an object keeps its keys in order, so a document read and written
// again gives the same bytes.
struct JsonReader
{
    // The place of the next byte to read. It moves forwards only and does not pass `end`; each
    // read is preceded by a test against `end`, as the text need not close with a zero.
    const char* p;
    const char* end;
    // Kept so that a place can be told as a byte offset, both in messages and in the spans of
    // entry().
    const char* begin;
    juce::String error;

    // Notes the failure and returns false, so a caller can write `return fail (...)`. Only the
    // first message is kept: outer levels may call fail() again on their way out, and their place
    // and wording would be less exact.
    bool fail (const juce::String& what)
    {
        if (error.isEmpty())
            error = what + " at byte " + juce::String ((juce::int64) (p - begin));
        return false;
    }

    void skipSpace()
    {
        // The four characters JSON counts as white space, and no others.
        while (p < end && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t'))
            ++p;
    }

    // Past `c` if it comes next (after white space).
    bool take (char c)
    {
        // The white space is consumed even when `c` does not follow, so after a false answer `p`
        // stands on the next real character.
        skipSpace();
        if (p < end && *p == c)
        {
            ++p;
            return true;
        }
        return false;
    }

    // After a list's or an object's item: a ',' (`more` true) or its `close`
    // (`more` false); anything else fails with `what`.
    bool next (char close, bool& more, const char* what)
    {
        // The order of the terms matters: the closing bracket is tried only when there was no
        // comma. After a comma another item is due, so "[1,]" is refused when the next value is
        // read and found to be a bracket.
        more = take (',');
        return more || take (close) || fail (what);
    }

    // The remaining length is compared first, so a text ending in "tru" is not read past its end.
    // What follows the word is left to the caller, which wants a comma, a bracket or the end.
    bool literal (const char* word)
    {
        const auto n = std::strlen (word);
        if ((size_t) (end - p) < n || std::memcmp (p, word, n) != 0)
            return fail ("not JSON");
        p += n;
        return true;
    }

    // Four hex digits to a number; "00e9" gives 0xe9, which is 233. The caller has to make sure
    // that four bytes are there. On a false answer `code` holds only the digits read so far.
    static bool hex4 (const char* at, unsigned& code)
    {
        code = 0;
        for (int i = 0; i < 4; ++i)
        {
            const char c = at[i];
            const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                       : c >= 'A' && c <= 'F'   ? c - 'A' + 10
                                                                                : -1;
            if (d < 0)
                return false;
            code = code * 16 + (unsigned) d;
        }
        return true;
    }

    // Encodes a code point as one to four bytes, six bits in each byte after the first. 0x20ac
    // takes the three-byte branch: 0xe0 | 2, 0x80 | 0x02 and 0x80 | 0x2c, so e2 82 ac.
    static void appendUtf8 (std::string& out, unsigned code)
    {
        if (code < 0x80)
            out += (char) code;
        else if (code < 0x800)
        {
            out += (char) (0xc0 | (code >> 6));
            out += (char) (0x80 | (code & 0x3f));
        }
        else if (code < 0x10000)
        {
            out += (char) (0xe0 | (code >> 12));
            out += (char) (0x80 | ((code >> 6) & 0x3f));
            out += (char) (0x80 | (code & 0x3f));
        }
        else
        {
            out += (char) (0xf0 | (code >> 18));
            out += (char) (0x80 | ((code >> 12) & 0x3f));
            out += (char) (0x80 | ((code >> 6) & 0x3f));
            out += (char) (0x80 | (code & 0x3f));
        }
    }

    // Reads a string with its escapes resolved. `p` has to stand on the opening quote, which is
    // skipped without a look. The text is appended to `out`, so a caller that reuses a buffer must
    // clear it first.
    bool string (std::string& out)
    {
        ++p; // the opening quote
        while (p < end && *p != '"')
        {
            // JSON wants control characters escaped, as appendJsonString writes them; a raw line
            // break inside a string is therefore refused.
            if ((unsigned char) *p < 0x20)
                return fail ("a control character in a string");
            if (*p != '\\')
            {
                out += *p++;
                continue;
            }
            // A backslash as the very last byte leaves the loop, and the check after it reports
            // the string as unfinished.
            if (++p >= end)
                break;
            switch (*p++)
            {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'u':
                {
                    unsigned code = 0;
                    // The number of bytes left is tested before hex4 looks at them.
                    if (end - p < 4 || ! hex4 (p, code))
                        return fail ("a bad \\u escape");
                    p += 4;
                    // Characters above 0xffff come as two escapes, of which this is the first
                    // half. The second has to follow at once and lie between 0xdc00 and 0xdfff.
                    if (code >= 0xd800 && code < 0xdc00)
                    {
                        unsigned low = 0;
                        if (end - p < 6 || p[0] != '\\' || p[1] != 'u' || ! hex4 (p + 2, low) || low < 0xdc00 || low >= 0xe000)
                            return fail ("a lone surrogate");
                        p += 6;
                        code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
                    }
                    appendUtf8 (out, code);
                    break;
                }
                default: return fail ("a bad escape");
            }
        }
        // Reached by the closing quote as well as by the end of the text; only with a quote is
        // there still a byte to read.
        if (p >= end)
            return fail ("a string without its end");
        ++p;
        return true;
    }

    // Collects the characters a number may hold without minding their order and leaves the
    // judgement to std::from_chars, which must use up all of them.
    bool number (juce::var& v)
    {
        const char* start = p;
        if (p < end && *p == '-')
            ++p;
        bool real = false;
        // Any character other than a digit after the leading sign makes it a double. This is the
        // counterpart of the ".0" that numberText adds.
        for (; p < end && (std::isdigit ((unsigned char) *p) || *p == '.' || *p == 'e' || *p == 'E' || *p == '+' || *p == '-'); ++p)
            real = real || ! std::isdigit ((unsigned char) *p);
        if (real)
        {
            double d = 0.0;
            const auto [at, ec] = std::from_chars (start, p, d);
            // `at != p` catches what is a number only at its start, such as "1.2.3", where the
            // conversion stops at the second point. A value too large for a double is refused
            // through `ec`.
            if (ec != std::errc() || at != p)
                return fail ("a bad number");
            v = d;
            return true;
        }
        long long n = 0;
        const auto [at, ec] = std::from_chars (start, p, n);
        // A whole number beyond 64 bits ends here too, rather than being turned into an inexact
        // double.
        if (ec != std::errc() || at != p)
            return fail ("a bad number");
        // Kept as an int where it fits, and as 64 bits otherwise. Both are written the same way,
        // and Fields::integer takes either.
        if (n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max())
            v = (int) n;
        else
            v = (juce::int64) n;
        return true;
    }

    // Reads one value of any kind, calling itself for the items of lists and objects. After a
    // failure `v` may hold the part read so far.
    bool value (juce::var& v, int depth)
    {
        // Each list or object adds a level, and the document itself is level 0. The limit keeps a
        // text made of thousands of opening brackets from using up the stack.
        if (depth > 64)
            return fail ("nested too deep");
        skipSpace();
        if (p >= end)
            return fail ("the document ends early");
        switch (*p)
        {
            // The value is set first and the word checked after it; when the word is wrong, the
            // false answer tells the caller to drop the value.
            case 'n': v = juce::var(); return literal ("null");
            case 't': v = true; return literal ("true");
            case 'f': v = false; return literal ("false");
            case '"':
            {
                std::string s;
                if (! string (s))
                    return false;
                v = juce::String::fromUTF8 (s.data(), (int) s.size());
                return true;
            }
            case '[':
            {
                ++p;
                juce::Array<juce::var> list;
                // take() answers whether the list closes at once, so "[]" skips the loop. From
                // then on next() decides whether another item is due.
                for (bool more = ! take (']'); more;)
                {
                    juce::var item;
                    if (! value (item, depth + 1))
                        return false;
                    list.add (std::move (item));
                    if (! next (']', more, "a list without its end"))
                        return false;
                }
                v = list;
                return true;
            }
            case '{':
            {
                ++p;
                auto* object = new juce::DynamicObject();
                // Handed to `v` before the members are read, so the object is already owned when a
                // bad member makes the function return early.
                v = juce::var (object);
                for (bool more = ! take ('}'); more;)
                {
                    std::string name;
                    if (! key (name))
                        return false;
                    juce::var item;
                    if (! value (item, depth + 1))
                        return false;
                    // A key that occurs twice keeps its last value, since setting a property again
                    // replaces it.
                    object->setProperty (keyId (name), item);
                    if (! next ('}', more, "an object without its end"))
                        return false;
                }
                return true;
            }
            default:
                if (*p == '-' || std::isdigit ((unsigned char) *p))
                    return number (v);
                return fail ("not JSON");
        }
    }

    // Reads past one value, checking it, without keeping it.
    bool skip (int depth)
    {
        // Walks through lists and objects without building them, which saves most of the work when
        // only an outline is wanted. A broken part still fails, as each key and scalar is read by
        // the usual functions.
        skipSpace();
        if (p < end && (*p == '[' || *p == '{'))
        {
            // The closing bracket is picked before the next line moves `p` past the opening one.
            const char close = *p == '[' ? ']' : '}';
            const bool object = *p++ == '{';
            if (depth > 64)
                return fail ("nested too deep");
            for (bool more = ! take (close); more;)
            {
                // The key is read into the shared buffer and may be overwritten at once by the
                // nested call, since nobody needs its text.
                if (object && ! key (scratch))
                    return false;
                if (! skip (depth + 1)
                    || ! next (close, more, object ? "an object without its end" : "a list without its end"))
                    return false;
            }
            return true;
        }
        // Numbers, strings and the three words are short, so they are read in full and dropped.
        juce::var v;
        return value (v, depth);
    }

    // An object's key and its colon.
    bool key (std::string& out)
    {
        skipSpace();
        out.clear();
        // An empty key is refused because it becomes a juce::Identifier, which may not be empty.
        // When string() has failed already, its own message stands and the one given here is
        // dropped.
        if (p >= end || *p != '"' || ! string (out) || out.empty())
            return fail ("an object without a key");
        skipSpace();
        if (p >= end || *p != ':')
            return fail ("a key without its value");
        ++p;
        return true;
    }

    // One file's entry, read for its place and the length of its name only.
    bool entry (ReportEntrySpan& span)
    {
        // The span runs from the opening brace to just past the closing one, so its bytes form a
        // complete document that parseJson accepts.
        skipSpace();
        span.begin = (size_t) (p - begin);
        if (p >= end || *p++ != '{')
            return fail ("a file that is not an object");
        for (bool more = ! take ('}'); more;)
        {
            std::string name;
            if (! key (name))
                return false;
            skipSpace();
            bool ok = true;
            // Taken only when a number follows; any other kind of value goes to the last branch
            // and is skipped. A number with a point or an exponent is read but does not set the
            // index.
            if (name == "index" && p < end && (*p == '-' || std::isdigit ((unsigned char) *p)))
            {
                juce::var v;
                ok = number (v);
                if (ok && (v.isInt() || v.isInt64()))
                    span.index = (juce::int64) v;
            }
            else if (name == "input" && p < end && *p == '"')
            {
                // string() appends, and the buffer still holds whatever was read last.
                scratch.clear();
                ok = string (scratch);
                // Counted in characters and not in bytes, as the width of the table's first column
                // is: a name with one "é" is a byte longer than it looks.
                span.nameLength = (int) juce::CharPointer_UTF8 (scratch.c_str()).length();
            }
            else
                ok = skip (2);
            if (! ok || ! next ('}', more, "an object without its end"))
                return false;
        }
        // next() has just consumed the closing brace, so `p` is one past the entry.
        span.end = (size_t) (p - begin);
        return true;
    }

    // One buffer for all keys and names that are not kept, so that skipping a large report does
    // not allocate for each of them. It is valid only until the next read.
    std::string scratch;
};
} // namespace

bool parseJson (const std::string& text, juce::var& value, juce::String& error)
{
    return parseJson (text.data(), text.size(), value, error);
}

// The text must hold exactly one value, with nothing but white space around it. On failure `error`
// gets the reader's message with its byte offset, and `value` may be partly filled.
bool parseJson (const char* text, size_t size, juce::var& value, juce::String& error)
{
    JsonReader reader { text, text + size, text, {}, {} };
    if (! reader.value (value, 0))
    {
        error = reader.error;
        return false;
    }
    reader.skipSpace();
    if (reader.p != reader.end)
    {
        error = "more than one document";
        return false;
    }
    return true;
}

// Reads everything of a report except its files in full, and of each file only its span, index and
// name length. `document` gets an empty "files" list, which keeps the key in its place.
// RunReport::fromJson can take that document, and each entry can be parsed later from the same
// text, which has to stay in memory for it.
bool parseReportOutline (const char* text, size_t size, juce::var& document, std::vector<ReportEntrySpan>& files,
                         juce::String& error)
{
    files.clear();
    JsonReader reader { text, text + size, text, {}, {} };
    // The reader's own message goes first, as it knows the place; `what` serves for the checks
    // made here, where the reader has noted nothing.
    auto fail = [&] (const juce::String& what) {
        error = reader.error.isNotEmpty() ? reader.error : what;
        return false;
    };
    reader.skipSpace();
    if (reader.p >= reader.end || *reader.p++ != '{')
        return fail ("not a JSON object");
    auto* root = new juce::DynamicObject();
    // `document` owns the object from here on, so `root` stays valid for the loop and an early
    // return leaks nothing.
    document = juce::var (root);
    for (bool more = ! reader.take ('}'); more;)
    {
        std::string key;
        if (! reader.key (key))
            return fail ({});
        reader.skipSpace();
        const juce::Identifier name (juce::String::fromUTF8 (key.data(), (int) key.size()));
        // Only a list is outlined. When "files" holds something else, take() leaves `p` on it and
        // the branch below reads it like any other member.
        if (key == "files" && reader.take ('['))
        {
            for (bool another = ! reader.take (']'); another;)
            {
                ReportEntrySpan span;
                if (! reader.entry (span) || ! reader.next (']', another, "a list without its end"))
                    return fail ({});
                files.push_back (span);
            }
            root->setProperty (name, juce::Array<juce::var>());
        }
        else
        {
            juce::var v;
            // Level 1, as a member of the outer object would have in value(), so that the limit on
            // nesting is the same either way.
            if (! reader.value (v, 1))
                return fail ({});
            root->setProperty (name, v);
        }
        if (! reader.next ('}', more, "an object without its end"))
            return fail ({});
    }
    reader.skipSpace();
    if (reader.p != reader.end)
        return fail ("more than one document");
    return true;
}

// ---------------------------------------------------------------- bands and findings
const char* bandName (Band band) noexcept
{
    // `whole` is handled after the switch, so the function returns a name for any value and the
    // compiler can still warn of a band left out.
    switch (band)
    {
        case Band::low: return "low";
        case Band::high: return "high";
        case Band::whole: break;
    }
    return "whole";
}

// Accepts a band's name in any case and with spaces around it. `band` is changed only on success,
// so a caller's default survives a wrong word.
bool parseBand (const juce::String& word, Band& band)
{
    for (const auto b : allBands)
        if (word.trim().equalsIgnoreCase (bandName (b)))
        {
            band = b;
            return true;
        }
    return false;
}

// The length in seconds of the longest episode, or 0 when there is none.
double BandFigures::longestEpisode() const noexcept
{
    double longest = 0.0;
    for (const auto& e : episodes)
        longest = juce::jmax (longest, e.end - e.start);
    return longest;
}

namespace
{
// The ratio of two powers, from 0 to 1 for a pair of channels. With ll and rr both 1, an lr of 1
// gives 1.0, 0 gives 0.5 and -1 gives 0.
double foldRatio (const FoldSums& f) noexcept
{
    const double mean = f.ll + f.rr;
    // Rounding can push the sum slightly below zero when the terms cancel, so it is held at 0.
    // Without any power there is nothing lost, and the ratio reads 1.
    return mean > 0.0 ? juce::jmax (0.0, (mean + 2.0 * f.lr) / (2.0 * mean)) : 1.0;
}
} // namespace

// Whether a mono loss can be told at all. Figures from a report have no sums, so there the stored
// results decide: either a loss was written or the channels cancel.
bool BandFigures::hasFold() const noexcept
{
    if (readBack.has)
        return readBack.hasMonoLoss || readBack.cancels;
    return hasSignal && fold.ll + fold.rr > 0.0;
}

bool BandFigures::cancels() const noexcept
{
    if (readBack.has)
        return readBack.cancels;
    // The limit in dB is divided by 10 and not by 20, because foldRatio compares powers.
    return hasFold() && foldRatio (fold) <= std::pow (10.0, cancelDb / 10.0);
}

// Gives the loss in dB and returns whether there is one. Channels that cancel have none: their
// loss would run towards minus infinity, and cancels() tells of them instead. With ll and rr both
// 1 and lr 0 the ratio is 0.5, which gives -3.0 dB.
bool BandFigures::monoLossDb (double& db) const noexcept
{
    if (readBack.has)
    {
        db = readBack.monoLossDb;
        return readBack.hasMonoLoss;
    }
    // Also keeps the logarithm below away from zero, since a ratio of 0 counts as cancelling.
    if (! hasFold() || cancels())
        return false;
    db = 10.0 * std::log10 (foldRatio (fold));
    return true;
}

// Works from the sums alone and does not ask the stored results, so it means something only for
// figures that were measured in this run.
double BandFigures::sideToMidDb() const noexcept
{
    const double mid = fold.ll + fold.rr + 2.0 * fold.lr, side = fold.ll + fold.rr - 2.0 * fold.lr;
    // Tested before the other term: when both are zero the answer is minus infinity. findings()
    // therefore asks hasFold() first, or figures without sums would pass for dual mono.
    if (! (side > 0.0))
        return -std::numeric_limits<double>::infinity();
    if (! (mid > 0.0))
        return std::numeric_limits<double>::infinity();
    return 10.0 * std::log10 (side / mid);
}

// The rule in words for people, rounded for reading. exactText() is the form that keeps every
// digit.
juce::String GateRule::describe() const
{
    if (monoLoss)
        return juce::String ("mono loss of ") + bandName (band) + " below " + juce::String (threshold, 1) + " dB";
    return juce::String (bandName (band)) + " below " + juce::String (threshold, 2) + " for "
           + juce::String (minDuration, 3) + " s";
}

// The same rule with its numbers in full, so that rules which describe() shows alike stay apart:
// thresholds -0.3 and -0.301 both read "-0.30" there.
juce::String GateRule::exactText() const
{
    return juce::String (bandName (band)) + (monoLoss ? " mono loss below " : " below ") + numberText (threshold)
           + (monoLoss ? juce::String() : " for " + numberText (minDuration) + " s");
}

// The findings by rank, each with its kind. The first one that applies to a file becomes its
// verdict, so moving a line changes verdicts. A finding's name has to stand here exactly as
// findings() adds it, because that method builds its result from this list.
const std::vector<Finding>& findingOrder()
{
    static const std::vector<Finding> order {
        { "error", FindingKind::error },
        { "no signal", FindingKind::information },
        { "one channel silent", FindingKind::fault },
        { "channels cancel", FindingKind::fault },
        { "polarity inverted", FindingKind::fault },
        { "bass out of phase", FindingKind::fault },
        { "fail", FindingKind::fault },
        { "mono", FindingKind::information },
        { "dual mono", FindingKind::information },
        { "episodes", FindingKind::information },
        { "ok", FindingKind::information },
    };
    return order;
}

// The names of all that applies to the file, in the order of findingOrder() and with at least one
// entry, on which verdict() relies.
juce::StringArray FileReport::findings() const
{
    // A report read back keeps the findings it was written with; they could not be worked out
    // again, as the sums behind them are not stored.
    if (! readFindings.isEmpty())
        return readFindings;
    if (failed())
        return { "error" };
    const auto& w = whole();
    if (! w.hasSignal)
        return { "no signal" };

    // Collected here in the order of the tests and sorted at the end, so the tests may stand in
    // whatever order suits them.
    juce::StringArray found;
    if (channels == 1)
        found.add ("mono");
    else
    {
        // The channel findings need the samples' sums; the processor's
        // meters alone (snapshot) have none.
        const double quiet = juce::jmin (w.fold.ll, w.fold.rr), loud = juce::jmax (w.fold.ll, w.fold.rr);
        // A limit relative to the louder channel, so it works at any level. hasFold() is needed
        // because two empty sums would satisfy 0 <= 0.
        const bool oneSilent = w.hasFold() && quiet <= loud * std::pow (10.0, thresholds::silentChannelDb / 10.0);
        if (oneSilent)
            found.add ("one channel silent");
        if (w.cancels())
            found.add ("channels cancel");
        const auto& lo = band (Band::low);
        const auto& hi = band (Band::high);
        // Inversion is judged by the low band first. What the rest of the spectrum does then
        // decides between the whole signal being inverted and only the bass.
        const bool lowInverted = lo.hasSignal && lo.mean <= thresholds::invertedLow;
        // At most one of the three branches applies. A low band near -1 with the whole and the
        // high band below zero too means inverted polarity; with either of them at zero or above,
        // only the bass is out of phase. Without low signal the whole band alone decides, by its
        // own limit. A silent channel rules out all three.
        if (! oneSilent && lowInverted && w.mean < 0.0 && (! hi.hasSignal || hi.mean < 0.0))
            found.add ("polarity inverted");
        else if (! oneSilent && lowInverted)
            found.add ("bass out of phase");
        else if (! oneSilent && ! lo.hasSignal && w.mean <= thresholds::invertedWhole)
            found.add ("polarity inverted");
        // Needs real sums, see sideToMidDb(), and two channels that both carry signal.
        if (w.hasFold() && ! oneSilent && w.sideToMidDb() <= thresholds::dualMonoDb)
            found.add ("dual mono");
    }
    // One failed gate is enough, and "fail" is listed once however many failed.
    for (const auto& g : gates)
        if (g.failed)
        {
            found.add ("fail");
            break;
        }
    for (const auto& b : bands)
        if (! b.episodes.empty())
        {
            found.add ("episodes");
            break;
        }
    // Only when nothing else was found, so "ok" stands alone: a one-channel file reads "mono" even
    // if nothing is wrong with it.
    if (found.isEmpty())
        found.add ("ok");

    juce::StringArray ordered;
    // Walks the ranking rather than the findings, which sorts them without a comparison of its
    // own.
    for (const auto& f : findingOrder())
        if (found.contains (f.name))
            ordered.add (f.name);
    return ordered;
}

juce::String FileReport::verdict() const
{
    return findings()[0];
}

// Looks up the verdict's kind. A name that is not in the ranking, as a report read from a file may
// hold, counts as information and hence not as a fault.
FindingKind FileReport::verdictKind() const
{
    const auto v = verdict();
    for (const auto& f : findingOrder())
        if (v == f.name)
            return f.kind;
    return FindingKind::information;
}

// The band with the lowest correlation. With a held minimum of -0.10 for the whole, -0.60 for low
// and 0.20 for high it is low.
Band FileReport::worstBand() const noexcept
{
    // The held minimum goes before the plain one, which a brief dip can set. A band without signal
    // counts as infinity and cannot win.
    auto key = [] (const BandFigures& b) {
        return b.hasHeldMin ? b.heldMin : b.hasSignal ? b.min
                                                      : std::numeric_limits<double>::infinity();
    };
    Band worst = Band::whole;
    // Strictly less, so a tie with the whole band leaves the whole band, which is also the answer
    // when no band has signal.
    for (const auto b : allBands)
        if (key (band (b)) < key (band (worst)))
            worst = b;
    return worst;
}

// ---------------------------------------------------------------- documents
namespace
{
juce::String channelName (size_t index, size_t count)
{
    if (count == 1)
        return "M";
    return index == 0 ? "L" : "R";
}

juce::String percentText (double share)
{
    return juce::String (share * 100.0, 1) + " %";
}

juce::String secondsText (double seconds)
{
    return juce::String (seconds, 1) + " s";
}

const juce::String none = juce::String::fromUTF8 ("\xe2\x80\x93"); // an en dash: no value

juce::String pad (const juce::String& s, int width)
{
    return s.paddedRight (' ', width);
}

// Void for silence and NaN, which the document shows as null, since minus infinity has no form in
// JSON.
juce::var dbfsValue (double linear)
{
    if (! (linear > 0.0))
        return {};
    return 20.0 * std::log10 (linear);
}

juce::var orVoid (const juce::String& s)
{
    return s.isNotEmpty() ? juce::var (s) : juce::var();
}

// Each level is written both linear and in dB. Only the linear values are read back; the dB values
// are for the reader and the CSV.
juce::var levelsJson (const std::vector<ChannelLevel>& levels)
{
    juce::Array<juce::var> list;
    for (size_t i = 0; i < levels.size(); ++i)
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("channel", channelName (i, levels.size()));
        o->setProperty ("peak", levels[i].peak);
        o->setProperty ("peakDbfs", dbfsValue (levels[i].peak));
        o->setProperty ("rms", levels[i].rms);
        o->setProperty ("rmsDbfs", dbfsValue (levels[i].rms));
        list.add (juce::var (o));
    }
    return list;
}

// What was not measured is written as null rather than as a default, and readBand tells from that
// null that there was no signal or no held minimum.
juce::var bandJson (const BandFigures& f)
{
    auto* o = new juce::DynamicObject();
    // Filled by monoLossDb() in the condition below, which is evaluated before the value is used.
    double loss = 0.0;
    o->setProperty ("mean", f.hasSignal ? juce::var (f.mean) : juce::var());
    o->setProperty ("min", f.hasSignal ? juce::var (f.min) : juce::var());
    o->setProperty ("heldMin", f.hasHeldMin ? juce::var (f.heldMin) : juce::var());
    o->setProperty ("secondsBelowZero", f.secondsBelowZero);
    o->setProperty ("signalSeconds", f.signalSeconds);
    o->setProperty ("monoLossDb", f.monoLossDb (loss) ? juce::var (loss) : juce::var());
    o->setProperty ("cancels", f.cancels());
    // The number only. The episodes themselves stand in one list for all bands at the top of the
    // entry, each with its band's name.
    o->setProperty ("episodes", (int) f.episodes.size());
    o->setProperty ("longestEpisodeSeconds", f.longestEpisode());
    return juce::var (o);
}

juce::var episodeJson (const Episode& e)
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("band", bandName (e.band));
    o->setProperty ("start", e.start);
    o->setProperty ("end", e.end);
    o->setProperty ("duration", e.end - e.start);
    // The float widened to a double shows more digits than it was set with, so 0.1f is written as
    // 0.10000000149011612. Cast back to float on reading, it is the same value again.
    o->setProperty ("min", (double) e.minimum);
    return juce::var (o);
}

// A mono loss rule has no duration, so null is written for it and readRule does not ask for one.
juce::var ruleJson (const GateRule& g)
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("band", bandName (g.band));
    o->setProperty ("kind", g.monoLoss ? "monoLoss" : "correlation");
    o->setProperty ("threshold", g.threshold);
    o->setProperty ("minDurationSeconds", g.monoLoss ? juce::var() : juce::var (g.minDuration));
    return juce::var (o);
}

// A scalar as the JSON document writes it, so CSV and JSON agree digit for digit.
juce::String scalarText (const juce::var& v)
{
    if (v.isVoid() || v.isUndefined())
        return {};
    if (v.isString())
        return v.toString();
    return jsonText (v);
}

// A field with a comma, a quote or a line break goes in quotes, with its own quotes doubled: a"b
// becomes "a""b". Other fields stay as they are.
juce::String csvField (const juce::String& s)
{
    if (s.containsAnyOf (",\"\r\n"))
        return "\"" + s.replace ("\"", "\"\"") + "\"";
    return s;
}

juce::String csvRow (const juce::StringArray& fields)
{
    juce::StringArray quoted;
    for (const auto& f : fields)
        quoted.add (csvField (f));
    return quoted.joinIntoString (",") + "\n";
}

// Lists at most `maxShown` episodes and counts the rest: of ten with a limit of eight, the line
// ends in "and 2 more".
juce::String episodeListText (const std::vector<Episode>& list, int maxShown)
{
    juce::StringArray parts;
    for (size_t i = 0; i < list.size() && (int) i < maxShown; ++i)
        parts.add (juce::String (list[i].start, 3) + " to " + juce::String (list[i].end, 3) + " s (min "
                   + juce::String (list[i].minimum, 2) + ")");
    if ((int) list.size() > maxShown)
        parts.add ("and " + juce::String ((int) list.size() - maxShown) + " more");
    return parts.joinIntoString (", ");
}

// Three cases: a loss in dB, channels that cancel and so have no number, or a dash when there was
// nothing to compare.
juce::String monoLossText (const BandFigures& f)
{
    double db = 0.0;
    if (f.monoLossDb (db))
        return juce::String (db, 1) + " dB";
    return f.cancels() ? "cancels" : none;
}

// Grouped by band, in the order of the bands; the times start again with each band.
std::vector<Episode> allEpisodes (const FileReport& f)
{
    std::vector<Episode> list;
    for (const auto& b : f.bands)
        list.insert (list.end(), b.episodes.begin(), b.episodes.end());
    return list;
}
} // namespace

// Each column is a path into the JSON of a file, with numbers picking from a list. A path that
// leads nowhere gives an empty cell and no error, so a key renamed in toJson() or bandJson() has
// to be renamed here too. Empty cells are normal for the second channel of a mono file and for
// most columns of a file that failed.
const juce::StringArray& csvColumns()
{
    static const juce::StringArray columns {
        "input",
        "output",
        "status",
        "verdict",
        "verdicts",
        "error",
        "inputFormat",
        "sampleRate",
        "samples",
        "durationSeconds",
        "channels",
        "correlation.mean",
        "correlation.min",
        "correlation.heldMin",
        "correlation.secondsBelowZero",
        "correlation.signalSeconds",
        "correlation.monoLossDb",
        "correlation.episodes",
        "correlation.longestEpisodeSeconds",
        "bands.crossoverHz",
        "bands.low.mean",
        "bands.low.min",
        "bands.low.heldMin",
        "bands.low.secondsBelowZero",
        "bands.low.monoLossDb",
        "bands.low.episodes",
        "bands.low.longestEpisodeSeconds",
        "bands.high.mean",
        "bands.high.min",
        "bands.high.heldMin",
        "bands.high.secondsBelowZero",
        "bands.high.monoLossDb",
        "bands.high.episodes",
        "bands.high.longestEpisodeSeconds",
        "episodes",
        "gates",
        "alarm.latched",
        "alarm.firstSeconds",
        "limitingShare",
        "width.mean",
        "width.min",
        "levels.input.0.peakDbfs",
        "levels.input.0.rmsDbfs",
        "levels.input.1.peakDbfs",
        "levels.input.1.rmsDbfs",
        "levels.output.0.peakDbfs",
        "levels.output.0.rmsDbfs",
        "levels.output.1.peakDbfs",
        "levels.output.1.rmsDbfs",
        "clippedSamples",
        "guardHeldShare",
    };
    return columns;
}

// Follows the path part by part and returns void as soon as a part is missing.
// "levels.input.0.peakDbfs" goes through two objects, takes item 0 of a list and then its
// property.
juce::var valueAtPath (const juce::var& root, const juce::String& path)
{
    // The parts of a path, split once per thread: the CSV asks the same
    // columns of every file.
    struct Part
    {
        juce::Identifier id;
        int index; // -1: not a number
    };
    thread_local std::unordered_map<std::string, std::vector<Part>> split;
    const auto text = path.toStdString();
    auto found = split.find (text);
    if (found == split.end())
    {
        std::vector<Part> parts;
        // A part made of digits also keeps its Identifier, because only the value met on the way
        // decides whether it is an index or a key.
        for (const auto& key : juce::StringArray::fromTokens (path, ".", ""))
            parts.push_back ({ keyId (key.toStdString()), key.containsOnly ("0123456789") ? key.getIntValue() : -1 });
        // Columns are few, but paths may come from elsewhere, so the map is emptied when it
        // reaches 1024. `found` is set again right after, as clearing ends all iterators.
        if (split.size() >= 1024)
            split.clear();
        found = split.emplace (text, std::move (parts)).first;
    }
    juce::var cur = root;
    for (const auto& key : found->second)
    {
        if (const auto* array = cur.getArray())
        {
            if (key.index < 0 || key.index >= array->size())
                return {};
            // The item is copied out of the list before `cur` lets go of that list, so the
            // assignment may replace the very value it reads from.
            cur = (*array)[key.index];
        }
        else if (cur.isObject())
        {
            cur = cur.getProperty (key.id, {});
        }
        else
        {
            return {};
        }
    }
    if (const auto* array = cur.getArray())
    {
        // A list of words is written as they read; any other list counts.
        bool words = ! array->isEmpty();
        // A list of findings such as "fail" and "episodes" becomes "fail; episodes", a list of
        // three episode objects becomes 3 and an empty list 0.
        for (const auto& item : *array)
            words = words && item.isString();
        if (words)
        {
            juce::StringArray list;
            for (const auto& item : *array)
                list.add (item.toString());
            return list.joinIntoString ("; ");
        }
        return array->size();
    }
    return cur;
}

// One file's entry in the report. FileReport::fromJson reads these keys back by name, so a change
// of a name or a kind has to be made in both, and the column paths of the CSV follow as well.
juce::var FileReport::toJson() const
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("input", inputPath);
    o->setProperty ("output", orVoid (outputPath));
    o->setProperty ("status", failed() ? "error" : "ok");
    o->setProperty ("error", orVoid (error));
    o->setProperty ("verdict", verdict());
    juce::Array<juce::var> verdicts;
    for (const auto& f : findings())
        verdicts.add (f);
    o->setProperty ("verdicts", verdicts);
    // A failed file has no figures, so its entry ends here; fromJson stops at the same point.
    if (failed())
        return juce::var (o);

    o->setProperty ("inputFormat", inputFormat);
    o->setProperty ("outputFormat", orVoid (outputFormat));
    o->setProperty ("sampleRate", sampleRate);
    o->setProperty ("samples", (juce::int64) samples);
    o->setProperty ("durationSeconds", durationSeconds);
    o->setProperty ("channels", channels);

    auto* levels = new juce::DynamicObject();
    levels->setProperty ("input", levelsJson (input));
    // Null here is what marks the file as not processed: fromJson sets `processed` by whether this
    // is a list.
    levels->setProperty ("output", processed ? levelsJson (output) : juce::var());
    o->setProperty ("levels", juce::var (levels));

    o->setProperty ("correlation", bandJson (whole()));
    auto* b = new juce::DynamicObject();
    b->setProperty ("crossoverHz", crossoverHz);
    b->setProperty ("low", bandJson (band (Band::low)));
    b->setProperty ("high", bandJson (band (Band::high)));
    o->setProperty ("bands", juce::var (b));

    juce::Array<juce::var> episodeList;
    for (const auto& e : allEpisodes (*this))
        episodeList.add (episodeJson (e));
    o->setProperty ("episodes", episodeList);

    juce::Array<juce::var> gateList;
    for (const auto& g : gates)
    {
        // `entry` and `obj` refer to the same object, so the properties set through the pointer
        // are in the entry added to the list.
        auto entry = ruleJson (g.rule);
        auto* obj = entry.getDynamicObject();
        obj->setProperty ("failed", g.failed);
        obj->setProperty ("episodes", g.rule.monoLoss ? juce::var() : juce::var ((int) g.episodes.size()));
        // A negative time stands for "none" and is written as null; reading turns null back into
        // -1.
        obj->setProperty ("firstSeconds", g.firstSeconds >= 0.0 ? juce::var (g.firstSeconds) : juce::var());
        gateList.add (entry);
    }
    o->setProperty ("gates", gateList);

    // These keys are left out altogether when nothing was rendered, and fromJson asks for them
    // only when there is an output.
    if (processed)
    {
        o->setProperty ("limitingShare", limitingShare);
        o->setProperty ("guardHeldShare", guardHeldShare);
        auto* width = new juce::DynamicObject();
        width->setProperty ("mean", widthMean);
        width->setProperty ("min", widthMin);
        o->setProperty ("width", juce::var (width));
        auto* alarm = new juce::DynamicObject();
        alarm->setProperty ("latched", alarmLatched);
        alarm->setProperty ("firstSeconds", alarmLatched ? juce::var (alarmFirstSeconds) : juce::var());
        o->setProperty ("alarm", juce::var (alarm));
        o->setProperty ("clippedSamples", (juce::int64) clippedSamples);
    }
    return juce::var (o);
}

// ---------------------------------------------------------------- reading back
namespace
{
// Reads the fields of one object, remembering the first that is missing or
// of the wrong kind, so that a damaged report is named, not half taken.
struct Fields
{
    // The caller's own string, so what is noted here is there when the function returns false. It
    // has to be empty at the start, as wrong() keeps the first message only.
    juce::String& error;
    // What the message names as the faulty object: a general phrase at first, then the input path
    // once it is known.
    juce::String where;

    bool wrong (const juce::String& name, const char* what)
    {
        if (error.isEmpty())
            error = where + ": \"" + name + "\" is not " + what;
        return false;
    }

    bool number (const juce::var& o, const char* name, double& out)
    {
        const auto v = field (o, name);
        // Whole numbers are accepted too, since a document may give 1 where this program writes
        // 1.0.
        if (! (v.isDouble() || v.isInt() || v.isInt64()))
            return wrong (name, "a number");
        out = (double) v;
        return true;
    }

    // A number or null.
    bool optionalNumber (const juce::var& o, const char* name, bool& has, double& out)
    {
        // A missing field counts as null. In that case `out` is left alone, so the caller has to
        // set its own default.
        has = ! field (o, name).isVoid();
        return ! has || number (o, name, out);
    }

    bool integer (const juce::var& o, const char* name, long long& out)
    {
        const auto v = field (o, name);
        // A value with a point is refused even when it is whole: 3.0 is a double here.
        if (! (v.isInt() || v.isInt64()))
            return wrong (name, "a whole number");
        out = (juce::int64) v;
        return true;
    }

    bool flag (const juce::var& o, const char* name, bool& out)
    {
        const auto v = field (o, name);
        if (! v.isBool())
            return wrong (name, "true or false");
        out = (bool) v;
        return true;
    }

    // A text or null (empty).
    bool text (const juce::var& o, const char* name, juce::String& out)
    {
        const auto v = field (o, name);
        // A missing field is accepted as an empty text; only a value of another kind is an error.
        if (! (v.isString() || v.isVoid()))
            return wrong (name, "a text");
        out = v.toString();
        return true;
    }

    bool band (const juce::var& o, const char* name, Band& out)
    {
        const auto v = field (o, name);
        if (! v.isString() || ! parseBand (v.toString(), out))
            return wrong (name, "a band");
        return true;
    }

    const juce::Array<juce::var>* list (const juce::var& o, const char* name)
    {
        // The list lives in `o`, which outlives the caller's use of it.
        const auto* a = o.getProperty (keyId (name), {}).getArray();
        if (a == nullptr)
            wrong (name, "a list");
        return a;
    }
};

// The caller must have made sure that `list` is a list, as its array is used without a check.
bool readLevels (Fields& in, const juce::var& list, std::vector<ChannelLevel>& levels)
{
    levels.clear();
    for (const auto& item : *list.getArray())
    {
        ChannelLevel level;
        if (! in.number (item, "peak", level.peak) || ! in.number (item, "rms", level.rms))
            return false;
        levels.push_back (level);
    }
    return true;
}

// Reads a band's figures without its episodes, which the caller sorts into the bands afterwards
// from the common list.
bool readBand (Fields& in, const juce::var& o, BandFigures& b)
{
    if (! o.isObject())
        return in.wrong ("correlation", "an object");
    double loss = 0.0;
    bool hasMin = false;
    if (! in.optionalNumber (o, "mean", b.hasSignal, b.mean) || ! in.optionalNumber (o, "min", hasMin, b.min)
        || ! in.optionalNumber (o, "heldMin", b.hasHeldMin, b.heldMin) || ! in.number (o, "secondsBelowZero", b.secondsBelowZero)
        || ! in.number (o, "signalSeconds", b.signalSeconds) || ! in.optionalNumber (o, "monoLossDb", b.readBack.hasMonoLoss, loss)
        || ! in.flag (o, "cancels", b.readBack.cancels))
        return false;
    // The same neutral 1.0 for both, so that figures of a silent band do not keep what an earlier
    // step may have left in them.
    if (! b.hasSignal)
        b.mean = b.min = 1.0;
    if (! b.hasHeldMin)
        b.heldMin = 1.0;
    // From here on hasFold(), cancels() and monoLossDb() answer from the stored values, as the
    // sums are not in the report.
    b.readBack.has = true;
    b.readBack.monoLossDb = loss;
    return true;
}

// The duration is asked for only where ruleJson writes one. A kind other than the two known ones
// is an error, so that a rule is not mistaken for another.
bool readRule (Fields& in, const juce::var& o, GateRule& rule)
{
    juce::String kind;
    if (! in.band (o, "band", rule.band) || ! in.text (o, "kind", kind) || ! in.number (o, "threshold", rule.threshold))
        return false;
    if (kind != "monoLoss" && kind != "correlation")
        return in.wrong ("kind", "monoLoss or correlation");
    rule.monoLoss = kind == "monoLoss";
    if (! rule.monoLoss)
        return in.number (o, "minDurationSeconds", rule.minDuration);
    return true;
}
} // namespace

// The reverse of toJson(). Returns false at the first field that is missing or of the wrong kind,
// with `error` naming the file and the field; `f` is then only partly filled.
bool FileReport::fromJson (const juce::var& o, FileReport& f, juce::String& error)
{
    f = {};
    error.clear();
    Fields in { error, "a file of the report" };
    if (! o.isObject())
        return in.wrong ("files", "a list of objects");
    if (! in.text (o, "input", f.inputPath) || ! in.text (o, "output", f.outputPath) || ! in.text (o, "error", f.error))
        return false;
    // From here on messages name the file itself. The table's name is not in the report, so the
    // input path takes its place.
    in.where = f.inputPath;
    f.shownName = f.inputPath;
    const auto* verdicts = in.list (o, "verdicts");
    if (verdicts == nullptr)
        return false;
    for (const auto& v : *verdicts)
        f.readFindings.add (v.toString());
    // At least one is needed: verdict() takes the first, and with an empty list findings() would
    // try to work them out from sums that are not there.
    if (f.readFindings.isEmpty())
        return in.wrong ("verdicts", "a list of findings");
    if (f.failed())
        return true;

    long long samples = 0, channels = 0;
    if (! in.text (o, "inputFormat", f.inputFormat) || ! in.text (o, "outputFormat", f.outputFormat)
        || ! in.number (o, "sampleRate", f.sampleRate) || ! in.integer (o, "samples", samples)
        || ! in.number (o, "durationSeconds", f.durationSeconds) || ! in.integer (o, "channels", channels))
        return false;
    f.samples = samples;
    f.channels = (int) channels;

    const auto levels = field (o, "levels");
    // When readLevels has noted a more exact message, that one stays and this wording is dropped.
    if (field (levels, "input").getArray() == nullptr || ! readLevels (in, field (levels, "input"), f.input))
        return in.wrong ("levels", "a list of levels");
    f.processed = field (levels, "output").getArray() != nullptr;
    if (f.processed && ! readLevels (in, field (levels, "output"), f.output))
        return false;
    // The writer's output formats name their float samples.
    f.floatOutput = f.outputFormat.contains (" float");

    const auto bands = field (o, "bands");
    if (! readBand (in, field (o, "correlation"), f.band (Band::whole)) || ! in.number (bands, "crossoverHz", f.crossoverHz)
        || ! readBand (in, field (bands, "low"), f.band (Band::low)) || ! readBand (in, field (bands, "high"), f.band (Band::high)))
        return false;

    const auto* episodes = in.list (o, "episodes");
    if (episodes == nullptr)
        return false;
    for (const auto& item : *episodes)
    {
        Episode e;
        double minimum = 0.0;
        if (! in.band (item, "band", e.band) || ! in.number (item, "start", e.start) || ! in.number (item, "end", e.end)
            || ! in.number (item, "min", minimum))
            return false;
        // Read as a double and narrowed to the float it was written from, with no loss.
        e.minimum = (float) minimum;
        // Each episode goes back to the band it names, from which counts and the longest episode
        // are worked out anew.
        f.band (e.band).episodes.push_back (e);
    }

    const auto* gates = in.list (o, "gates");
    if (gates == nullptr)
        return false;
    for (const auto& item : *gates)
    {
        GateResult g;
        long long count = 0;
        bool hasFirst = false;
        if (! readRule (in, item, g.rule) || ! in.flag (item, "failed", g.failed)
            || ! in.optionalNumber (item, "firstSeconds", hasFirst, g.firstSeconds))
            return false;
        if (! hasFirst)
            g.firstSeconds = -1.0;
        // The report counts a gate's episodes; their times are the band's.
        if (! g.rule.monoLoss && ! in.integer (item, "episodes", count))
            return false;
        // Empty episodes that only give the list its length, since the reports print how many
        // there were. Their times must not be read. For a mono loss rule the count stays 0.
        g.episodes.resize ((size_t) juce::jmax (0LL, count));
        f.gates.push_back (std::move (g));
    }

    if (f.processed)
    {
        const auto width = field (o, "width"), alarm = field (o, "alarm");
        long long clipped = 0;
        bool hasFirst = false;
        if (! in.number (o, "limitingShare", f.limitingShare) || ! in.number (o, "guardHeldShare", f.guardHeldShare)
            || ! in.number (width, "mean", f.widthMean) || ! in.number (width, "min", f.widthMin)
            || ! in.flag (alarm, "latched", f.alarmLatched)
            || ! in.optionalNumber (alarm, "firstSeconds", hasFirst, f.alarmFirstSeconds)
            || ! in.integer (o, "clippedSamples", clipped))
            return false;
        if (! hasFirst)
            f.alarmFirstSeconds = -1.0;
        f.clippedSamples = clipped;
    }
    return true;
}

int RunReport::failedCount() const
{
    int n = 0;
    for (const auto& f : files)
        n += f.failed() ? 1 : 0;
    return n;
}

int RunReport::faultCount() const
{
    int n = 0;
    for (const auto& f : files)
        n += f.verdictKind() == FindingKind::fault ? 1 : 0;
    return n;
}

// Counts files and not gates: a file that failed three of them adds 1. Files that could not be
// processed are left out, as failedCount() has them.
int RunReport::gateFailedCount() const
{
    int n = 0;
    for (const auto& f : files)
    {
        bool anyFailed = false;
        for (const auto& g : f.gates)
            anyFailed = anyFailed || g.failed;
        n += anyFailed && ! f.failed() ? 1 : 0;
    }
    return n;
}

// What one file adds to the totals. Most members are 0 or 1, so that adding them up counts files;
// the number of episodes and the seconds are true sums.
ReportTally ReportTally::of (const FileReport& f)
{
    ReportTally t;
    t.files = 1;
    t.failed = f.failed() ? 1 : 0;
    t.faults = f.verdictKind() == FindingKind::fault ? 1 : 0;
    bool anyFailed = false;
    for (const auto& g : f.gates)
        anyFailed = anyFailed || g.failed;
    t.failedGate = anyFailed && ! f.failed() ? 1 : 0;
    const auto n = (long long) allEpisodes (f).size();
    t.withEpisodes = n > 0 ? 1 : 0;
    t.episodes = n;
    t.clipped = ! f.failed() && f.clippedSamples > 0 ? 1 : 0;
    // Kept apart from `clipped`, so that a file counts in one of the two at most, as in its note
    // in the table.
    t.over = ! f.failed() && f.clippedSamples == 0 && floatOverFullScale (f) ? 1 : 0;
    // A failed file adds no time, so the total is the audio that was really covered.
    t.seconds = f.failed() ? 0.0 : f.durationSeconds;
    return t;
}

// Plain sums, so tallies may be added in any grouping, for example from several threads each with
// its own.
void ReportTally::add (const ReportTally& o) noexcept
{
    files += o.files;
    failed += o.failed;
    faults += o.faults;
    failedGate += o.failedGate;
    withEpisodes += o.withEpisodes;
    episodes += o.episodes;
    clipped += o.clipped;
    over += o.over;
    seconds += o.seconds;
}

// The clipped files and those over full scale are not among these totals; only totalLine() shows
// them.
juce::var RunReport::totalsJson (const ReportTally& t) const
{
    auto* totals = new juce::DynamicObject();
    totals->setProperty ("files", (juce::int64) t.files);
    totals->setProperty ("failed", (juce::int64) t.failed);
    totals->setProperty ("durationSeconds", t.seconds);
    totals->setProperty ("withEpisodes", (juce::int64) t.withEpisodes);
    totals->setProperty ("episodes", (juce::int64) t.episodes);
    totals->setProperty ("faults", (juce::int64) t.faults);
    totals->setProperty ("failedGate", (juce::int64) t.failedGate);
    return juce::var (totals);
}

// The whole report as a tree: the run's settings first, then the files, then the totals over those
// files.
juce::var RunReport::toJsonVar() const
{
    auto* root = new juce::DynamicObject();
    root->setProperty ("reportVersion", reportVersion);
    root->setProperty ("program", "qz-imbra");
    root->setProperty ("version", version);
    root->setProperty ("command", command);
    root->setProperty ("settings", settings);
    root->setProperty ("preset", orVoid (preset));
    root->setProperty ("blockSize", blockSize);

    auto* rule = new juce::DynamicObject();
    rule->setProperty ("below", below);
    rule->setProperty ("minDurationSeconds", minDuration);
    root->setProperty ("episodeRule", juce::var (rule));
    juce::Array<juce::var> gateRules;
    for (const auto& g : gates)
        gateRules.add (ruleJson (g));
    root->setProperty ("gates", gateRules);

    // Written only when the run has a catalogue; reading takes the presence of the object as the
    // sign for it.
    if (hasCatalogue)
    {
        auto* catalogue = new juce::DynamicObject();
        catalogue->setProperty ("shard", orVoid (shard));
        catalogue->setProperty ("fingerprint", fingerprint);
        catalogue->setProperty ("inputs", (juce::int64) catalogueInputs);
        root->setProperty ("catalogue", juce::var (catalogue));
    }

    juce::Array<juce::var> entries;
    ReportTally tally;
    for (const auto& f : files)
    {
        entries.add (f.toJson());
        tally.add (ReportTally::of (f));
    }
    root->setProperty ("files", entries);
    root->setProperty ("totals", totalsJson (tally));
    return juce::var (root);
}

// Reads the part about the run and leaves "files" and "totals" alone. The entries are read one by
// one through FileReport::fromJson, so this also works on the document that parseReportOutline
// gives.
bool RunReport::fromJson (const juce::var& o, RunReport& run, juce::String& error)
{
    run = {};
    error.clear();
    Fields in { error, "the report" };
    long long version = 0, blockSize = 0;
    // Asked first, so that some other JSON file gets this plain answer and not a complaint about a
    // missing field. A missing key gives void, which is not equal to the name.
    if (! o.isObject() || o["program"] != juce::var ("qz-imbra"))
    {
        error = "not a report of qz-imbra";
        return false;
    }
    if (! in.integer (o, "reportVersion", version))
        return false;
    // Only the very same version is read, older and newer ones alike being refused, and the
    // message names both.
    if (version != reportVersion)
    {
        error = "a report of version " + juce::String (version) + "; this qz-imbra reads version " + juce::String (reportVersion);
        return false;
    }
    const auto rule = o["episodeRule"];
    if (! in.text (o, "version", run.version) || ! in.text (o, "command", run.command) || ! in.text (o, "settings", run.settings)
        || ! in.text (o, "preset", run.preset) || ! in.integer (o, "blockSize", blockSize) || ! in.number (rule, "below", run.below)
        || ! in.number (rule, "minDurationSeconds", run.minDuration))
        return false;
    run.blockSize = (int) blockSize;
    // Optional, so its absence is no error; once the object is there, its number of inputs has to
    // be in it.
    if (const auto catalogue = o["catalogue"]; catalogue.isObject())
    {
        long long inputs = 0;
        if (! in.text (catalogue, "shard", run.shard) || ! in.text (catalogue, "fingerprint", run.fingerprint)
            || ! in.integer (catalogue, "inputs", inputs))
            return false;
        run.hasCatalogue = true;
        run.catalogueInputs = inputs;
    }
    const auto* gates = in.list (o, "gates");
    if (gates == nullptr)
        return false;
    for (const auto& item : *gates)
    {
        GateRule g;
        if (! readRule (in, item, g))
            return false;
        run.gates.push_back (g);
    }
    return true;
}

juce::String RunReport::toJson() const
{
    return jsonText (toJsonVar()) + "\n";
}

juce::String RunReport::csvHeader()
{
    return csvRow (csvColumns());
}

// Takes the entry's JSON and not a FileReport, so an entry parsed from a report gives the same
// line as one just measured.
juce::String RunReport::csvLine (const juce::var& entry)
{
    juce::StringArray row;
    for (const auto& column : csvColumns())
        row.add (scalarText (valueAtPath (entry, column)));
    return csvRow (row);
}

juce::String RunReport::episodesCsvHeader()
{
    return csvRow ({ "input", "band", "episode", "start", "end", "duration", "min" });
}

// One line per episode, numbered from 1 within its band. A file without episodes gives no line at
// all.
juce::String RunReport::episodesCsvLines (const FileReport& f)
{
    std::string text;
    for (const auto& b : f.bands)
        for (size_t i = 0; i < b.episodes.size(); ++i)
        {
            // Goes through the JSON form so that the numbers have the same digits as in the
            // report.
            const auto e = episodeJson (b.episodes[i]);
            text += csvRow ({ f.inputPath, e["band"].toString(), juce::String ((int) i + 1), scalarText (e["start"]),
                              scalarText (e["end"]), scalarText (e["duration"]), scalarText (e["min"]) })
                        .toStdString();
        }
    return juce::String::fromUTF8 (text.data(), (int) text.size());
}

// Built in a std::string, which grows without copying everything for each line, and turned into a
// juce::String once at the end.
juce::String RunReport::toCsv() const
{
    std::string text = csvHeader().toStdString();
    for (const auto& f : files)
        text += csvLine (f.toJson()).toStdString();
    return juce::String::fromUTF8 (text.data(), (int) text.size());
}

juce::String RunReport::toEpisodesCsv() const
{
    std::string text = episodesCsvHeader().toStdString();
    for (const auto& f : files)
        text += episodesCsvLines (f).toStdString();
    return juce::String::fromUTF8 (text.data(), (int) text.size());
}

// The full report on one file, a label and its value on each line. `w` is the width of the label
// column.
juce::String RunReport::toText (const FileReport& f) const
{
    juce::StringArray lines;
    const int w = 14;

    lines.add ("QZ-Imbra " + command + ": " + f.inputPath + (f.outputPath.isNotEmpty() ? " -> " + f.outputPath : juce::String()));
    if (preset.isNotEmpty())
        lines.add (pad ("preset", w) + preset);
    if (f.processed)
        lines.add (pad ("settings", w) + settings);
    lines.add (pad ("duration", w) + juce::String (f.durationSeconds, 3) + " s (" + juce::String (f.samples)
               + " samples at " + juce::String (f.sampleRate, 0) + " Hz, blocks of " + juce::String (blockSize) + ")");
    lines.add (pad ("input", w) + f.inputFormat);
    if (f.outputFormat.isNotEmpty())
        lines.add (pad ("output", w) + f.outputFormat);

    auto addLevels = [&] (const juce::String& label, const std::vector<ChannelLevel>& levels) {
        for (size_t i = 0; i < levels.size(); ++i)
            lines.add (pad (label + " " + channelName (i, levels.size()), w) + "peak "
                       + pad (dbfsText (levels[i].peak), 12) + "  RMS " + dbfsText (levels[i].rms));
    };
    addLevels ("input", f.input);
    if (f.processed)
        addLevels ("output", f.output);

    const auto findings = f.findings();
    // The first finding is the verdict, and any others follow in brackets: "fail (also episodes)".
    lines.add (pad ("verdict", w) + findings[0]
               + (findings.size() > 1 ? " (also " + juce::StringArray (findings.begin() + 1, findings.size() - 1).joinIntoString (", ") + ")"
                                      : juce::String()));

    const auto held = juce::String (minDuration, 3) + " s";
    auto figuresText = [&] (const BandFigures& c) {
        if (! c.hasSignal)
            return juce::String ("no signal");
        return "mean " + juce::String (c.mean, 2) + ", min " + juce::String (c.min, 2) + ", held "
               + (c.hasHeldMin ? juce::String (c.heldMin, 2) : none) + " for " + held + ", below 0 for "
               + secondsText (c.secondsBelowZero) + ", mono loss " + monoLossText (c);
    };
    lines.add (pad ("correlation", w) + figuresText (f.whole()));
    // A snapshot has the figures of the whole band only, so the lines for the other bands are left
    // out, as are those for episodes and gates further down.
    if (command != "snapshot")
    {
        const auto hz = juce::String (f.crossoverHz, 0) + " Hz";
        lines.add (pad ("below " + hz, w) + figuresText (f.band (Band::low)));
        lines.add (pad ("above " + hz, w) + figuresText (f.band (Band::high)));
    }
    if (f.processed)
    {
        lines.add (pad ("limiting", w) + percentText (f.limitingShare) + " of the time");
        // The 90 % is part of this text, while MeasurementLog::add() counts by guardHeldFraction;
        // the two have to be changed together.
        lines.add (pad ("guard", w) + "held the width below 90 % of the set value " + percentText (f.guardHeldShare)
                   + " of the time");
        lines.add (pad ("width", w) + "mean " + juce::String (juce::roundToInt (f.widthMean * 100.0)) + " %, min "
                   + juce::String (juce::roundToInt (f.widthMin * 100.0)) + " %");
        lines.add (pad ("alarm", w)
                   + (f.alarmLatched ? "latched, first at " + juce::String (f.alarmFirstSeconds, 3) + " s"
                                     : juce::String ("never latched")));
    }
    if (command != "snapshot")
    {
        const auto rule = "below " + juce::String (below, 2) + " for " + juce::String (minDuration, 3) + " s or more";
        for (const auto b : allBands)
        {
            const auto& list = f.band (b).episodes;
            // The label stands only on the line of the whole band, so the others read as its
            // continuation. At most eight episodes are spelled out.
            lines.add (pad (b == Band::whole ? juce::String ("episodes") : juce::String(), w) + bandName (b) + ": "
                       + (list.empty() ? "none " + rule
                                       : juce::String ((int) list.size()) + " " + rule + ", longest "
                                             + secondsText (f.band (b).longestEpisode()) + ": " + episodeListText (list, 8)));
        }
        for (const auto& g : f.gates)
            lines.add (pad ("gate", w) + g.rule.describe() + ": "
                       + (! g.failed        ? juce::String ("passed")
                          : g.rule.monoLoss ? juce::String ("FAILED")
                                            : "FAILED, " + juce::String ((int) g.episodes.size()) + ", first at "
                                                  + juce::String (g.firstSeconds, 3) + " s"));
    }
    if (f.clippedSamples > 0)
        lines.add (pad ("clipped", w) + juce::String (f.clippedSamples) + " samples above full scale were clipped");
    else if (floatOverFullScale (f))
        lines.add (pad ("clipped", w) + "none: the float output keeps its samples over 0 dBFS");

    return lines.joinIntoString ("\n") + "\n";
}

namespace
{
struct Column
{
    const char* title;
    bool right;
    int width; // at least: what the figures can hold
};
// After "worst", the figures are of that band.
const Column tableColumns[] = { { "file", false, 4 }, { "duration", true, 9 }, { "mean", true, 5 }, { "low", true, 5 }, { "high", true, 5 }, { "worst", false, 5 }, { "min", true, 5 }, { "held min", true, 8 }, { "below 0", true, 7 }, { "episodes", true, 8 }, { "longest", true, 7 }, { "mono loss", true, 9 }, { "verdict", false, 0 } };
// The number of columns is declared apart from this list, and the arrays of widths rely on it; a
// column added in one place only does not compile.
static_assert (std::size (tableColumns) == TableLayout::columnCount);

// Puts the cells in their columns, two spaces apart. The last column is not padded, and spaces at
// the end of the line are removed, so that a long verdict does not widen the table.
juce::String tableLine (const juce::StringArray& cells, const TableLayout& layout)
{
    juce::String s;
    for (int i = 0; i < TableLayout::columnCount; ++i)
    {
        if (i > 0)
            s << "  ";
        const auto w = layout.widths[i];
        s << (i == TableLayout::columnCount - 1 ? cells[i]
              : tableColumns[i].right           ? cells[i].paddedLeft (' ', w)
                                                : cells[i].paddedRight (' ', w));
    }
    return s.trimEnd() + "\n";
}
} // namespace

// Needs nothing but the longest name, so the widths are settled before the first row is made and
// rows can be written one at a time. Each column is as wide as its title or its usual figures:
// "mean" has four letters but gets five places, for "-0.50".
TableLayout TableLayout::forNames (int longestName)
{
    TableLayout layout;
    for (int i = 0; i < columnCount; ++i)
        layout.widths[i] = juce::jmax (tableColumns[i].width, juce::String (tableColumns[i].title).length());
    layout.widths[0] = juce::jmax (layout.widths[0], longestName);
    return layout;
}

juce::String RunReport::tableHeader (const TableLayout& layout) const
{
    juce::StringArray titles;
    for (const auto& c : tableColumns)
        titles.add (c.title);
    return tableLine (titles, layout);
}

// One line of the table, with as many cells as there are titles and in the same order. A dash
// fills what has no value.
juce::String RunReport::tableRow (const FileReport& f, const TableLayout& layout) const
{
    auto mean = [] (const BandFigures& b) { return b.hasSignal ? juce::String (b.mean, 2) : none; };

    juce::StringArray row;
    row.add (f.shownName);
    if (f.failed())
    {
        // All columns between the name and the verdict get a dash, so that the error text lands in
        // the last one, which has no fixed width.
        for (int i = 1; i < TableLayout::columnCount - 1; ++i)
            row.add (none);
        // The row names the file already.
        const auto prefix = f.inputPath + ": ";
        row.add ("error: " + (f.error.startsWith (prefix) ? f.error.substring (prefix.length()) : f.error));
    }
    else
    {
        // The worst band supplies the minimum, the held minimum, the time below zero and the
        // episodes. The three means have columns of their own, and the mono loss is that of the
        // whole band whichever band is worst.
        const auto worst = f.worstBand();
        const auto& b = f.band (worst);
        row.add (clockText (f.durationSeconds));
        row.add (mean (f.whole()));
        row.add (mean (f.band (Band::low)));
        row.add (mean (f.band (Band::high)));
        row.add (f.whole().hasSignal ? juce::String (bandName (worst)) : none);
        row.add (b.hasSignal ? juce::String (b.min, 2) : none);
        row.add (b.hasHeldMin ? juce::String (b.heldMin, 2) : none);
        row.add (secondsText (b.secondsBelowZero));
        row.add (juce::String ((int) b.episodes.size()));
        row.add (b.episodes.empty() ? none : secondsText (b.longestEpisode()));
        row.add (monoLossText (f.whole()));
        const auto note = fullScaleNote (f);
        row.add (f.verdict() + (note.isEmpty() ? "" : ", " + note));
    }
    return tableLine (row, layout);
}

// The last line of the table. Gates, clipped files, files over full scale and failures appear only
// when there is something to say; the first four figures are there even when zero.
juce::String RunReport::totalLine (const ReportTally& t) const
{
    juce::String text;
    text << "total: " << (juce::int64) t.files << (t.files == 1 ? " file" : " files") << ", " << clockText (t.seconds)
         << " of audio, " << (juce::int64) t.withEpisodes << " with episodes, " << (juce::int64) t.faults
         << (t.faults == 1 ? " fault" : " faults");
    // Depends on the run having gates and not on any having failed, so a run that passed them all
    // says "0 failed a gate" and names the rules.
    if (! gates.empty())
    {
        juce::StringArray rules;
        for (const auto& g : gates)
            rules.add (g.describe());
        text << ", " << (juce::int64) t.failedGate << " failed a gate (" << rules.joinIntoString ("; ") << ")";
    }
    if (t.clipped > 0)
        text << ", " << (juce::int64) t.clipped << " clipped";
    if (t.over > 0)
        text << ", " << (juce::int64) t.over << " over 0 dBFS";
    if (t.failed > 0)
        text << ", " << (juce::int64) t.failed << " could not be processed";
    return text + "\n";
}

juce::String RunReport::toTable() const
{
    // The names are measured in a first pass, as the width of the first column has to be known
    // before the title line is written.
    int longest = 0;
    for (const auto& f : files)
        longest = juce::jmax (longest, f.shownName.length());
    const auto layout = TableLayout::forNames (longest);
    std::string lines = tableHeader (layout).toStdString();
    ReportTally tally;
    for (const auto& f : files)
    {
        lines += tableRow (f, layout).toStdString();
        tally.add (ReportTally::of (f));
    }
    lines += totalLine (tally).toStdString();
    return juce::String::fromUTF8 (lines.data(), (int) lines.size());
}
} // namespace qzcli
