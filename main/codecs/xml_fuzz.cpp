// Feeds arbitrary bytes to the reader in both modes, cut into fragments by the first byte.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "main/codecs/xml_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The length runs from 1 to 64: a first byte of 0 gives 1, 63 gives 64 and 64 gives 1 again.
    // It is never zero, so the loop below always advances.
    const size_t step = 1 + data[0] % 64;
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    for (bool tree : {false, true}) {
        // A new engine for each mode keeps state of the first pass out of the second.
        codecs::XMLEngine engine;
        size_t events = 0;
        engine.FoundStartTag = [&](const std::string&, const codecs::XMLAttributes&) { ++events; };
        engine.FoundEndTag = [&](const std::string&) { ++events; };
        engine.FoundContents = [&](const std::string&) { ++events; };
        engine.setBuildTreeDuringParse(tree);
        engine.InitializeBeforeParsing();
        for (size_t at = 0; at < text.size(); at += step)
            engine.AppendAndParse(text.substr(at, step));
        // In tree mode no events are raised, so the tree is exercised by copying and writing it
        // instead.
        if (tree) {
            codecs::XMLElement copy;
            copy.CloneFrom(engine.RootElement());
            (void)copy.ToXml();
            (void)copy.ToPlainText();
        }
        engine.CleanupAfterParsing();
    }
    return 0;
}
