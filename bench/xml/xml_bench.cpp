// The XML reader against expat on generated RSS, whole and in 4 KiB fragments, both sides copying
// the same strings out of their events. Targets: at most 2 × expat's time; the time per byte at
// 16 MiB at most 1.2 × the time per byte at 1 MiB (the reader stays linear).
#include <expat.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_ratios.h"
#include "main/codecs/xml_engine.h"

namespace {

// Only the variable's presence counts, so setting it to any value, even an empty one, selects the
// small feeds.
bool tiny() { return std::getenv("QELVAR_BENCH_TINY") != nullptr; }

// Appends whole items until the text reaches size, then closes the open elements. The result is
// therefore well formed and somewhat longer than asked; a size of 0 gives the header and footer
// with no item.
std::string makeFeed(size_t size)
{
    std::string feed = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\" "
                       "xmlns:atom=\"http://www.w3.org/2005/Atom\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
                       "<channel>\n<title>City news</title>\n<atom:link href=\"http://example.org/rss\" rel=\"self\"/>\n";
    for (unsigned i = 0; feed.size() < size; ++i) {
        std::string n = std::to_string(i);
        // The running number makes each title, link and guid differ, and the entity references
        // make both parsers decode text instead of passing it through.
        feed += "<item>\n<title>News item " + n + " &amp; more about the city</title>\n"
                "<link>http://example.org/news/" + n + "</link>\n"
                "<description>The city council met on Tuesday to discuss item " + n +
                "; the session &lt;was long&gt; and ended late.</description>\n"
                "<pubDate>Sat, 07 Mar 2009 14:05:09 +0300</pubDate>\n<dc:creator>Desk</dc:creator>\n"
                "<guid isPermaLink=\"false\">" + n + "</guid>\n</item>\n";
    }
    return feed + "</channel>\n</rss>\n";
}

// Holds copies of the strings from the latest events, so both parsers pay for getting text out and
// not just for scanning. The events field counts start and end tags; text callbacks leave it
// alone.
struct Sink {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::string text;
    size_t events = 0;
};

// The handlers capture sink by reference and are set before parsing begins. The fragment must not
// be 0, or the loop would never advance; run() replaces 0 with the feed size.
void parseOurs(const std::string& feed, size_t fragment, Sink& sink)
{
    codecs::XMLEngine engine;
    engine.FoundStartTag = [&](const std::string& name, const codecs::XMLAttributes& attrs) {
        sink.name = name;
        sink.attributes = attrs.pairs();
        ++sink.events;
    };
    engine.FoundEndTag = [&](const std::string& name) {
        sink.name = name;
        ++sink.events;
    };
    engine.FoundContents = [&](const std::string& text) { sink.text = text; };
    engine.InitializeBeforeParsing();
    for (size_t at = 0; at < feed.size(); at += fragment)
        engine.AppendAndParse(std::string_view(feed).substr(at, fragment));
    engine.CleanupAfterParsing();
}

// Expat takes plain C callbacks, so the lambdas capture nothing and reach the sink through the
// user data pointer.
void parseExpat(const std::string& feed, size_t fragment, Sink& sink)
{
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, &sink);
    XML_SetElementHandler(
        parser,
        [](void* data, const XML_Char* name, const XML_Char** atts) {
            auto& sink = *static_cast<Sink*>(data);
            sink.name = name;
            sink.attributes.clear();
            // Names and values alternate and a null ends the array: two attributes fill entries 0
            // to 3, and the loop stops at entry 4.
            for (size_t i = 0; atts[i]; i += 2)
                sink.attributes.emplace_back(atts[i], atts[i + 1]);
            // Expat may deliver one run of text in several pieces, so the data handler appends.
            // Clearing at each tag keeps text from different elements from piling up.
            sink.text.clear();
            ++sink.events;
        },
        [](void* data, const XML_Char* name) {
            auto& sink = *static_cast<Sink*>(data);
            sink.name = name;
            sink.text.clear();
            ++sink.events;
        });
    XML_SetCharacterDataHandler(parser, [](void* data, const XML_Char* text, int length) {
        static_cast<Sink*>(data)->text.append(text, static_cast<size_t>(length));
    });
    for (size_t at = 0; at < feed.size(); at += fragment) {
        // The last piece is cut to what remains and flagged as final. A feed of 10,000 bytes in
        // 4,096-byte fragments goes in as 4,096, 4,096 and 1,808.
        size_t length = std::min(fragment, feed.size() - at);
        XML_Parse(parser, feed.data() + at, static_cast<int>(length), at + length == feed.size());
    }
    XML_ParserFree(parser);
}

const std::string& feedOf(size_t mib)
{
    // Both feeds are built once, on the first call, which run() makes before its timed loop. Tiny
    // mode keeps the names 1 and 16 although the sizes are then 16 and 64 KiB.
    static const std::string small = makeFeed(tiny() ? 16 * 1024 : 1 << 20);
    static const std::string large = makeFeed(tiny() ? 64 * 1024 : 16 << 20);
    return mib == 1 ? small : large;
}

template <void (*Parse)(const std::string&, size_t, Sink&)>
void run(benchmark::State& state)
{
    const std::string& feed = feedOf(static_cast<size_t>(state.range(0)));
    const size_t fragment = state.range(1) ? static_cast<size_t>(state.range(1)) : feed.size();
    for (auto _ : state) {
        // A new sink for each iteration stops one pass from reusing string capacity left by the
        // one before.
        Sink sink;
        Parse(feed, fragment, sink);
        benchmark::DoNotOptimize(sink.events);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * feed.size()));
}

void ours(benchmark::State& state) { run<parseOurs>(state); }
void expat(benchmark::State& state) { run<parseExpat>(state); }

// Arguments: feed size in MiB (1 or 16), fragment size in bytes (0: the whole feed at once).
BENCHMARK(ours)->Args({1, 0})->Args({1, 4096})->Args({16, 0})->Args({16, 4096})->Unit(benchmark::kMillisecond);
BENCHMARK(expat)->Args({1, 0})->Args({1, 4096})->Args({16, 0})->Args({16, 4096})->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    std::vector<bench::Pair> pairs;
    for (const char* args : {"1/0", "1/4096", "16/0", "16/4096"})
        pairs.push_back(bench::runs(std::string("ours/") + args, std::string("expat/") + args, 2.0));
    // Time per byte at 16 MiB against time per byte at 1 MiB: 1 when the reader stays linear.
    const double perByte = static_cast<double>(feedOf(1).size()) / static_cast<double>(feedOf(16).size());
    for (const char* fragment : {"0", "4096"}) {
        bench::Pair linear = bench::runs(std::string("ours/16/") + fragment, std::string("ours/1/") + fragment, 1.2);
        linear.name += " per byte";
        linear.anchor += " per byte";
        // The ratio comes from the real feed lengths, since these overshoot their targets and tiny
        // mode makes the large feed about 4 times the small one, not 16. At full size it is near
        // 0.0625, which cancels a sixteenfold time.
        linear.scale = perByte;
        pairs.push_back(linear);
    }
    return bench::run(argc, argv, pairs);
}
