#pragma once

// Shared pieces of the command-line tests: a scratch folder, audio files
// written and read with JUCE's own codecs, the program run as a child
// process, and the processor driven directly as the reference.
#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include "AudioFiles.h"
#include "PluginProcessor.h"
#include "support/BufferCompare.h"
#include "support/Buses.h"
#include "support/Spawn.h"
#include "support/TestOutput.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace clitest
{
inline juce::AudioFormatManager& codecs()
{
    static juce::AudioFormatManager m;
    static const bool once = [] { m.registerBasicFormats(); return true; }();
    juce::ignoreUnused (once);
    return m;
}

// A fresh folder under the build's test output, removed afterwards.
class ScratchDir
{
public:
    ScratchDir()
    {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        juce::String name = juce::String (info->test_suite_name()) + "_" + info->name();
        name = juce::File::createLegalFileName (name.replaceCharacters ("/", "_"));
        dir = qztest::outputFolder ("cli").getChildFile (name);
        dir.deleteRecursively();
        qztest::makeFolder (dir);
    }
    ~ScratchDir() { dir.deleteRecursively(); }

    juce::File file (const juce::String& name) const { return dir.getChildFile (name); }
    std::string path (const juce::String& name) const { return file (name).getFullPathName().toStdString(); }
    const juce::File& folder() const { return dir; }

    juce::StringArray names() const
    {
        juce::StringArray list;
        for (const auto& f : dir.findChildFiles (juce::File::findFilesAndDirectories, false, "*",
                                                 juce::File::FollowSymlinks::no))
            list.add (f.getFileName());
        list.sort (false);
        return list;
    }

private:
    juce::File dir;
};

// Writes a buffer with JUCE's writer for the file's extension.
inline bool writeAudio (const juce::File& file, const juce::AudioBuffer<float>& buffer, double rate, int bits)
{
    auto* format = codecs().findFormatForFileExtension (file.getFileExtension());
    if (format == nullptr)
        return false;
    file.deleteFile();
    auto fileStream = std::make_unique<juce::FileOutputStream> (file);
    if (! fileStream->openedOk())
        return false;
    std::unique_ptr<juce::OutputStream> stream (std::move (fileStream));
    auto writer = qzcli::createAudioWriter (*format, stream, rate, buffer.getNumChannels(), bits, 0);
    if (writer == nullptr)
        return false;
    return writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

struct AudioFile
{
    juce::AudioBuffer<float> buffer;
    double rate = 0.0;
    int bits = 0;
    bool isFloat = false;
    juce::String format;
    bool ok = false;
};

inline AudioFile readAudio (const juce::File& file)
{
    AudioFile a;
    std::unique_ptr<juce::AudioFormatReader> r (codecs().createReaderFor (file));
    if (r == nullptr)
        return a;
    a.buffer.setSize ((int) r->numChannels, (int) r->lengthInSamples);
    r->read (&a.buffer, 0, (int) r->lengthInSamples, 0, true, true);
    a.rate = r->sampleRate;
    a.bits = (int) r->bitsPerSample;
    a.isFloat = r->usesFloatingPointData;
    a.format = r->getFormatName();
    a.ok = true;
    return a;
}

// Every frame of an input through readFrames, in blocks as the tool reads.
struct Decoded
{
    std::vector<std::vector<float>> samples;
    long long frames = 0;
    bool failed = false;
};

inline Decoded readAllFrames (juce::AudioFormatReader& reader, int block = 4096)
{
    Decoded d;
    const int channels = (int) reader.numChannels;
    d.samples.assign ((size_t) channels, {});
    std::vector<std::vector<float>> chunk ((size_t) channels, std::vector<float> ((size_t) block));
    std::vector<float*> dest;
    for (auto& c : chunk)
        dest.push_back (c.data());
    for (;;)
    {
        const int n = qzcli::readFrames (reader, dest.data(), channels, d.frames, block);
        if (n < 0)
        {
            d.failed = true;
            break;
        }
        for (int ch = 0; ch < channels; ++ch)
            d.samples[(size_t) ch].insert (d.samples[(size_t) ch].end(), chunk[(size_t) ch].begin(), chunk[(size_t) ch].begin() + n);
        d.frames += n;
        if (n < block)
            break;
    }
    return d;
}

// A file as the tool decodes it (openInput, readFrames), in a buffer.
inline juce::AudioBuffer<float> decodeAsTheToolDoes (const juce::File& file)
{
    juce::String error;
    auto reader = qzcli::openInput (file, error);
    EXPECT_NE (reader, nullptr) << error;
    if (reader == nullptr)
        return {};
    const auto d = readAllFrames (*reader);
    juce::AudioBuffer<float> b ((int) d.samples.size(), (int) d.frames);
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        b.copyFrom (ch, 0, d.samples[(size_t) ch].data(), (int) d.frames);
    return b;
}

// A stereo test signal with some width: sines with a phase offset between the
// channels, a little noise, and a louder passage.
inline juce::AudioBuffer<float> makeStereoSignal (double rate, double seconds, int channels = 2)
{
    const int n = (int) std::lround (rate * seconds);
    juce::AudioBuffer<float> b (channels, n);
    juce::Random random (1234);
    for (int i = 0; i < n; ++i)
    {
        const double t = i / rate;
        const double env = t > seconds * 0.5 ? 0.9 : 0.4;
        const float l = (float) (env * (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * t) + 0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * 3100.0 * t))
                                 + 0.02 * (random.nextFloat() - 0.5f));
        const float r = (float) (env * (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * t + 0.7) - 0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * 3100.0 * t + 0.2))
                                 + 0.02 * (random.nextFloat() - 0.5f));
        b.setSample (0, i, l);
        if (channels > 1)
            b.setSample (1, i, r);
    }
    return b;
}

struct Stretch
{
    double start, end; // seconds in which R = -L
};

// A 60 Hz bass and a 1 kHz tone, the same on both sides except in the
// stretches, where the right channel is the left inverted.
inline juce::AudioBuffer<float> stretchSignal (double rate, double seconds, const std::vector<Stretch>& inverted)
{
    const double twoPi = juce::MathConstants<double>::twoPi;
    const int n = (int) std::lround (rate * seconds);
    juce::AudioBuffer<float> b (2, n);
    for (int i = 0; i < n; ++i)
    {
        const double t = i / rate;
        const float x = (float) (0.3 * std::sin (twoPi * 60.0 * t) + 0.3 * std::sin (twoPi * 1000.0 * t));
        bool flip = false;
        for (const auto& s : inverted)
            flip = flip || (t >= s.start && t < s.end);
        b.setSample (0, i, x);
        b.setSample (1, i, flip ? -x : x);
    }
    return b;
}

// Bass inverted on the right, treble in phase.
inline juce::AudioBuffer<float> bassInverted (double rate, double seconds)
{
    const double twoPi = juce::MathConstants<double>::twoPi;
    const int n = (int) std::lround (rate * seconds);
    juce::AudioBuffer<float> b (2, n);
    for (int i = 0; i < n; ++i)
    {
        const double t = i / rate;
        const double bass = 0.4 * std::sin (twoPi * 50.0 * t), treble = 0.3 * std::sin (twoPi * 3000.0 * t);
        b.setSample (0, i, (float) (bass + treble));
        b.setSample (1, i, (float) (-bass + treble));
    }
    return b;
}

// Plain values by parameter ID.
using Settings = std::map<std::string, float>;

// The reference: the processor run directly, as a host would, in blocks of
// `blockSize`. A mono input uses the mono-in, stereo-out layout.
inline juce::AudioBuffer<float> processDirectly (const juce::AudioBuffer<float>& input, double rate, int blockSize,
                                                 const Settings& settings, int program = -1)
{
    ImbraProcessor p;
    EXPECT_TRUE (p.setBusesLayout (qztest::stereoOutLayout (input.getNumChannels() == 1)));

    if (program >= 0)
        p.setCurrentProgram (program);
    for (const auto& [id, value] : settings)
    {
        auto* param = p.apvts.getParameter (id);
        EXPECT_NE (param, nullptr) << id;
        if (param != nullptr)
            param->setValueNotifyingHost (param->convertTo0to1 (value));
    }

    p.setRateAndBufferSizeDetails (rate, blockSize);
    p.prepareToPlay (rate, blockSize);

    const int n = input.getNumSamples();
    juce::AudioBuffer<float> out (2, n);
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    for (int pos = 0; pos < n; pos += blockSize)
    {
        const int len = std::min (blockSize, n - pos);
        block.setSize (2, len, false, false, true);
        block.clear();
        for (int ch = 0; ch < input.getNumChannels(); ++ch)
            block.copyFrom (ch, 0, input, ch, pos, len);
        p.processBlock (block, midi);
        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom (ch, pos, block, ch, 0, len);
    }
    return out;
}

inline qztest::ProcessResult runCli (const std::vector<std::string>& args, const qztest::SpawnOptions& options = {})
{
    auto o = options;
    // User presets come from a scratch folder, never from the real user's.
    bool hasData = false;
    for (const auto& [k, v] : o.env)
        hasData = hasData || k == "XDG_DATA_HOME";
    if (! hasData)
        o.env.push_back ({ "XDG_DATA_HOME", juce::File (QZ_TEST_OUTPUT_DIR).getChildFile ("cli-xdg").getFullPathName().toStdString() });
    return qztest::runProgram (QZ_CLI_BINARY, args, o);
}

inline std::string str (const juce::File& f) { return f.getFullPathName().toStdString(); }

// A value inside a JSON document by its dotted path: "correlation.mean".
inline juce::var prop (const juce::var& v, const char* path)
{
    juce::var cur = v;
    for (const auto& key : juce::StringArray::fromTokens (path, ".", ""))
        cur = cur.getProperty (juce::Identifier (key), {});
    return cur;
}

inline juce::var readJson (const juce::File& f)
{
    return juce::JSON::parse (f.loadFileAsString());
}

// Reads one CSV document: fields split at commas outside quotes, "" inside
// quotes for a quote.
inline std::vector<std::vector<juce::String>> parseCsv (const juce::String& text)
{
    std::vector<std::vector<juce::String>> rows (1);
    juce::String field;
    bool quoted = false;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto ch = *p;
        if (quoted)
        {
            if (ch == '"' && *(p + 1) == '"')
            {
                field += '"';
                ++p;
            }
            else if (ch == '"')
                quoted = false;
            else
                field += ch;
        }
        else if (ch == '"')
            quoted = true;
        else if (ch == ',')
        {
            rows.back().push_back (field);
            field.clear();
        }
        else if (ch == '\n')
        {
            rows.back().push_back (field);
            field.clear();
            rows.emplace_back();
        }
        else
            field += ch;
    }
    if (rows.back().empty())
        rows.pop_back();
    return rows;
}

using qztest::bitIdentical;
using qztest::largestDifference;
// A batch's table as printed, its rows put in catalogue order. Rows print
// as the files finish, in any order with several jobs; the header stays
// first and the total line, and whatever follows it, last. Padding spaces
// sort before any character of a name, so rows sort as their names do.
inline juce::StringArray tableLines (const std::string& out)
{
    auto lines = juce::StringArray::fromLines (juce::String::fromUTF8 (out.data(), (int) out.size()).trimEnd());
    int end = 1;
    while (end < lines.size() && ! lines[end].startsWith ("total: "))
        ++end;
    if (end > 1)
        std::sort (lines.strings.begin() + 1, lines.strings.begin() + end);
    return lines;
}

} // namespace clitest
