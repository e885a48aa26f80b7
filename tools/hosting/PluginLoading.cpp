/*
 * Loads a VST3 or LV2 bundle through JUCE, checks that the code in the process really comes from
 * that bundle, and runs test signals through the plug-in. Both loaders check the folder first and
 * end in the same instantiating step, which hands back either a plug-in or an error text. For LV2
 * the manifest is read here as well, to learn the plug-in's URI and to find other bundles that
 * claim it. A loaded plug-in must be prepared before audio is processed, and the output can then
 * be measured per channel.
 */
#include "PluginLoading.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <vector>

#include <link.h>

namespace qzhost
{
namespace
{
// Resolves links so that two spellings of one folder compare equal, and gives an empty string when
// the path cannot be resolved. The trailing separator makes prefix tests exact: "/a/x.lv2/" does
// not match a file in "/a/x.lv2-old/".
juce::String canonicalFolder (const juce::File& folder)
{
    char resolved[PATH_MAX];
    if (realpath (folder.getFullPathName().toRawUTF8(), resolved) == nullptr)
        return {};
    return juce::File::addTrailingSeparator (juce::String::fromUTF8 (resolved));
}

Loaded failure (const juce::String& text)
{
    Loaded result;
    result.error = text;
    return result;
}

Loaded instantiate (juce::AudioPluginFormat& format, const juce::String& fileOrIdentifier,
                    const juce::File& bundle, double sampleRate, int blockSize)
{
    // Only the first type found is opened, even where the file describes several.
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, fileOrIdentifier);
    if (types.isEmpty())
        return failure (format.getName() + ": no plug-in found in " + fileOrIdentifier);

    juce::String error;
    auto plugin = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
    if (plugin == nullptr)
        return failure (format.getName() + ": cannot open " + fileOrIdentifier
                        + (error.isNotEmpty() ? ": " + error : juce::String()));

    // This can be asked only after the instance exists, since creating it is what maps the
    // library. On a mismatch the plug-in is destroyed on return and the caller gets the error
    // alone.
    if (! isLoadedFrom (bundle))
        return failure (format.getName() + ": " + fileOrIdentifier + " was loaded from another bundle than "
                        + bundle.getFullPathName() + " (an installed copy with the same identity shadows it)");

    Loaded result;
    result.plugin = std::move (plugin);
    return result;
}

// ---- a small reader for the Turtle of a bundle's manifest
struct Token
{
    // An iri is kept without its angle brackets and a text without its quotes. A name is any other
    // bare word: a prefixed name, a number, "a" or "@prefix".
    enum Kind
    {
        iri,
        name,
        text,
        punct
    } kind;
    juce::String value;
};

// Cuts the source into tokens in one pass and reports no syntax errors; an unclosed IRI or literal
// simply runs to the end. "<p> a lv2:Plugin ." gives the iri "p", the names "a" and "lv2:Plugin",
// and the punct ".".
std::vector<Token> tokenise (const juce::String& source)
{
    std::vector<Token> tokens;
    auto p = source.getCharPointer();

    while (! p.isEmpty())
    {
        const auto c = *p;
        if (juce::CharacterFunctions::isWhitespace (c))
        {
            ++p;
            continue;
        }
        // A # inside an IRI or a name never gets here, because those branches consume it with the
        // rest of the token.
        if (c == '#')
        {
            while (! p.isEmpty() && *p != '\n') ++p;
            continue;
        }
        if (c == '<')
        {
            juce::String value;
            ++p;
            while (! p.isEmpty() && *p != '>') value += *p++;
            if (! p.isEmpty()) ++p;
            tokens.push_back ({ Token::iri, value });
            continue;
        }
        if (c == '"' || c == '\'')
        {
            const auto quote = c;
            // Three quotes open the long form. An empty literal has two quotes followed by
            // something else, so it counts as short and closes at once.
            const bool longForm = p[1] == quote && p[2] == quote;
            p += longForm ? 3 : 1;
            juce::String value;
            while (! p.isEmpty())
            {
                // The character after a backslash is taken as it is, so an escaped quote does not
                // end the literal.
                if (*p == '\\' && p[1] != 0)
                {
                    value += p[1];
                    p += 2;
                    continue;
                }
                // In the long form one or two quotes are content; only three in a row close it.
                if (*p == quote && (! longForm || (p[1] == quote && p[2] == quote)))
                {
                    p += longForm ? 3 : 1;
                    break;
                }
                value += *p++;
            }
            // Language tags and datatypes belong to the literal.
            if (*p == '@')
                while (! p.isEmpty() && ! juce::CharacterFunctions::isWhitespace (*p) && *p != ';' && *p != ',' && *p != '.') ++p;
            // Left in place, a datatype would come out as a token of its own and be read as a
            // further term.
            if (*p == '^' && p[1] == '^')
            {
                p += 2;
                if (*p == '<')
                {
                    while (! p.isEmpty() && *p != '>') ++p;
                    if (! p.isEmpty()) ++p;
                }
                else
                    while (! p.isEmpty() && ! juce::CharacterFunctions::isWhitespace (*p) && *p != ';' && *p != ',' && *p != ']') ++p;
            }
            tokens.push_back ({ Token::text, value });
            continue;
        }
        if (c == ';' || c == ',' || c == '[' || c == ']' || c == '(' || c == ')')
        {
            tokens.push_back ({ Token::punct, juce::String::charToString (c) });
            ++p;
            continue;
        }
        // A dot before a digit starts a number such as .5; any other dot here ends a statement.
        if (c == '.' && ! juce::CharacterFunctions::isDigit (p[1]))
        {
            tokens.push_back ({ Token::punct, "." });
            ++p;
            continue;
        }

        // The delimiters end a name, but a dot inside it stays: "1.5" is one token, while
        // "lv2:Plugin." before a line break gives the name and then the dot.
        juce::String value;
        while (! p.isEmpty() && ! juce::CharacterFunctions::isWhitespace (*p)
               && juce::String (";,[]()<\"").indexOfChar (*p) < 0)
        {
            // A dot ends a name unless more of the name follows it.
            if (*p == '.' && (p[1] == 0 || juce::CharacterFunctions::isWhitespace (p[1])))
                break;
            value += *p++;
        }
        // Each pass must consume something, or the outer loop would not end.
        if (value.isEmpty())
            ++p;
        else
            tokens.push_back ({ Token::name, value });
    }
    return tokens;
}
} // namespace

// Lists the subjects that the manifest types as lv2:Plugin, each once and in file order; without a
// manifest the list is empty. It walks the tokens as subject, predicate, object. With the lv2
// prefix declared, "<urn:x> a lv2:Plugin ." sets the subject to urn:x, turns "a" into the rdf
// type, and matches on the object.
juce::StringArray lv2PluginUris (const juce::File& bundle)
{
    const auto manifest = bundle.getChildFile ("manifest.ttl");
    if (! manifest.existsAsFile())
        return {};

    const auto tokens = tokenise (manifest.loadFileAsString());
    const juce::String lv2core = "http://lv2plug.in/ns/lv2core#";
    const juce::String rdfType = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type";
    const auto baseUri = juce::URL (bundle).toString (false) + "/";

    juce::StringPairArray prefixes;
    juce::StringArray result;

    // Terms are compared as full IRIs, so prefixed names are spelled out and an IRI without a
    // colon is taken as relative to the bundle. A name with an undeclared prefix comes back
    // unchanged.
    const auto expand = [&] (const Token& t) -> juce::String {
        if (t.kind == Token::iri)
            return t.value.contains (":") ? t.value : baseUri + t.value;
        if (t.kind == Token::name && t.value.contains (":"))
        {
            const auto prefix = t.value.upToFirstOccurrenceOf (":", false, false);
            if (prefixes.containsKey (prefix))
                return prefixes[prefix] + t.value.fromFirstOccurrenceOf (":", false, false);
        }
        return t.value;
    };

    enum class Expect
    {
        subject,
        predicate,
        object
    };
    // The role of the next term; punctuation moves it as well as the terms themselves.
    auto expect = Expect::subject;
    juce::String subject, predicate;
    bool subjectIsIri = false;

    for (size_t i = 0; i < tokens.size(); ++i)
    {
        const auto& t = tokens[i];

        // A declaration is three tokens, such as "@prefix", "lv2:" and the IRI. The closing dot is
        // optional because the PREFIX form has none.
        if (expect == Expect::subject && t.kind == Token::name
            && (t.value == "@prefix" || t.value.equalsIgnoreCase ("PREFIX")) && i + 2 < tokens.size())
        {
            prefixes.set (tokens[i + 1].value.upToLastOccurrenceOf (":", false, false), tokens[i + 2].value);
            i += 2;
            if (i + 1 < tokens.size() && tokens[i + 1].value == ".")
                ++i;
            continue;
        }

        if (t.kind == Token::punct && (t.value == "[" || t.value == "("))
        {
            // Skip the blank node or list; it stands for one term.
            const auto open = t.value, close = juce::String (t.value == "[" ? "]" : ")");
            // Counts only brackets of the opening kind, so nested ones stay inside. The loop
            // leaves i on the closing bracket and the outer loop steps past it; statements within
            // the brackets are not looked at.
            int depth = 0;
            for (; i < tokens.size(); ++i)
            {
                if (tokens[i].kind != Token::punct) continue;
                if (tokens[i].value == open) ++depth;
                else if (tokens[i].value == close && --depth == 0) break;
            }
            // A blank node as subject has no IRI to report, so whatever is said about it is
            // ignored.
            if (expect == Expect::subject)
            {
                subject = {};
                subjectIsIri = false;
                expect = Expect::predicate;
            }
            else if (expect == Expect::predicate) expect = Expect::object;
            continue;
        }

        if (t.kind == Token::punct)
        {
            // A semicolon keeps the subject, a comma keeps the predicate too. In "<urn:x> a
            // doap:Project, lv2:Plugin" the second object is therefore still checked as a type of
            // urn:x.
            if (t.value == ".") expect = Expect::subject;
            else if (t.value == ";") expect = Expect::predicate;
            else if (t.value == ",") expect = Expect::object;
            continue;
        }

        switch (expect)
        {
            case Expect::subject:
                subject = expand (t);
                subjectIsIri = t.kind == Token::iri || t.kind == Token::name;
                expect = Expect::predicate;
                break;
            case Expect::predicate:
                predicate = t.value == "a" ? rdfType : expand (t);
                expect = Expect::object;
                break;
            case Expect::object:
                if (subjectIsIri && predicate == rdfType && expand (t) == lv2core + "Plugin")
                    result.addIfNotAlreadyThere (subject);
                break;
        }
    }
    return result;
}

// Asks the dynamic linker for the objects mapped into this process and looks for one whose
// resolved path lies under the folder. It tells where loaded code came from, not which plug-in
// instance uses it.
bool isLoadedFrom (const juce::File& folder)
{
    // The callback is a plain C function and cannot capture, so the prefix and the result travel
    // through its data pointer.
    struct Search
    {
        juce::String prefix;
        bool found = false;
    } search { canonicalFolder (folder) };

    // An empty prefix would match every path and turn a missing folder into a success.
    if (search.prefix.isEmpty())
        return false;

    dl_iterate_phdr ([] (dl_phdr_info* info, size_t, void* data) -> int {
        auto& s = *static_cast<Search*> (data);
        // The main program is listed with an empty name and has no path to compare.
        if (info->dlpi_name == nullptr || info->dlpi_name[0] == 0)
            return 0;
        char resolved[PATH_MAX];
        if (realpath (info->dlpi_name, resolved) != nullptr
            && juce::String::fromUTF8 (resolved).startsWith (s.prefix))
            s.found = true;
        // A nonzero value ends the iteration at the first match.
        return s.found ? 1 : 0;
    },
                     &search);
    return search.found;
}

Loaded loadVst3 (const juce::File& bundle, double sampleRate, int blockSize)
{
    if (! bundle.isDirectory() || ! bundle.hasFileExtension (".vst3"))
        return failure ("VST3: no .vst3 bundle at " + bundle.getFullPathName());

    juce::VST3PluginFormat format;
    return instantiate (format, bundle.getFullPathName(), bundle, sampleRate, blockSize);
}

// With an empty URI the manifest must declare exactly one plug-in, because there would be no
// ground for choosing among several. A given URI is used without this check.
Loaded loadLv2 (const juce::File& bundle, const juce::String& uri, double sampleRate, int blockSize)
{
    if (! bundle.isDirectory() || ! bundle.getChildFile ("manifest.ttl").existsAsFile())
        return failure ("LV2: no LV2 bundle (folder with manifest.ttl) at " + bundle.getFullPathName());

    auto identifier = uri;
    if (identifier.isEmpty())
    {
        const auto uris = lv2PluginUris (bundle);
        if (uris.size() != 1)
            return failure ("LV2: " + bundle.getFullPathName() + "/manifest.ttl declares "
                            + juce::String (uris.size()) + " plug-ins; expected exactly one");
        identifier = uris[0];
    }

    // LV2 plug-ins are found by URI only, in the default folders (read by the
    // format itself) or in folders searched on top of them. lilv keeps the
    // first bundle that declares a URI, so a copy in a default folder wins.
    juce::LV2PluginFormat format;
    const auto parent = bundle.getParentDirectory();
    const auto defaults = format.getDefaultLocationsToSearch();
    // Compared in resolved form, so a link in a default folder that leads to this same bundle is
    // not taken for a rival copy.
    const auto ownPath = canonicalFolder (bundle);
    bool inDefaultFolder = false;
    for (int i = 0; i < defaults.getNumPaths(); ++i)
    {
        const auto folder = defaults[i];
        // Once true it stays true for the remaining folders. A default folder that does not exist
        // resolves to an empty string and cannot equal the parent, which exists because the bundle
        // does.
        inDefaultFolder = inDefaultFolder || canonicalFolder (folder) == canonicalFolder (parent);
        for (const auto& other : folder.findChildFiles (juce::File::findDirectories, false, "*"))
            if (canonicalFolder (other) != ownPath && lv2PluginUris (other).contains (identifier))
                return failure ("LV2: " + identifier + " in " + bundle.getFullPathName()
                                + " is shadowed by another bundle with the same URI: " + other.getFullPathName()
                                + " (an installed copy: remove the qz-imbra package or the per-user install"
                                  " to test this bundle)");
    }
    // A bundle already in a default folder is found without help; for any other, its parent has to
    // be searched before the URI can be resolved.
    if (! inDefaultFolder)
        format.searchPathsForPlugins (juce::FileSearchPath (parent.getFullPathName()), false, false);
    // The bundle goes along for the origin check, which still catches a copy that the search above
    // did not see.
    return instantiate (format, identifier, bundle, sampleRate, blockSize);
}

// ------------------------------------------------------------ signals
Level measure (const juce::AudioBuffer<float>& buffer, int channel, int start, int num)
{
    Level level;
    // A range outside the buffer, or an empty one, returns the level as constructed; this also
    // keeps the division by num below away from zero.
    if (channel < 0 || channel >= buffer.getNumChannels() || start < 0 || num <= 0
        || start + num > buffer.getNumSamples())
        return level;

    const float* data = buffer.getReadPointer (channel, start);
    double sum = 0.0;
    for (int i = 0; i < num; ++i)
    {
        const float x = data[i];
        // One NaN would spoil the whole sum, so such samples only set the flag. They still count
        // in num, which lowers the rms.
        if (! std::isfinite (x))
        {
            level.finite = false;
            continue;
        }
        level.peak = std::max (level.peak, std::abs (x));
        sum += (double) x * (double) x;
    }
    // For the samples 0.5 and -0.5 the sum is 0.5, the mean 0.25 and the rms 0.5.
    level.rms = (float) std::sqrt (sum / num);
    return level;
}

juce::AudioBuffer<float> makeSine (double sampleRate, double hz, float amplitude, int numChannels, int numSamples)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    const double step = juce::MathConstants<double>::twoPi * hz / sampleRate;
    for (int i = 0; i < numSamples; ++i)
    {
        // The phase is computed from the index, not added up, so rounding does not build up over a
        // long signal. At 48000 Hz a 1000 Hz sine takes 48 samples per period and peaks at sample
        // 12.
        const auto x = (float) (amplitude * std::sin (step * i));
        for (int c = 0; c < numChannels; ++c)
            buffer.setSample (c, i, x);
    }
    return buffer;
}

// The layout has to be agreed before the plug-in is prepared, as the channel counts depend on it.
// On false it has not been prepared and must not be given audio.
bool prepareStereo (juce::AudioPluginInstance& plugin, double sampleRate, int blockSize, bool monoInput)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (monoInput ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    if (! plugin.setBusesLayout (layout))
        return false;

    plugin.setRateAndBufferSizeDetails (sampleRate, blockSize);
    plugin.prepareToPlay (sampleRate, blockSize);
    return true;
}

juce::AudioBuffer<float> process (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input, int blockSize)
{
    const int numIn = plugin.getTotalNumInputChannels();
    const int numOut = plugin.getTotalNumOutputChannels();
    // The plug-in works in place, so the block needs room for the wider side: mono in and stereo
    // out take two channels.
    const int numChannels = std::max (numIn, numOut);
    const int total = input.getNumSamples();

    juce::AudioBuffer<float> output (numOut, total);
    juce::AudioBuffer<float> block (numChannels, blockSize);
    juce::MidiBuffer midi;

    // The block size must be positive, or the loop would not advance, and should not exceed the
    // one the plug-in was prepared with.
    for (int start = 0; start < total; start += blockSize)
    {
        // The last block may be shorter: 48000 samples in blocks of 512 make 93 full blocks and
        // one of 384.
        const int n = std::min (blockSize, total - start);
        block.setSize (numChannels, n, false, false, true);
        // The block still holds the previous output, which would otherwise feed any channel the
        // input does not fill. Input channels beyond the plug-in's own are left out.
        block.clear();
        for (int c = 0; c < std::min (numIn, input.getNumChannels()); ++c)
            block.copyFrom (c, 0, input, c, start, n);

        // The plug-in may have written events into the buffer, and they must not come back as
        // input to the next block.
        midi.clear();
        plugin.processBlock (block, midi);

        for (int c = 0; c < numOut; ++c)
            output.copyFrom (c, start, block, c, 0, n);
    }
    return output;
}

juce::String describeBus (const juce::AudioProcessor::Bus& bus)
{
    // A disabled bus has no channels, so there is no layout to describe.
    if (! bus.isEnabled())
        return "disabled";
    return bus.getCurrentLayout().getDescription() + " (" + juce::String (bus.getNumberOfChannels()) + " ch)";
}
} // namespace qzhost
