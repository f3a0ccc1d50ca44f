/*
 * Turns MIDI into played sounds: a note either starts one of a bank of sound slots or sets a
 * modifier bit, and the active pads are rendered between events, on the audio thread or on a
 * worker pool. A background thread converts sounds to the host rate and keeps a primed note start
 * ready for each sound; the audio thread wakes it and tells it the rate, tempo and key to prime
 * for. The bank is held by shared pointer and exchanged under the mutex, so an old bank is freed
 * on whichever thread drops its last reference, not on the audio thread. The mutex also guards the
 * mapping, modifier mask and pad records, and process holds it for the whole block, so kit loads
 * and state restores wait for the block to finish.
 */
#include "sampler/Sampler.h"

#include "content/SampleKit.h"
#include "sampler/RubberBandEngine.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <chrono>
#include <cmath>

namespace sampler
{
namespace
{
// The smallest rate and tempo a block accepts; anything below it, negative or NaN is refused in
// process.
constexpr double tinyValue = 2.220446049250313e-16;
// A kit loop is seconds long; a header claiming more than this is refused, not allocated.
constexpr juce::int64 maxSampleFrames = 1 << 25;

// With true, JUCE also counts a note-on with velocity 0 as a note-off, which isNoteOn (false) in
// handleEvent leaves out.
bool isNoteOffOrZeroNoteOn (const juce::MidiMessage& m) { return m.isNoteOff (true); }
} // namespace

// The default player uses the Rubber Band engine for tempo and key.
Sampler::Sampler() : Sampler (&RubberBandEngine::createInstance) {}

// The random source is seeded from the steady clock, so each instance gives its sounds different
// seeds.
Sampler::Sampler (TimeStretchEngine::Factory factory)
    : engineFactory (std::move (factory)),
      mapping (getDefaultMapping()),
      sounds (std::make_shared<Bank>()),
      random ((SamplePlayHead::Random::result_type) std::chrono::steady_clock::now().time_since_epoch().count())
{
    // Sized here with two channels so that renderVoice never allocates on a worker.
    for (auto& b : voiceBuffers)
        b.setSize (2, voiceChunkFrames);
    // Started last, after every member it reads has been initialised.
    preparationThread = std::thread ([this] { preparationLoop(); });
}

// Two allowed cores give 1 worker, one allowed core also gives 1, and there are never more workers
// than sound slots; the caller's thread is the one left out.
int Sampler::defaultRenderThreads()
{
    // The cores this process may run on (a host pinned to two cores gets one worker), not the machine's.
    auto cores = (int) std::thread::hardware_concurrency();
    // If the affinity query fails, the hardware count stands.
    cpu_set_t allowed;
    CPU_ZERO (&allowed);
    if (sched_getaffinity (0, sizeof (allowed), &allowed) == 0 && CPU_COUNT (&allowed) > 0)
        cores = CPU_COUNT (&allowed);
    return juce::jlimit (1, numSounds, cores - 1);
}

double Sampler::getPreparationCpuSeconds() const noexcept
{
    // Reads the preparation thread's own CPU clock; any failure reports 0.
    clockid_t clock {};
    timespec spent {};
    // native_handle is not const, hence the const_cast.
    if (pthread_getcpuclockid (const_cast<std::thread&> (preparationThread).native_handle(), &clock) != 0 || clock_gettime (clock, &spent) != 0)
        return 0.0;
    return (double) spent.tv_sec + (double) spent.tv_nsec * 1.0e-9;
}

Sampler::~Sampler()
{
    // Set before the signal so the woken loop sees quit and exits instead of making another pass.
    quit = true;
    wakeUp.signal();
    if (preparationThread.joinable())
        preparationThread.join();
}

std::vector<MidiMappingEntry> Sampler::getDefaultMapping()
{
    std::vector<MidiMappingEntry> m;
    // In MIDI numbering the sample notes are the white keys from 48 up and the modifiers the black
    // keys between them; slots are 1-based, and a modifier entry stores its bit in mask with index
    // -1.
    const int sampleNotes[] = { 48, 50, 52, 53, 55, 57, 59, 60, 62, 64, 65, 67, 69, 71, 72, 74 };
    for (int i = 0; i < numSounds; ++i)
        m.push_back ({ MidiMappingEntry::Sample, i + 1, 0, sampleNotes[i] });

    const std::pair<Modifier, int> modifiers[] = {
        { Modifier::TapeStop, 49 }, { Modifier::Reverse, 51 }, { Modifier::Stutter8, 54 }, { Modifier::Stutter12, 56 },
        { Modifier::Stutter16, 58 }, { Modifier::Double, 61 }, { Modifier::Half, 63 }, { Modifier::PitchUp, 66 },
        { Modifier::PitchDown, 68 }, { Modifier::HalfDown, 70 }, { Modifier::Chaos, 73 }
    };
    for (auto& [bit, note] : modifiers)
        m.push_back ({ MidiMappingEntry::Modifier, -1, static_cast<std::uint64_t> (bit), note });
    return m;
}

void Sampler::preparationLoop()
{
    // Short waits: a note start uses its sound's primed player up, and the next start may be
    // a beat later. A pass without a reason is made twice a second, as a safety net.
    constexpr int pollMs = 5;
    constexpr int passesPerSafetyNet = 100;
    // A pass runs on a signal, on a wanted prime, or every 100th wait of up to 5 ms; tick 0
    // passes, so the first pass comes right away.
    for (int tick = 0; ! quit.load(); ++tick)
    {
        const auto signalled = wakeUp.wait (pollMs);
        if (quit.load())
            break;
        // Cleared before the pass, so a note start during the pass asks for the next one.
        const auto wantsPrime = primeWanted.exchange (false);
        if (! signalled && ! wantsPrime && tick % passesPerSafetyNet != 0)
            continue;

        SamplerContext primeContext;
        primeContext.sampleRate = primeRate.load();
        primeContext.bpm = primeBpm.load();
        primeContext.key = Key (primeKey.load());

        // The copy keeps this bank alive for the whole pass even if a kit swap replaces it
        // meanwhile.
        std::shared_ptr<Bank> bank;
        {
            std::lock_guard<std::mutex> lock (mutex);
            bank = sounds;
        }

        for (auto& sound : *bank)
        {
            if (sound == nullptr)
                continue;
            sound->collectGarbage();
            // A sound still waiting for a rate conversion is converted first and primed only on a
            // later pass.
            if (const auto wanted = sound->getWantedRate(); wanted > 0.0)
                sound->startConversion (wanted);
            else
                sound->primeNoteStart (primeContext);
        }
        // The last reference to a replaced bank may end here, off the audio thread.
    }
}

void Sampler::prepareToPlay (double sampleRate, int renderThreads)
{
    // Zero, negative, NaN and infinite rates leave everything as it was.
    if (! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
        return;
    preparedRate = sampleRate;

    // The pool is made once, on the first call asking for threads; later calls keep its size.
    if (workers == nullptr && renderThreads > 0)
    {
        workers = std::make_unique<VoiceWorkers> (renderThreads);
        audioWorkers = workers.get();
    }

    std::shared_ptr<Bank> bank;
    {
        std::lock_guard<std::mutex> lock (mutex);
        bank = sounds;
    }
    for (auto& sound : *bank)
        if (sound != nullptr)
            sound->startConversion (sampleRate);
}

// Worker callback: index picks both the voice and its private buffer, and the shared voice fields
// were set by renderSpan before the pool ran.
void Sampler::renderVoice (void* context, int index) noexcept
{
    // Workers run with the same flush-to-zero setting as the audio thread.
    juce::ScopedNoDenormals noDenormals;
    auto& self = *static_cast<Sampler*> (context);
    auto& buffer = self.voiceBuffers[(size_t) index];
    // Wraps this voice's two-channel buffer at the current chunk's channel and frame count without
    // allocating.
    juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), self.voiceChannels, self.voiceFrames);
    view.clear();
    self.activeVoices[(size_t) index]->render (view, 0, self.voiceFrames, *self.voiceContext, self.modifierMask, false);
}

// The pad records describe the old sounds, so they are reset with the swap; the old bank comes
// back in other and is released after the lock is gone.
void Sampler::swapBank (std::shared_ptr<Bank>& other)
{
    std::lock_guard<std::mutex> lock (mutex);
    std::swap (sounds, other);
    padStates = {};
}

void Sampler::loadKit (const samplekit::SampleKit& kit)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    auto bank = std::make_shared<Bank>();
    const auto rate = preparedRate.load();

    for (const auto& [key, sample] : kit.samples)
    {
        juce::ignoreUnused (key);
        // Slots are 1 to numSounds; out-of-range ids and empty audio are skipped, and a later
        // sample with the same id replaces the earlier one in its slot.
        if (sample.id < 1 || sample.id > numSounds || sample.audio.getSize() == 0)
            continue;

        SamplerSound::Options options;
        options.key = sample.key;
        if (sample.bpm.has_value() && std::isfinite (*sample.bpm) && *sample.bpm > 0.0)
            options.bpm = sample.bpm;
        options.group = sample.group;
        // Gain is in decibels: 10^(g × 0.05), so -6 gives about 0.50 and 0 gives 1.
        if (sample.gain.has_value() && std::isfinite (*sample.gain))
            options.gain = std::max (0.0f, (float) std::pow (10.0, (double) *sample.gain * 0.05));

        // Reads straight from the kit's bytes; every registered format is tried in turn.
        std::unique_ptr<juce::AudioFormatReader> reader (
            formats.createReaderFor (std::make_unique<juce::MemoryInputStream> (sample.audio, false)));
        // A kit loop whose header is unreadable, empty or longer than maxSampleFrames gets no
        // sound.
        if (reader == nullptr || reader->lengthInSamples > maxSampleFrames || reader->lengthInSamples < 1)
            continue;

        try
        {
            auto sound = std::make_unique<SamplerSound> (sample.id, *reader, options, engineFactory);
            sound->seedRandom ((std::uint32_t) random());
            // Without a prepared rate yet, conversion waits for prepareToPlay.
            if (rate > 0.0)
                sound->startConversion (rate);
            (*bank)[(size_t) (sample.id - 1)] = std::move (sound);
        }
        catch (...)
        {
            // Out of memory for this sample: its slot stays empty.
        }
    }

    swapBank (bank);
    // The previous sounds are released here, on the caller's thread.
}

void Sampler::clearSounds()
{
    // The old bank ends here when empty goes out of scope.
    auto empty = std::make_shared<Bank>();
    swapBank (empty);
}

void Sampler::resetSounds()
{
    std::lock_guard<std::mutex> lock (mutex);
    for (auto& sound : *sounds)
        if (sound != nullptr)
            sound->resetVoice();
}

// The pointer stays valid only while the current bank keeps that sound.
SamplerSound* Sampler::getSound (int id) const
{
    std::lock_guard<std::mutex> lock (mutex);
    if (id < 1 || id > numSounds)
        return nullptr;
    return (*sounds)[(size_t) (id - 1)].get();
}

std::vector<MidiMappingEntry> Sampler::getMapping() const
{
    std::lock_guard<std::mutex> lock (mutex);
    return mapping;
}

ModifierMask Sampler::getModifierMask() const
{
    std::lock_guard<std::mutex> lock (mutex);
    return modifierMask;
}

// destination must hold as many records as padStates.
void Sampler::copyPadStates (PadState* destination) const
{
    // A kit swap on another thread clears the records under the mutex; its hold is a pointer swap.
    std::lock_guard<std::mutex> lock (mutex);
    std::copy (padStates.begin(), padStates.end(), destination);
}

// The first entry for a note wins; callers already hold the mutex.
const MidiMappingEntry* Sampler::findEntry (int note) const noexcept
{
    for (auto& entry : mapping)
        if (entry.midiNote == note)
            return &entry;
    return nullptr;
}

void Sampler::handleEvent (const juce::MidiMessage& message, const SamplerContext& context, bool whileBusy) noexcept
{
    const auto channel = message.getChannel();
    // No lock here: process holds the mutex for all of handleEvent.
    auto& bank = *sounds;

    if (message.isNoteOn (false))
    {
        const auto* entry = findEntry (message.getNoteNumber());
        if (entry == nullptr)
            return;
        if (entry->type == MidiMappingEntry::Modifier)
        {
            modifierMask.set (ModifierMask (entry->mask));
            return;
        }
        // While sounds convert only note starts are dropped; releases and modifiers still apply.
        if (whileBusy || entry->index < 1 || entry->index > numSounds)
            return;
        auto* sound = bank[(size_t) (entry->index - 1)].get();
        if (sound == nullptr)
            return;

        // A sound in a group releases every active sound of that group, itself included, before it
        // starts.
        if (const auto group = sound->getOptions().group)
            for (auto& other : bank)
                if (other != nullptr && other->getOptions().group == group && other->isEnvelopeActive())
                    other->release();

        auto& pad = sound->getPadState();
        // A second start on the same channel releases the playing note first.
        if (pad.active && pad.midiChannel == channel && sound->isEnvelopeActive())
            sound->release();

        pad.active = true;
        pad.midiChannel = channel;
        sound->startNote (context, modifierMask);
        // Its primed player is used up at the next render: the preparation thread makes another.
        primeWanted = true;
        return;
    }

    if (isNoteOffOrZeroNoteOn (message))
    {
        const auto* entry = findEntry (message.getNoteNumber());
        if (entry == nullptr)
            return;
        if (entry->type == MidiMappingEntry::Modifier)
        {
            modifierMask.clear (ModifierMask (entry->mask));
            return;
        }
        if (entry->index < 1 || entry->index > numSounds)
            return;
        if (auto* sound = bank[(size_t) (entry->index - 1)].get())
            if (sound->getPadState().midiChannel == channel && sound->isEnvelopeActive())
                sound->release();
        return;
    }

    // Controllers 120 and 123 are the MIDI all-sound-off and all-notes-off messages; they release
    // this channel's pads.
    if (message.isController() && (message.getControllerNumber() == 123 || message.getControllerNumber() == 120))
    {
        for (auto& sound : bank)
            if (sound != nullptr && sound->getPadState().active && sound->getPadState().midiChannel == channel && sound->isEnvelopeActive())
                sound->release();
    }
}

void Sampler::renderSpan (juce::AudioBuffer<float>& output, int startSample, int numSamples, const SamplerContext& context) noexcept
{
    auto& bank = *sounds;
    int numActive = 0;
    for (auto& sound : bank)
        if (sound != nullptr && sound->getPadState().active)
            activeVoices[(size_t) numActive++] = sound.get();

    auto* pool = audioWorkers.load();
    // With no pool or a single voice, voices render straight into the output on this thread.
    if (pool == nullptr || numActive < 2)
    {
        for (int i = 0; i < numActive; ++i)
            activeVoices[(size_t) i]->render (output, startSample, numSamples, context, modifierMask, false);
    }
    else
    {
        // Voices render side by side into their own buffers; the sum is made here.
        voiceChannels = std::min (output.getNumChannels(), 2);
        voiceContext = &context;
        // A span one and a half chunks long runs as one full chunk, then a half one; the sum below
        // needs run to have finished every voice.
        for (int offset = 0; offset < numSamples; offset += voiceChunkFrames)
        {
            voiceFrames = std::min (voiceChunkFrames, numSamples - offset);
            pool->run (numActive, &Sampler::renderVoice, this);
            for (int i = 0; i < numActive; ++i)
                for (int ch = 0; ch < voiceChannels; ++ch)
                    output.addFrom (ch, startSample + offset, voiceBuffers[(size_t) i], ch, 0, voiceFrames);
        }
    }

    // A snapshot for copyPadStates, taken under the mutex that process holds.
    for (size_t i = 0; i < bank.size(); ++i)
        padStates[i] = bank[i] != nullptr ? bank[i]->getPadState() : PadState {};
}

void Sampler::process (juce::AudioBuffer<float>& output, juce::MidiBuffer& midi, int startSample, int numSamples, const SamplerContext& context)
{
    // A block without a usable rate or tempo renders nothing: neither may reach a division.
    if (! (context.sampleRate >= tinyValue) || ! std::isfinite (context.sampleRate)
        || ! (context.bpm >= tinyValue) || ! std::isfinite (context.bpm))
        return;

    std::unique_lock<std::mutex> lock (mutex);
    auto& bank = *sounds;

    bool nowBusy = false;
    for (auto& sound : bank)
        if (sound != nullptr)
            nowBusy = sound->prepare (context) || nowBusy;

    const auto wasBusy = busy.exchange (nowBusy);
    // While sounds convert, the preparation thread is woken every block.
    if (nowBusy)
        wakeUp.signal();

    // New sounds, tempo, key or rate: the primed note starts must follow.
    const auto keyValue = context.key.toInt();
    if (wasBusy != nowBusy || primeRate.load (std::memory_order_relaxed) != context.sampleRate
        || primeBpm.load (std::memory_order_relaxed) != context.bpm || primeKey.load (std::memory_order_relaxed) != keyValue)
    {
        primeRate.store (context.sampleRate, std::memory_order_relaxed);
        primeBpm.store (context.bpm, std::memory_order_relaxed);
        primeKey.store (keyValue, std::memory_order_relaxed);
        primeWanted = true;
    }
    // Both callbacks run on the audio thread with the mutex held.
    if (nowBusy && ! wasBusy && onProcessingStarted)
        onProcessingStarted();
    if (! nowBusy && wasBusy && onProcessingFinished)
        onProcessingFinished();

    // While busy nothing renders; events in this block are still handled so releases and modifiers
    // are not lost.
    if (nowBusy)
    {
        for (const auto metadata : midi)
            if (metadata.samplePosition >= startSample)
                handleEvent (metadata.getMessage(), context, true);
        return;
    }

    const auto end = startSample + numSamples;
    const auto canRender = output.getNumChannels() > 0;
    auto current = startSample;

    auto it = midi.begin();
    for (; it != midi.end(); ++it)
    {
        const auto metadata = *it;
        const auto p = metadata.samplePosition;
        if (p < startSample)
            continue;

        // The same as p >= end: from the first event at or past the end, the rest of the block
        // renders and every later event is still handled.
        if (p - current >= end - current)
        {
            if (canRender && end > current)
                renderSpan (output, current, end - current, context);
            current = end;
            for (; it != midi.end(); ++it)
                if ((*it).samplePosition >= startSample)
                    handleEvent ((*it).getMessage(), context, false);
            return;
        }

        // A block from 0 of 512 frames with a note at 100 renders 0–100, starts the note, then
        // renders 100–512.
        if (p > current && canRender)
            renderSpan (output, current, p - current, context);
        handleEvent (metadata.getMessage(), context, false);
        // Keeps current from moving back when events come out of order.
        current = std::max (current, p);
    }

    if (canRender && end > current)
        renderSpan (output, current, end - current, context);
}

void Sampler::saveState (std::vector<std::unique_ptr<juce::XmlElement>>& elements)
{
    auto element = std::make_unique<juce::XmlElement> ("Sampler");
    auto* mappingElement = element->createNewChildElement ("MidiMapping");

    std::lock_guard<std::mutex> lock (mutex);
    for (auto& entry : mapping)
    {
        auto* e = mappingElement->createNewChildElement ("Entry");
        const auto isSample = entry.type == MidiMappingEntry::Sample;
        e->setAttribute ("Type", isSample ? "Sample" : "Modifier");
        // A modifier's mask is written as an unsigned integer in Index, a sample's slot as a plain
        // integer.
        e->setAttribute ("Index", isSample ? juce::String (entry.index) : juce::String ((juce::uint64) entry.mask));
        e->setAttribute ("MidiNote", entry.midiNote);
    }
    elements.push_back (std::move (element));
}

bool Sampler::loadState (const juce::XmlElement& state)
{
    const auto* element = state.getChildByName ("Sampler");
    if (element == nullptr)
        return false;
    const auto* mappingElement = element->getChildByName ("MidiMapping");
    if (mappingElement == nullptr)
        return false;

    // Entries are built aside, so any malformed entry returns false with the mapping untouched; an
    // empty mapping element gives an empty mapping.
    std::vector<MidiMappingEntry> restored;
    for (const auto* e : mappingElement->getChildIterator())
    {
        if (! e->hasAttribute ("Index") || ! e->hasAttribute ("MidiNote") || ! e->hasAttribute ("Type"))
            return false;
        const auto type = e->getStringAttribute ("Type");
        const auto index = e->getStringAttribute ("Index");
        const auto note = e->getIntAttribute ("MidiNote");
        if (type == "Sample")
            restored.push_back ({ MidiMappingEntry::Sample, index.getIntValue(), 0, note });
        else if (type == "Modifier")
            restored.push_back ({ MidiMappingEntry::Modifier, -1, (std::uint64_t) index.getLargeIntValue(), note });
        else
            return false;
    }

    {
        std::lock_guard<std::mutex> lock (mutex);
        std::swap (mapping, restored);
    }
    // A restored state drops the loaded sounds.
    clearSounds();
    return true;
}
} // namespace sampler
