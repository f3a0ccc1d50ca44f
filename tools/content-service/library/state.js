// The page's picture of the plug-in, derived from its events alone. It starts empty at every
// load; the "kits" answer that the page asks for fills in what is installed or downloading.

export function initialState() {
  return { kits: new Map(), moods: new Map(), loadFailure: null, pendingLoad: null, signedOut: false, version: null };
}

export function kitState(state, id) {
  return state.kits.get(id) ?? { download: "none", current: 0, total: 0, error: "", demo: "idle" };
}

export function moodState(state, id) {
  return state.moods.get(id) ?? { files: "idle", error: "" };
}

function setKit(state, id, changes) {
  state.kits.set(id, { ...kitState(state, id), ...changes });
}

function setMood(state, id, changes) {
  state.moods.set(id, { ...moodState(state, id), ...changes });
}

// Applies one plug-in event to the state (in place) and returns it.
export function reduce(state, name, detail) {
  const kitId = detail && typeof detail.kitId === "string" ? detail.kitId : null;
  const moodId = detail && typeof detail.moodId === "string" ? detail.moodId : null;

  if (name.startsWith("kit-demo-") && kitId !== null) {
    const demo = name.slice("kit-demo-".length);
    if (demo === "buffering" || demo === "playing") {
      // One preview plays at a time: another set's preview has ended.
      for (const [id, kit] of state.kits) {
        if (id !== kitId && (kit.demo === "buffering" || kit.demo === "playing")) setKit(state, id, { demo: "idle" });
      }
    }
    setKit(state, kitId, { demo: demo === "buffering-cancelled" || demo === "stopped" ? "idle" : demo });
    return state;
  }

  switch (name) {
    case "kits": {
      const listed = new Map();
      for (const entry of Array.isArray(detail?.kits) ? detail.kits : []) {
        if (entry && typeof entry.kitId === "string") listed.set(entry.kitId, entry.state);
      }
      // The list is complete: a set it leaves out is neither installed nor downloading.
      for (const [id, kit] of state.kits) {
        if (!listed.has(id) && (kit.download === "downloaded" || kit.download === "downloading")) {
          setKit(state, id, { download: "none" });
        }
      }
      for (const [id, kitStateText] of listed) {
        const download = kitStateText === "downloading" ? "downloading" : "downloaded";
        if (kitState(state, id).download !== download) setKit(state, id, { download, error: "" });
      }
      return state;
    }
    case "kit-download-started":
      if (kitId !== null) setKit(state, kitId, { download: "downloading", current: 0, total: 0, error: "" });
      return state;
    case "kit-download-progress":
      if (kitId !== null) {
        setKit(state, kitId, { download: "downloading", current: Number(detail.current) || 0, total: Number(detail.total) || 0 });
      }
      return state;
    case "kit-download-stopped":
      if (kitId !== null) setKit(state, kitId, { download: "none" });
      return state;
    case "kit-download-completed":
      if (kitId !== null) setKit(state, kitId, { download: "downloaded", error: "" });
      return state;
    case "kit-download-failed":
      if (kitId !== null) setKit(state, kitId, { download: "failed", error: String(detail.errorMessage ?? "") });
      return state;
    case "mood-download-started":
      if (moodId !== null) setMood(state, moodId, { files: "downloading", error: "" });
      return state;
    case "mood-download-completed":
    case "mood-download-stopped":
      if (moodId !== null) setMood(state, moodId, { files: "idle" });
      return state;
    case "mood-download-failed":
      if (moodId !== null) setMood(state, moodId, { files: "failed", error: String(detail.errorMessage ?? "") });
      return state;
    case "log":
      // A failed load is told only in the log; it belongs to the set the page asked to load.
      if (detail && String(detail.context ?? "").endsWith("kit/load/") && state.pendingLoad !== null) {
        state.loadFailure = { kitId: state.pendingLoad, reason: String(detail.content || detail.message || "") };
        state.pendingLoad = null;
      }
      return state;
    case "logout":
      state.signedOut = true;
      return state;
    case "version":
      state.version = typeof detail?.version === "string" ? detail.version : null;
      return state;
    default:
      return state;
  }
}

// What a mood card shows: how many of its sets are installed, and whether work is under way.
export function moodProgress(state, mood) {
  let installed = 0;
  let downloading = 0;
  let fraction = 0;
  for (const id of mood.setIds) {
    const kit = kitState(state, id);
    if (kit.download === "downloaded") {
      installed += 1;
      fraction += 1;
    } else if (kit.download === "downloading") {
      downloading += 1;
      fraction += kit.total > 0 ? Math.min(kit.current / kit.total, 1) : 0;
    }
  }
  const files = moodState(state, mood.id);
  return {
    installed, total: mood.setIds.length, fraction: mood.setIds.length ? fraction / mood.setIds.length : 0,
    busy: downloading > 0 || files.files === "downloading", error: files.files === "failed" ? files.error : "",
  };
}
