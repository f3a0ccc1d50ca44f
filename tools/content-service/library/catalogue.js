// The served library: its sets and moods, and the search over them.

export async function loadCatalogue() {
  const response = await fetch("/catalogue", { cache: "no-store" });
  if (!response.ok) throw new Error("the library answered " + response.status);
  const data = await response.json();
  return { sets: Array.isArray(data.sets) ? data.sets : [], moods: Array.isArray(data.moods) ? data.moods : [] };
}

// Tempo and key as a person reads them: "90 BPM · A minor".
export function facts(set) {
  const parts = [];
  if (set.moodName) parts.push(set.moodName);
  if (Number.isFinite(set.tempo)) parts.push(set.tempo + " BPM");
  if (set.key) parts.push(set.key);
  return parts.join(" · ");
}

// Every word of the query must appear in the set's name, artist, mood, key or description.
export function matches(set, query) {
  const words = query.toLowerCase().split(/\s+/).filter(Boolean);
  if (words.length === 0) return true;
  const text = [set.name, set.artist, set.moodName, set.key, set.description,
    Number.isFinite(set.tempo) ? set.tempo + " bpm" : ""].filter(Boolean).join(" ").toLowerCase();
  return words.every((word) => text.includes(word));
}
