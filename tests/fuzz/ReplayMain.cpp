// Replays fuzzer inputs (files or folders of them) through the fuzz target in an ordinary build,
// without the sanitizers' cost, and prints how long each restore took: for looking into a
// finding, e.g. a timeout, as users' builds would run it.

#include <juce_core/juce_core.h>

#include <chrono>
#include <cstdint>
#include <iostream>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

int main (int argc, char** argv)
{
    juce::Array<juce::File> inputs;

    for (int i = 1; i < argc; ++i)
    {
        const juce::File path (juce::File::getCurrentWorkingDirectory().getChildFile (argv[i]));

        if (path.isDirectory())
            inputs.addArray (path.findChildFiles (juce::File::findFiles, false));
        else
            inputs.add (path);
    }

    for (const auto& input : inputs)
    {
        juce::MemoryBlock data;
        if (! input.loadFileAsData (data))
        {
            std::cerr << "cannot read " << input.getFullPathName() << '\n';
            return 1;
        }

        const auto start = std::chrono::steady_clock::now();
        LLVMFuzzerTestOneInput (static_cast<const std::uint8_t*> (data.getData()), data.getSize());
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;

        std::cout << input.getFileName() << ": " << data.getSize() << " bytes, " << took.count() << " ms\n";
    }

    return 0;
}
