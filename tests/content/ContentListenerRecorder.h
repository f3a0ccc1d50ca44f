/*
 * Test listeners that turn each callback from the sample-kit and mood-kit managers into a short
 * text appended to events, so a test can compare the exact order of notifications. KitRecorder
 * also keeps the id and apply flag of the last loaded kit and the last scan result; MoodRecorder
 * keeps the last mood scan. Nothing here clears a recorder, so one instance gathers every callback
 * it receives.
 */
#pragma once

#include "content/MoodKitManager.h"
#include "content/SampleKitManager.h"

#include <string>
#include <vector>

// Records what the content managers tell their listeners, in order, as short texts.
struct KitRecorder : samplekit::Listener
{
    // Texts in callback order: "loading", "failed: <message>", "loaded: <id>", "scanned" and
    // "artwork".
    std::vector<std::string> events;
    // loadedId and loadedApply are overwritten by each successful load and stay empty and false
    // until one happens.
    std::string loadedId;
    bool loadedApply = false;
    // Each scan replaces this list instead of appending to it.
    std::vector<samplekit::SampleKitInfo> scanned;

    void onActiveSampleKitLoading() override { events.push_back ("loading"); }
    void onActiveSampleKitLoadFailed (const std::string& message) override { events.push_back ("failed: " + message); }
    void onActiveSampleKitLoaded (const samplekit::SampleKit& kit, bool apply) override
    {
        events.push_back ("loaded: " + kit.id);
        loadedId = kit.id;
        loadedApply = apply;
    }
    void sampleKitsScanned (const std::vector<samplekit::SampleKitInfo>& kits) override
    {
        events.push_back ("scanned");
        scanned = kits;
    }
    void artworkReady() override { events.push_back ("artwork"); }

    // Events other than artwork-ready, whose timing depends on the artwork service.
    std::vector<std::string> withoutArtwork() const
    {
        std::vector<std::string> out;
        // Filters by exact text, so a failure message that merely contains "artwork" is kept.
        for (const auto& e : events)
            if (e != "artwork")
                out.push_back (e);
        return out;
    }
};

// Uses the same text format as KitRecorder but has no artwork event and keeps no loaded-kit state.
struct MoodRecorder : moodkit::Listener
{
    std::vector<std::string> events;
    std::vector<moodkit::MoodKitInfo> scanned;

    void onActiveMoodKitLoading() override { events.push_back ("loading"); }
    void onActiveMoodKitLoadFailed (const std::string& message) override { events.push_back ("failed: " + message); }
    void onActiveMoodKitLoaded (const moodkit::MoodKit& mood) override { events.push_back ("loaded: " + mood.id); }
    void moodKitsScanned (const std::vector<moodkit::MoodKitInfo>& moods) override
    {
        events.push_back ("scanned");
        scanned = moods;
    }
};
