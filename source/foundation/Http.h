#pragma once

#include "foundation/HttpDownload.h"
#include "foundation/HttpRequest.h"

// One request builder per endpoint of the content service. Each sends "Authorization:
// Bearer <login token>" (also with an empty token) and blocks until the answer is read.
// Ids that would change the URL's meaning are refused with ErrorCode::UnsafeId before
// anything is sent.
namespace http
{
Response<juce::var> fetchKit (const juce::String& kitId);
Response<juce::String> fetchKitMetadata (const juce::String& kitId);
Response<juce::var> fetchMoodKits (const juce::String& moodId);
Response<juce::String> fetchMoodMetadata (const juce::String& moodId);
Response<juce::var> fetchContentVersions();
Response<juce::var> fetchKitArtwork (const juce::String& kitId);

DownloadResult<juce::File> downloadKit (const juce::String& kitId, ProgressCallback progress);
DownloadResult<juce::File> downloadMood (const juce::String& moodId, ProgressCallback progress);

// Downloads a whole URL into memory. The login token goes only to the API's own origin
// (same scheme, host and port), never to a foreign or downgraded host the URL may name.
DownloadResult<juce::MemoryBlock> downloadWithAuth (const juce::String& url);

// Whether an id may be put into a URL path as it stands.
bool isSafePathId (const juce::String& id);

// Whether the token may be sent to this URL (same origin as the API base).
bool isApiOrigin (const juce::String& url);
} // namespace http
