#include "CliTestSupport.h"

#include "support/EncodedFiles.h"

using namespace clitest;

namespace
{
constexpr int musicRate = 48000;

const qztest::Encoding& encoding (const char* name)
{
    for (const auto& e : qztest::encodings())
        if (std::string (e.name) == name)
            return e;
    ADD_FAILURE() << "no encoding " << name;
    return qztest::encodings().front();
}

// The test signal encoded as `name` into the folder under `fileName`.
juce::File encoded (const juce::File& folder, const char* name, const juce::String& fileName, double seconds = 2.0)
{
    const auto wav = folder.getChildFile ("source-" + fileName + ".wav");
    EXPECT_TRUE (qztest::writeWav16 (wav, qztest::musicSamples (musicRate, seconds), musicRate));
    const auto out = folder.getChildFile (fileName);
    std::string log;
    EXPECT_TRUE (qztest::encode (wav, out, encoding (name).args, log)) << name << ": " << log;
    wav.deleteFile();
    return out;
}

void keepShare (const juce::File& f, double share)
{
    EXPECT_TRUE (qztest::keepBytes (f, (juce::int64) ((double) f.getSize() * share)));
}
} // namespace

// A file that ends before its container says it should is a failed file,
// whatever the container: "truncated" and how much was read, exit 1, and a
// render of it leaves no output.
TEST (CliInputs, ATruncatedFileOfEachContainerFailsSayingWhatWasRead)
{
    ScratchDir dir;
    struct Row
    {
        const char* name;
        const char* encodingName;
        const char* fileName;
        std::function<void (const juce::File&)> cut;
        std::vector<std::string> message; // in this order in the one line
    };
    const Row rows[] = {
        { "MP3 with its frame count, cut", "MP3", "cut.mp3", [] (auto& f) { keepShare (f, 0.5); }, { "cut.mp3: truncated: 1.0 s read, its header promises 2.0 s" } },
        { "AAC in MP4, cut", "AAC in M4A", "cut.m4a", [] (auto& f) { keepShare (f, 0.5); }, { "cut.m4a: truncated: 1.0 s read, its header promises 2.0 s" } },
        { "ALAC in MP4, cut", "ALAC", "cut-alac.m4a", [] (auto& f) { keepShare (f, 0.6); }, { "cut-alac.m4a: truncated: 1.", " s read, its header promises 2.0 s" } },
        { "FLAC, cut", "FLAC", "cut.flac", [] (auto& f) { keepShare (f, 0.5); }, { "cut.flac: truncated: 0.", " s read, its header promises 2.0 s" } },
        { "FLAC promising 2^32 frames", "FLAC", "huge.flac", [] (auto& f) { EXPECT_TRUE (qztest::setFlacTotal (f, 0xffffffffULL)); }, { "huge.flac: truncated: 2.0 s read, its header promises 89478.5 s" } },
        { "Ogg Vorbis without its last page", "Vorbis", "open.ogg", [] (auto& f) { EXPECT_TRUE (qztest::dropLastOggPage (f)); }, { "open.ogg: truncated: ", " s read, the Ogg stream has no end-of-stream page" } },
        { "Opus, cut inside a page", "Opus", "cut.opus", [] (auto& f) { keepShare (f, 0.5); }, { "cut.opus: truncated: ", " s read, the Ogg stream has no end-of-stream page" } },
        { "FLAC in Ogg without its last page", "FLAC in Ogg", "open.oga", [] (auto& f) { EXPECT_TRUE (qztest::dropLastOggPage (f)); }, { "open.oga: truncated: ", " s read, the Ogg stream has no end-of-stream page" } },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto file = encoded (dir.folder(), row.encodingName, row.fileName);
        row.cut (file);

        auto says = [&] (const std::string& err) {
            size_t at = 0;
            for (const auto& part : row.message)
            {
                at = err.find (part, at);
                if (at == std::string::npos)
                    return false;
            }
            return std::count (err.begin(), err.end(), '\n') == 1;
        };
        const auto analysed = runCli ({ "analyse", str (file) });
        EXPECT_EQ (analysed.exitCode, 1) << analysed.out;
        EXPECT_TRUE (says (analysed.err)) << analysed.err;
        EXPECT_TRUE (analysed.out.empty()) << analysed.out;

        const auto before = dir.names();
        const auto rendered = runCli ({ "render", str (file), dir.path ("out.wav") });
        EXPECT_EQ (rendered.exitCode, 1);
        EXPECT_TRUE (says (rendered.err)) << rendered.err;
        EXPECT_EQ (dir.names(), before);
    }
}

// A folder of a catalogue's formats: each is read (no "no audio files"),
// a cut one is its failed row among them, and a text file calling itself
// MP3 is an unknown format.
TEST (CliInputs, AFolderOfEveryFormatGivesARowEach)
{
    ScratchDir dir;
    const auto album = dir.file ("album");
    ASSERT_TRUE (album.createDirectory());
    encoded (album, "MP3", "01.mp3");
    encoded (album, "AAC in M4A", "02.m4a");
    encoded (album, "Opus", "03.opus");
    encoded (album, "ALAC", "04-alac.m4a");
    encoded (album, "Vorbis", "05.ogg");
    encoded (album, "FLAC", "06.flac");
    keepShare (encoded (album, "MP3", "07-cut.mp3"), 0.5);
    album.getChildFile ("08-notes.mp3").replaceWithText ("a text, not a song\n");
    // A video container is not a catalogue's music: the walk leaves it out.
    encoded (album, "AAC in M4A", "09-video.mp4");

    const auto run = runCli ({ "analyse", str (album), "--report", dir.path ("r.json") });
    EXPECT_EQ (run.exitCode, 1) << run.err;
    const auto lines = tableLines (run.out);
    ASSERT_EQ (lines.size(), 10) << run.out;
    for (int i = 1; i <= 6; ++i)
        EXPECT_FALSE (lines[i].contains ("error")) << lines[i];
    EXPECT_TRUE (lines[7].contains ("error: truncated: 1.0 s read, its header promises 2.0 s")) << lines[7];
    EXPECT_TRUE (lines[8].contains ("error: unknown or unsupported audio format")) << lines[8];
    EXPECT_EQ (lines[9], "total: 8 files, 0:12.0 of audio, 0 with episodes, 0 faults, 2 could not be processed");

    const auto json = readJson (dir.file ("r.json"));
    const juce::StringArray formats { "MP3 file, stereo, 48000 Hz", "AAC in MP4 file, stereo, 48000 Hz",
                                      "Opus in Ogg file, stereo, 48000 Hz", "ALAC in MP4 file, 16-bit, stereo, 48000 Hz",
                                      "Vorbis in Ogg file, stereo, 48000 Hz", "FLAC file, 16-bit, stereo, 48000 Hz" };
    for (int i = 0; i < formats.size(); ++i)
    {
        EXPECT_EQ (json["files"][i]["inputFormat"].toString(), formats[i]);
        EXPECT_EQ ((int) json["files"][i]["samples"], 2 * musicRate);
    }
}

// An MP3 without its frame count states no length; FFmpeg guesses one from
// the first frames' bit rate. Loud noise first and a quiet tone after makes
// that guess far too short: analyse, like render, reads to the audio's end.
TEST (CliInputs, AnInputWhoseLengthIsGuessedIsReadToItsEnd)
{
    ScratchDir dir;
    constexpr int seconds = 10;
    std::vector<std::vector<int>> samples (2, std::vector<int> ((size_t) (seconds * musicRate)));
    juce::Random random (5);
    for (size_t i = 0; i < samples[0].size(); ++i)
        for (auto& channel : samples)
            channel[i] = i < (size_t) musicRate ? random.nextInt ({ -20000, 20000 })
                                                : (int) (300.0 * std::sin (0.0576 * (double) i));
    const auto wav = dir.file ("source.wav");
    ASSERT_TRUE (qztest::writeWav16 (wav, samples, musicRate));
    const auto mp3 = dir.file ("guessed.mp3");
    std::string log;
    ASSERT_TRUE (qztest::encode (wav, mp3, { "-c:a", "libmp3lame", "-q:a", "4", "-write_xing", "0" }, log)) << log;

    const auto analysed = runCli ({ "analyse", str (mp3), "--report", dir.path ("a.json") });
    ASSERT_EQ (analysed.exitCode, 0) << analysed.err;
    const auto rendered = runCli ({ "render", str (mp3), dir.path ("out.wav"), "--report", dir.path ("r.json") });
    ASSERT_EQ (rendered.exitCode, 0) << rendered.err;

    const auto read = (int) readJson (dir.file ("a.json"))["files"][0]["samples"];
    // All of it, give or take the encoder's padding (two frames of 1152).
    EXPECT_NEAR (read, seconds * musicRate, 2304);
    EXPECT_EQ (read, (int) readJson (dir.file ("r.json"))["files"][0]["samples"]);
}

// What a render says of its input and its output: a lossy input has no
// depth and is written at 24 bits; an output format we only read is a
// usage error; a row that clipped says so, and the total counts them.
TEST (CliInputs, RendersOfLossyInputsAndClippedOutputsSaySo)
{
    ScratchDir dir;
    const auto mp3 = encoded (dir.folder(), "MP3", "song.mp3");

    const auto one = runCli ({ "render", str (mp3), dir.path ("song.wav") });
    ASSERT_EQ (one.exitCode, 0) << one.err;
    EXPECT_NE (one.out.find ("input         MP3 file, stereo, 48000 Hz\n"), std::string::npos) << one.out;
    EXPECT_NE (one.out.find ("output        WAV file, 24-bit, stereo, 48000 Hz\n"), std::string::npos) << one.out;
    EXPECT_EQ (readAudio (dir.file ("song.wav")).bits, 24);

    const auto toMp3 = runCli ({ "render", str (mp3), dir.path ("again.mp3") });
    EXPECT_EQ (toMp3.exitCode, 2);
    EXPECT_NE (toMp3.err.find ("again.mp3: cannot write '.mp3' files (use .wav, .aiff or .flac)"), std::string::npos) << toMp3.err;

    // Full scale widened clips in an integer file and goes over 0 dBFS in a float one.
    const auto in = dir.file ("in");
    ASSERT_TRUE (in.createDirectory());
    auto loud = makeStereoSignal (48000.0, 0.5);
    loud.applyGain (1.0f / loud.getMagnitude (0, loud.getNumSamples()));
    ASSERT_TRUE (writeAudio (in.getChildFile ("a-loud.wav"), loud, 48000.0, 24));
    auto quiet = makeStereoSignal (48000.0, 0.5);
    quiet.applyGain (0.1f);
    ASSERT_TRUE (writeAudio (in.getChildFile ("b-quiet.wav"), quiet, 48000.0, 24));

    const auto clipped = runCli ({ "render", str (in), "--out-dir", dir.path ("out"), "--width", "250%", "--report", dir.path ("r.json") });
    ASSERT_EQ (clipped.exitCode, 0) << clipped.err;
    const auto rows = tableLines (clipped.out);
    ASSERT_EQ (rows.size(), 4) << clipped.out;
    const auto samples = (juce::int64) readJson (dir.file ("r.json"))["files"][0]["clippedSamples"];
    ASSERT_GT (samples, 0);
    // "clipped 82 444 samples": the JSON's count, its thousands apart.
    const auto count = rows[1].fromLastOccurrenceOf (", clipped ", false, false);
    EXPECT_TRUE (count.endsWith (" samples")) << rows[1];
    EXPECT_EQ (count.upToLastOccurrenceOf (" samples", false, false).removeCharacters (" "), juce::String (samples)) << rows[1];
    EXPECT_FALSE (rows[2].contains ("clipped")) << rows[2];
    EXPECT_TRUE (rows[3].endsWith (", 1 clipped")) << rows[3];

    const auto floats = runCli ({ "render", str (in), "--out-dir", dir.path ("float"), "--width", "250%", "--bits", "32" });
    ASSERT_EQ (floats.exitCode, 0) << floats.err;
    const auto floatRows = tableLines (floats.out);
    ASSERT_EQ (floatRows.size(), 4) << floats.out;
    EXPECT_TRUE (floatRows[1].endsWith (", over 0 dBFS")) << floatRows[1];
    EXPECT_FALSE (floatRows[2].contains ("dBFS")) << floatRows[2];
    EXPECT_TRUE (floatRows[3].endsWith (", 1 over 0 dBFS")) << floatRows[3];
}

// The same samples as WAV, AIFF and FLAC render to the same bytes: each
// reader gives the same floats, and none drops, adds or moves a frame.
TEST (CliInputs, WavAiffAndFlacOfTheSameSamplesRenderTheSameBytes)
{
    ScratchDir dir;
    const auto wav = dir.file ("same.wav");
    ASSERT_TRUE (qztest::writeWav16 (wav, qztest::musicSamples (musicRate, 1.0), musicRate));
    std::string log;
    ASSERT_TRUE (qztest::encode (wav, dir.file ("same.aiff"), { "-c:a", "pcm_s16be" }, log)) << log;
    ASSERT_TRUE (qztest::encode (wav, dir.file ("same.flac"), { "-c:a", "flac" }, log)) << log;

    juce::MemoryBlock reference;
    for (const char* name : { "same.wav", "same.aiff", "same.flac" })
    {
        SCOPED_TRACE (name);
        const auto out = dir.file (juce::String ("out-") + name + ".wav");
        const auto run = runCli ({ "render", dir.path (name), str (out), "--width", "180%", "--bits", "32" });
        ASSERT_EQ (run.exitCode, 0) << run.err;
        juce::MemoryBlock bytes;
        ASSERT_TRUE (out.loadFileAsData (bytes));
        if (reference.isEmpty())
            reference = bytes;
        else
            EXPECT_TRUE (bytes == reference);
    }
}
