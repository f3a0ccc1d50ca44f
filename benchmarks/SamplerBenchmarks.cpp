// Renders a full kit through the real processor and compares the cost with raw Rubber Band
// stretchers doing the same stretching, block by block, as a fraction of the block period.

#include "processor/AudioPluginAudioProcessor.h"
#include "sampler/RubberBandEngine.h"
#include "sampler/StreamResampler.h"
#include "support/AllocationCounter.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <rubberband/RubberBandStretcher.h>

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr double hostBpm = 140.0;
constexpr int numPads = 16;
const int padNotes[numPads] = { 48, 50, 52, 53, 55, 57, 59, 60, 62, 64, 65, 67, 69, 71, 72, 74 };
enum ModifierNote { tapeStop = 49, reverse = 51, stutter16 = 58, doubleTime = 61, pitchUp = 66, halfDown = 70, chaos = 73 };

struct Loop
{
    juce::AudioBuffer<float> audio;
    double bpm;
    Key key;
};

// 16 stereo loops of 4 to 8 bars, tempos spread over 70-174 BPM, keys a whole number of
// semitones away from C major (1 to 11), so every voice stretches and shifts. Each loop is a
// drum pattern (kick on the beats, snare on two and four, hats on the eighths) under a
// three-note chord with a few harmonics that changes every bar.
std::vector<Loop> makeLoops()
{
    std::vector<Loop> loops;
    juce::Random random (42);
    constexpr auto twoPi = juce::MathConstants<double>::twoPi;
    for (int i = 0; i < numPads; ++i)
    {
        Loop loop;
        loop.bpm = 70.0 + (174.0 - 70.0) * i / (numPads - 1);
        loop.key = Key::getKeys (true, true)[1 + i % 11];
        const auto bars = 4 + (i % 5);
        const auto beat = 60.0 / loop.bpm * rate;
        const auto frames = (int) (bars * 4 * beat);
        loop.audio.setSize (2, frames);
        const auto root = 110.0 * std::pow (2.0, (1 + i % 11) / 12.0);
        const double chordSteps[2][3] = { { 0.0, 4.0, 7.0 }, { 5.0, 9.0, 12.0 } };
        double phases[3] {};
        double kickPhase = 0.0;
        for (int f = 0; f < frames; ++f)
        {
            const auto beatIndex = (int) ((double) f / beat);
            const auto inBeat = (std::fmod ((double) f, beat)) / rate;
            const auto inEighth = (std::fmod ((double) f, beat * 0.5)) / rate;
            const auto noise = random.nextFloat() * 2.0f - 1.0f;

            const auto kickFrequency = 50.0 + 100.0 * std::exp (-inBeat * 40.0);
            kickPhase += twoPi * kickFrequency / rate;
            const auto kick = 0.5 * std::exp (-inBeat * 12.0) * std::sin (kickPhase);
            const auto snare = (beatIndex % 2 == 1) ? 0.25 * std::exp (-inBeat * 25.0) * noise : 0.0;
            const auto hat = 0.08 * std::exp (-inEighth * 120.0) * (noise - 0.9 * std::sin (twoPi * 7000.0 * f / rate));

            const auto& chord = chordSteps[(beatIndex / 4) % 2];
            double pad = 0.0;
            for (int n = 0; n < 3; ++n)
            {
                phases[n] += twoPi * root * std::pow (2.0, chord[n] / 12.0) / rate;
                pad += std::sin (phases[n]) + 0.4 * std::sin (2.0 * phases[n]) + 0.2 * std::sin (3.0 * phases[n]);
            }
            pad *= 0.05;

            loop.audio.setSample (0, f, (float) (kick + snare + hat + pad));
            loop.audio.setSample (1, f, (float) (kick + snare * 0.9 + hat * 1.1 + pad * 0.9));
        }
        loops.push_back (std::move (loop));
    }
    return loops;
}

juce::MemoryBlock toWav (const juce::AudioBuffer<float>& audio)
{
    juce::MemoryBlock block;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::MemoryOutputStream (block, false), rate, 2, 24, {}, 0));
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    writer.reset();
    return block;
}

// atHostTempo: every loop claims the host's tempo and no key, so each plays at time ratio and
// pitch scale 1 (the loops sound the same; only their metadata differs).
samplekit::SampleKit makeKit (const std::vector<Loop>& loops, bool atHostTempo = false)
{
    samplekit::SampleKit kit;
    for (int i = 0; i < numPads; ++i)
    {
        samplekit::Sample s;
        s.id = i + 1;
        s.audio = toWav (loops[(size_t) i].audio);
        s.bpm = atHostTempo ? hostBpm : loops[(size_t) i].bpm;
        if (! atHostTempo)
            s.key = loops[(size_t) i].key;
        kit.samples[s.id] = std::move (s);
    }
    return kit;
}

struct FixedPlayHead final : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (hostBpm);
        info.setIsPlaying (true);
        return info;
    }
};

double blockPeriod();

double threadSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

// Per block: wall time and the rendering thread's own CPU time, as fractions of the block period.
// engineCpu is the CPU time of every thread that worked for the engine (the audio thread, the
// voice workers and the preparation thread that primes note starts); waitSeconds is the audio
// thread's time spent waiting for the workers.
struct Figures
{
    std::vector<double> fractions, cpuFractions;
    // Per block: the CPU time of every engine thread, and whether pads started in it.
    std::vector<double> engineFractions;
    std::vector<bool> starts;
    size_t allocations = 0;
    double engineCpuSeconds = 0.0;
    double waitSeconds = 0.0;
    int threads = 1;

    static void summarise (benchmark::State& state, std::vector<double> values, const std::string& prefix)
    {
        std::sort (values.begin(), values.end());
        double sum = 0.0;
        for (auto f : values)
            sum += f;
        state.counters[prefix + "mean"] = sum / (double) values.size();
        state.counters[prefix + "p99"] = values[(size_t) ((double) (values.size() - 1) * 0.99)];
        state.counters[prefix + "max"] = values.back();
    }

    void report (benchmark::State& state) const
    {
        summarise (state, fractions, "");
        summarise (state, cpuFractions, "cpu_");
        state.counters["allocsPerBlock"] = (double) allocations / (double) fractions.size();
        // In cores: CPU seconds of all engine threads per second of audio.
        const auto audioSeconds = (double) fractions.size() * blockPeriod();
        state.counters["engine_cpu_mean"] = engineCpuSeconds / audioSeconds;
        state.counters["wait_mean"] = waitSeconds / audioSeconds;
        state.counters["threads"] = threads;

        // A block in which pads (re)start against the other blocks: wall time, and CPU time of all engine threads.
        if (! starts.empty())
        {
            double wallStart = 0.0, wallOther = 0.0, cpuStart = 0.0, cpuOther = 0.0;
            int numStart = 0, numOther = 0;
            for (size_t i = 1; i < fractions.size(); ++i)
            {
                if (starts[i]) { wallStart += fractions[i]; cpuStart += engineFractions[i]; ++numStart; }
                else { wallOther += fractions[i]; cpuOther += engineFractions[i]; ++numOther; }
            }
            if (numStart > 0 && numOther > 0 && wallOther > 0.0 && cpuOther > 0.0)
            {
                state.counters["start_block_wall"] = (wallStart / numStart) / (wallOther / numOther);
                state.counters["start_block_cpu"] = (cpuStart / numStart) / (cpuOther / numOther);
            }
        }
        state.counters["cores"] = (double) std::thread::hardware_concurrency();
    }
};

double blockPeriod() { return blockSize / rate; }

// Seconds of audio per phase: 20, or TESSIVANE_BENCH_SECONDS (shorter runs under a profiler).
double phaseSeconds()
{
    if (const auto* text = std::getenv ("TESSIVANE_BENCH_SECONDS"))
        if (const auto seconds = std::atof (text); seconds > 0.0)
            return seconds;
    return 20.0;
}

// What a phase does on each block: MIDI to send before the block.
enum class Phase { steadyNoModifier, steadyDoublePitchUp, cyclingModifiers, retriggerEveryBeat, doubleEveryOtherBeat };

const std::vector<Loop>& loops()
{
    static const auto l = makeLoops();
    return l;
}

struct Rig
{
    FixedPlayHead playHead;
    std::unique_ptr<AudioPluginAudioProcessor> processor;

    explicit Rig (bool parallel, int renderThreads = sampler::Sampler::defaultRenderThreads(), bool atHostTempo = false)
    {
        processor = std::make_unique<AudioPluginAudioProcessor>();
        processor->setPlayHead (&playHead);
        processor->setRateAndBufferSizeDetails (rate, blockSize);
        // The workers are made once, by the first prepare: this one sets their number.
        processor->getSampler().prepareToPlay (rate, renderThreads);
        processor->prepareToPlay (rate, blockSize);
        processor->getSampler().setParallelRendering (parallel);
        processor->getSampler().loadKit (makeKit (loops(), atHostTempo));

        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer none;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (60);
        do
        {
            processor->processBlock (block, none);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        } while (processor->getSampler().isBusy() && std::chrono::steady_clock::now() < end);

        // Then until the preparation thread has primed every pad's note start and rests for
        // a quarter of a second, as it has when a musician plays the first chord after loading.
        auto& sampler = processor->getSampler();
        auto restingSince = std::chrono::steady_clock::now();
        auto lastCpu = sampler.getPreparationCpuSeconds();
        while (std::chrono::steady_clock::now() - restingSince < std::chrono::milliseconds (250) && std::chrono::steady_clock::now() < end)
        {
            processor->processBlock (block, none);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
            if (const auto cpu = sampler.getPreparationCpuSeconds(); cpu > lastCpu + 0.001)
            {
                lastCpu = cpu;
                restingSince = std::chrono::steady_clock::now();
            }
        }
    }
};

// With TESSIVANE_BENCH_PACED set, blocks start one block period apart instead of back to back.
// With TESSIVANE_BENCH_REALTIME set, the rendering thread runs at real-time priority for the
// phase, as a host's audio thread does, so figures taken beside other work measure the engine
// rather than the scheduler; the preparation thread keeps its normal priority.
struct RealTimeAudioThread
{
    RealTimeAudioThread()
    {
        if (std::getenv ("TESSIVANE_BENCH_REALTIME") == nullptr)
            return;
        pthread_getschedparam (pthread_self(), &policy, &param);
        sched_param realTime {};
        realTime.sched_priority = 70;
        raised = pthread_setschedparam (pthread_self(), SCHED_FIFO, &realTime) == 0;
        if (! raised)
            std::fprintf (stderr, "real-time priority refused; running at normal priority\n");
    }

    ~RealTimeAudioThread()
    {
        if (raised)
            pthread_setschedparam (pthread_self(), policy, &param);
    }

    int policy = SCHED_OTHER;
    sched_param param {};
    bool raised = false;
};

// The MIDI of one block of a phase; block is the index within the phase.
void phaseMidi (Phase phase, int block, juce::MidiBuffer& midi)
{
    midi.clear();
    const auto sixteenth = (int) std::lround (60.0 / hostBpm / 4.0 * rate / blockSize);   // blocks
    const auto beat = (int) std::lround (60.0 / hostBpm * rate / blockSize);
    auto on = [&midi] (int note) { midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0); };
    auto off = [&midi] (int note) { midi.addEvent (juce::MidiMessage::noteOff (1, note), 0); };

    if (block == 0)
        for (auto note : padNotes)
            on (note);

    switch (phase)
    {
        case Phase::steadyNoModifier:
            break;

        case Phase::steadyDoublePitchUp:
            if (block == 0) { on (doubleTime); on (pitchUp); }
            break;

        case Phase::cyclingModifiers:
        {
            // Double+PitchUp, HalfDown, Stutter16+Reverse, Chaos, one sixteenth each; then TapeStop for 2 s.
            const auto cycle = 4 * sixteenth + (int) (2.0 * rate / blockSize);
            const auto b = block % cycle;
            const std::vector<std::vector<int>> steps = { { doubleTime, pitchUp }, { halfDown }, { stutter16, reverse }, { chaos } };
            for (size_t s = 0; s < steps.size(); ++s)
            {
                if (b == (int) s * sixteenth)
                    for (auto n : steps[s]) on (n);
                if (b == (int) (s + 1) * sixteenth)
                    for (auto n : steps[s]) off (n);
            }
            if (b == 4 * sixteenth) on (tapeStop);
            if (b == cycle - 1) off (tapeStop);
            break;
        }

        case Phase::retriggerEveryBeat:
            if (block > 0 && block % beat == 0)
                for (auto note : padNotes)
                    on (note);
            break;

        case Phase::doubleEveryOtherBeat:
            // Held for a beat, released for a beat: at the loops' own tempo every voice leaves
            // direct reads for its engine and comes back, every two beats.
            if (block % (2 * beat) == beat / 2) on (doubleTime);
            if (block % (2 * beat) == beat / 2 + beat) off (doubleTime);
            break;
    }
}

void runProcessorPhase (benchmark::State& state, Phase phase, bool parallel, int renderThreads = sampler::Sampler::defaultRenderThreads(),
                        bool atHostTempo = false)
{
    Rig rig (parallel, renderThreads, atHostTempo);
    auto& processor = *rig.processor;
    // Made after the rig, so only the audio thread (and the workers, which follow it) run at the host's priority.
    const RealTimeAudioThread realTime;
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (8192);
    const auto blocks = (int) (phaseSeconds() * rate / blockSize);
    auto& sampler = processor.getSampler();

    for (auto _ : state)
    {
        Figures figures;
        figures.fractions.reserve ((size_t) blocks);
        figures.cpuFractions.reserve ((size_t) blocks);
        figures.threads = 1 + (parallel ? sampler.getNumRenderThreads() : 0);
        const auto workerCpuStart = sampler.getWorkerCpuSeconds() + sampler.getPreparationCpuSeconds();
        const auto waitStart = sampler.getWorkerWaitSeconds();
        double audioCpu = 0.0;
        figures.engineFractions.reserve ((size_t) blocks);
        figures.starts.reserve ((size_t) blocks);
        const auto paced = std::getenv ("TESSIVANE_BENCH_PACED") != nullptr;
        const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration> (std::chrono::duration<double> (blockPeriod()));
        auto due = std::chrono::steady_clock::now();
        for (int b = 0; b < blocks; ++b)
        {
            // Paced: one block per block period, as a host's callback comes, so work off the
            // audio path (the preparation thread) runs in the gaps as it would in a host.
            if (paced)
            {
                std::this_thread::sleep_until (due);
                due += period;
            }
            phaseMidi (phase, b, midi);
            bool starts = false;
            for (const auto m : midi)
                starts = starts || (m.getMessage().isNoteOn() && std::find (std::begin (padNotes), std::end (padNotes), m.getMessage().getNoteNumber()) != std::end (padNotes));
            const auto othersBefore = sampler.getWorkerCpuSeconds() + sampler.getPreparationCpuSeconds();
            testing_support::AllocationCounter counter;
            const auto cpuStart = threadSeconds();
            const auto start = std::chrono::steady_clock::now();
            processor.processBlock (block, midi);
            const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
            const auto cpu = threadSeconds() - cpuStart;
            audioCpu += cpu;
            figures.cpuFractions.push_back (cpu / blockPeriod());
            counter.stop();
            figures.allocations += counter.count();
            figures.fractions.push_back (seconds / blockPeriod());
            const auto others = sampler.getWorkerCpuSeconds() + sampler.getPreparationCpuSeconds() - othersBefore;
            figures.engineFractions.push_back ((cpu + others) / blockPeriod());
            figures.starts.push_back (starts);
        }
        figures.engineCpuSeconds = audioCpu + sampler.getWorkerCpuSeconds() + sampler.getPreparationCpuSeconds() - workerCpuStart;
        figures.waitSeconds = sampler.getWorkerWaitSeconds() - waitStart;
        benchmark::DoNotOptimize (block.getReadPointer (0)[0]);
        figures.report (state);
    }
}

// The same stretching done by bare Rubber Band stretchers, one per voice, pulling a block each.
void runRawPhase (benchmark::State& state, Phase phase)
{
    using RubberBand::RubberBandStretcher;
    struct Silent final : RubberBandStretcher::Logger
    {
        void log (const char*) override {}
        void log (const char*, double) override {}
        void log (const char*, double, double) override {}
    };
    const auto options = RubberBandStretcher::OptionProcessRealTime | RubberBandStretcher::OptionEngineFiner
                       | RubberBandStretcher::OptionWindowShort | RubberBandStretcher::OptionPitchHighConsistency
                       | RubberBandStretcher::OptionThreadingNever;

    struct Voice
    {
        std::unique_ptr<RubberBandStretcher> stretcher;
        const Loop* loop = nullptr;
        int position = 0;
        double ratio = 1.0, pitch = 1.0;
    };
    std::vector<Voice> voices (numPads);
    for (int i = 0; i < numPads; ++i)
    {
        auto& v = voices[(size_t) i];
        v.loop = &loops()[(size_t) i];
        v.stretcher = std::make_unique<RubberBandStretcher> ((size_t) rate, 2, std::make_shared<Silent>(), options);
        v.stretcher->setMaxProcessSize (16384);
        const auto semitones = 0 - v.loop->key.getPitchClass();
        v.ratio = v.loop->bpm / hostBpm;
        v.pitch = std::pow (2.0, semitones / 12.0);
        if (phase == Phase::steadyDoublePitchUp)
        {
            v.ratio *= 0.5;
            v.pitch *= 2.0;
        }
        v.stretcher->setTimeRatio (v.ratio);
        v.stretcher->setPitchScale (v.pitch);
    }

    juce::AudioBuffer<float> out (2, 65536);
    const auto blocks = (int) (phaseSeconds() * rate / blockSize);
    const auto beat = (int) std::lround (60.0 / hostBpm * rate / blockSize);

    for (auto _ : state)
    {
        Figures figures;
        figures.fractions.reserve ((size_t) blocks);
        figures.cpuFractions.reserve ((size_t) blocks);
        for (int b = 0; b < blocks; ++b)
        {
            testing_support::AllocationCounter counter;
            const auto cpuStart = threadSeconds();
            const auto start = std::chrono::steady_clock::now();
            for (auto& v : voices)
            {
                if (phase == Phase::retriggerEveryBeat && b % beat == 0)
                {
                    v.stretcher->reset();
                    v.position = 0;
                }
                while (v.stretcher->available() < blockSize)
                {
                    const auto want = std::max<int> (1, (int) v.stretcher->getSamplesRequired());
                    const auto n = std::min (want, v.loop->audio.getNumSamples() - v.position);
                    const float* in[2] = { v.loop->audio.getReadPointer (0, v.position), v.loop->audio.getReadPointer (1, v.position) };
                    v.stretcher->process (in, (size_t) n, false);
                    v.position = (v.position + n) % v.loop->audio.getNumSamples();
                }
                v.stretcher->retrieve (out.getArrayOfWritePointers(), (size_t) blockSize);
            }
            const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
            const auto cpu = threadSeconds() - cpuStart;
            figures.engineCpuSeconds += cpu;
            figures.cpuFractions.push_back (cpu / blockPeriod());
            counter.stop();
            figures.allocations += counter.count();
            figures.fractions.push_back (seconds / blockPeriod());
        }
        benchmark::DoNotOptimize (out.getReadPointer (0)[0]);
        figures.report (state);
    }
}

// Parallel: the plug-in as it runs. Serial: every voice on the audio thread, whose CPU time
// against the raw stretchers' shows the overhead of the player, the sampler and the effects.
void BM_Processor_SteadyNoModifier (benchmark::State& s) { runProcessorPhase (s, Phase::steadyNoModifier, true); }
void BM_Processor_SteadyDoublePitchUp (benchmark::State& s) { runProcessorPhase (s, Phase::steadyDoublePitchUp, true); }
void BM_Processor_CyclingModifiers (benchmark::State& s) { runProcessorPhase (s, Phase::cyclingModifiers, true); }
void BM_Processor_RetriggerEveryBeat (benchmark::State& s) { runProcessorPhase (s, Phase::retriggerEveryBeat, true); }
// The phases with a chosen number of worker threads beside the audio thread.
void BM_ProcessorThreads_SteadyNoModifier (benchmark::State& s) { runProcessorPhase (s, Phase::steadyNoModifier, true, (int) s.range (0)); }
void BM_ProcessorThreads_SteadyDoublePitchUp (benchmark::State& s) { runProcessorPhase (s, Phase::steadyDoublePitchUp, true, (int) s.range (0)); }
void BM_ProcessorThreads_RetriggerEveryBeat (benchmark::State& s) { runProcessorPhase (s, Phase::retriggerEveryBeat, true, (int) s.range (0)); }
// The loops at the host's tempo and in no key: every voice reads its loop directly.
void BM_Processor_SteadyAtLoopTempo (benchmark::State& s) { runProcessorPhase (s, Phase::steadyNoModifier, true, sampler::Sampler::defaultRenderThreads(), true); }
// The same with the modifiers cycling: the first Double hands every voice over to its engine in one block.
void BM_Processor_CyclingModifiersAtLoopTempo (benchmark::State& s) { runProcessorPhase (s, Phase::cyclingModifiers, true, sampler::Sampler::defaultRenderThreads(), true); }
void BM_Processor_DoubleEveryOtherBeatAtLoopTempo (benchmark::State& s) { runProcessorPhase (s, Phase::doubleEveryOtherBeat, true, sampler::Sampler::defaultRenderThreads(), true); }
void BM_ProcessorSerial_SteadyNoModifier (benchmark::State& s) { runProcessorPhase (s, Phase::steadyNoModifier, false); }
void BM_ProcessorSerial_SteadyDoublePitchUp (benchmark::State& s) { runProcessorPhase (s, Phase::steadyDoublePitchUp, false); }
void BM_ProcessorSerial_RetriggerEveryBeat (benchmark::State& s) { runProcessorPhase (s, Phase::retriggerEveryBeat, false); }
void BM_RawRubberBand_SteadyDoublePitchUp (benchmark::State& s) { runRawPhase (s, Phase::steadyDoublePitchUp); }
void BM_RawRubberBand_SteadyNoModifier (benchmark::State& s) { runRawPhase (s, Phase::steadyNoModifier); }
void BM_RawRubberBand_RetriggerEveryBeat (benchmark::State& s) { runRawPhase (s, Phase::retriggerEveryBeat); }

// The pitch-shifting resampler alone: one second of stereo noise through it, in blocks of 512,
// read at a step of range(0) / 1000 (a fifth down, a minor third down, unshifted, a minor third
// up, a fifth up).
void BM_StreamResampler (benchmark::State& state)
{
    const auto step = (double) state.range (0) / 1000.0;
    juce::AudioBuffer<float> input (2, blockSize), output (2, 8 * blockSize);
    juce::Random random (7);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            input.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);
    sampler::StreamResampler resampler;
    resampler.prepare (2, 4 * blockSize);
    int64_t frames = 0;
    for (auto _ : state)
    {
        for (int written = 0; written < (int) rate; written += blockSize)
        {
            resampler.write (input.getArrayOfReadPointers(), blockSize);
            frames += resampler.read (output.getArrayOfWritePointers(), output.getNumSamples(), step);
        }
        benchmark::DoNotOptimize (output.getReadPointer (0)[0]);
    }
    state.counters["frames"] = benchmark::Counter ((double) frames, benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK (BM_Processor_SteadyNoModifier)->Iterations (1)->Unit (benchmark::kSecond);
BENCHMARK (BM_ProcessorSerial_SteadyNoModifier)->Iterations (1)->Unit (benchmark::kSecond);
BENCHMARK (BM_Processor_SteadyAtLoopTempo)->Iterations (1)->Unit (benchmark::kSecond);
BENCHMARK (BM_Processor_CyclingModifiersAtLoopTempo)->Iterations (1)->Unit (benchmark::kSecond);
BENCHMARK (BM_Processor_DoubleEveryOtherBeatAtLoopTempo)->Iterations (1)->Unit (benchmark::kSecond);
BENCHMARK (BM_RawRubberBand_SteadyNoModifier)->Iterations (1)->Unit (benchmark::kSecond);
BENCHMARK (BM_Processor_SteadyDoublePitchUp)->Iterations (1)->Unit (benchmark::kSecond);
BENCHMARK (BM_ProcessorSerial_SteadyDoublePitchUp)->Iterations (1)->Unit (benchmark::kSecond);
BENCHMARK (BM_RawRubberBand_SteadyDoublePitchUp)->Iterations (1)->Unit (benchmark::kSecond);
BENCHMARK (BM_Processor_CyclingModifiers)->Iterations (1)->Unit (benchmark::kSecond);
BENCHMARK (BM_Processor_RetriggerEveryBeat)->Iterations (1)->Unit (benchmark::kSecond);
BENCHMARK (BM_ProcessorSerial_RetriggerEveryBeat)->Iterations (1)->Unit (benchmark::kSecond);
BENCHMARK (BM_RawRubberBand_RetriggerEveryBeat)->Iterations (1)->Unit (benchmark::kSecond);
BENCHMARK (BM_ProcessorThreads_SteadyNoModifier)->Arg (1)->Arg (2)->Iterations (1)->Unit (benchmark::kSecond);
BENCHMARK (BM_ProcessorThreads_SteadyDoublePitchUp)->Arg (1)->Arg (2)->Iterations (1)->Unit (benchmark::kSecond);
BENCHMARK (BM_ProcessorThreads_RetriggerEveryBeat)->Arg (1)->Arg (2)->Iterations (1)->Unit (benchmark::kSecond);
BENCHMARK (BM_StreamResampler)->Arg (667)->Arg (841)->Arg (1000)->Arg (1189)->Arg (1498)->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    // Settings, content and logs go to a scratch home, never the user's folders.
    char scratch[] = "/tmp/tessivane-bench-XXXXXX";
    if (mkdtemp (scratch) == nullptr)
        return 1;
    const auto home = std::string (scratch);
    setenv ("HOME", home.c_str(), 1);
    setenv ("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    setenv ("TMPDIR", home.c_str(), 1);

    juce::ScopedJuceInitialiser_GUI juce;
    std::printf ("host cores: %u, default render threads: %d\n", std::thread::hardware_concurrency(), sampler::Sampler::defaultRenderThreads());
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    juce::File (home).deleteRecursively();
    return 0;
}
