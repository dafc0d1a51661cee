// Threads as a host uses them, all at once for a bounded time: an audio thread processing
// blocks, the message thread switching layouts, toggling speakers, changing the editor's
// configuration, restoring states and reading levels, a third thread automating "Master Gain"
// and "Tarn On", and a fourth saving the state; then the same with the editor open and redrawn.
// Run under the thread sanitizer, it proves the hand-overs between them.

#include "support/ProcessorHarness.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace velnor
{

namespace
{
    void runAllThreadsTogether (bool withEditor)
    {
        test::ProcessorHarness harness (juce::AudioChannelSet::create7point1point4());
        harness.prepare (48000.0, 256);
        auto& processor = harness.processor;

        std::unique_ptr<juce::AudioProcessorEditor> editor (withEditor ? processor.createEditor() : nullptr);
        if (editor != nullptr)
            editor->setVisible (true);

        std::atomic<bool> running { true };
        std::atomic<int> blocks { 0 };
        std::atomic<bool> nonFinite { false };

        std::thread audio ([&]
        {
            juce::AudioBuffer<float> buffer (12, 256);
            juce::MidiBuffer midi;
            juce::Random random (1);

            while (running)
            {
                for (int channel = 0; channel < 12; ++channel)
                    for (int i = 0; i < 256; i += 8)
                        buffer.setSample (channel, i, random.nextFloat() - 0.5f);

                processor.processBlock (buffer, midi);

                for (int channel = 0; channel < 2; ++channel)
                    for (int i = 0; i < 256; ++i)
                        if (! std::isfinite (buffer.getSample (channel, i)))
                            nonFinite = true;

                ++blocks;
                std::this_thread::sleep_for (std::chrono::microseconds (500));
            }
        });

        std::thread automation ([&]
        {
            juce::Random random (2);
            auto& parameters = processor.getParameters();

            while (running)
            {
                parameters[1]->setValueNotifyingHost (random.nextFloat());
                parameters[0]->setValueNotifyingHost (random.nextBool() ? 1.0f : 0.0f);
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
            }
        });

        juce::MemoryBlock savedState;
        processor.getStateInformation (savedState);

        // Hosts save from threads of their own, while the editor's configuration changes.
        std::atomic<int> saves { 0 };
        std::thread saver ([&]
        {
            while (running)
            {
                juce::MemoryBlock state;
                processor.getStateInformation (state);

                if (state.getSize() > 8)
                    ++saves;

                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
        });

        const SpeakerLayoutID layouts[] = { SpeakerLayoutID::stereo, SpeakerLayoutID::surround51,
                                            SpeakerLayoutID::surround714Tp45, SpeakerLayoutID::lcr };
        juce::Random random (3);
        const auto end = juce::Time::getMillisecondCounter() + 3000;

        for (int step = 0; juce::Time::getMillisecondCounter() < end; ++step)
        {
            const auto layout = layouts[step % 4];
            harness.setLayout (layout);

            const auto& speakers = findLayout (layout).speakers;
            processor.getSpeakerActivity().toggleSolo (layout, speakers[(size_t) random.nextInt ((int) speakers.size())].id);

            if (step % 3 == 0)
                processor.setStateInformation (savedState.getData(), (int) savedState.getSize());

            processor.getConfigState().setProperty ("isDark", step % 2 == 0, nullptr);

            juce::Array<float> levels;
            processor.getLevelProvider().getInputMeterLevels (levels);
            processor.getLevelProvider().getOutputMeterLevels (levels);

            if (editor != nullptr)
                editor->createComponentSnapshot (editor->getLocalBounds());

            test::runMessageLoop (120);
        }

        running = false;
        audio.join();
        automation.join();
        saver.join();

        EXPECT_GT (blocks.load(), 100);
        EXPECT_GT (saves.load(), 100);
        EXPECT_FALSE (nonFinite.load());
    }
} // namespace

TEST (ConcurrencyStress, AudioMessageAndAutomationThreadsTogether)
{
    runAllThreadsTogether (false);
}

TEST (ConcurrencyStress, TheSameWithTheEditorOpen)
{
    runAllThreadsTogether (true);
}

TEST (ConcurrencyStress, AHostThatPreparesWhileAChainIsBeingBuilt)
{
    // Some hosts re-activate the plug-in from their own thread at any time, also while the
    // message thread is building the chain for a new layout.
    test::ProcessorHarness harness (juce::AudioChannelSet::create5point1());
    harness.prepare (48000.0, 256);
    auto& processor = harness.processor;
    std::atomic<bool> running { true };

    std::thread host ([&]
    {
        juce::AudioBuffer<float> buffer (6, 256);
        juce::MidiBuffer midi;

        for (int round = 0; running; ++round)
        {
            for (int block = 0; block < 20; ++block)
            {
                buffer.clear();
                processor.processBlock (buffer, midi);
            }

            processor.releaseResources();
            processor.prepareToPlay (round % 2 == 0 ? 48000.0 : 44100.0, 256);
        }
    });

    const SpeakerLayoutID layouts[] = { SpeakerLayoutID::surround51, SpeakerLayoutID::stereo, SpeakerLayoutID::lcr };
    const auto end = juce::Time::getMillisecondCounter() + 3000;

    for (int step = 0; juce::Time::getMillisecondCounter() < end; ++step)
    {
        harness.setLayout (layouts[step % 3]);
        test::runMessageLoop (150);
    }

    running = false;
    host.join();
    SUCCEED();
}

} // namespace velnor
