// The plug-in side of the page: requests go out as plugin:// fetches from this frame, and what
// happens in the plug-in comes back as window events named "orvel-tessivane-<name>".

const API = "plugin://api/v1/tessivane/";
const PREFIX = "orvel-tessivane-";

export const EVENT_NAMES = ["version", "downloaded", "logout",
  "kit-demo-buffering", "kit-demo-buffering-cancelled", "kit-demo-playing", "kit-demo-stopped", "kit-demo-failed",
  "kit-download-started", "kit-download-progress", "kit-download-stopped", "kit-download-completed",
  "kit-download-failed", "kits", "mood-download-started", "mood-download-stopped", "mood-download-completed",
  "mood-download-failed", "log"];

// Sends one request; resolves to true when the plug-in took it, false (after telling onFailure) when not.
export async function request(route, id, onFailure) {
  const url = API + route + (id === undefined ? "" : encodeURIComponent(id));
  try {
    await fetch(url);
    return true;
  } catch (error) {
    if (onFailure) onFailure(route, error);
    return false;
  }
}

// Calls handler(name, detail) for every plug-in event, the prefix left off.
export function listen(handler) {
  for (const name of EVENT_NAMES) {
    window.addEventListener(PREFIX + name, (event) => handler(name, event.detail ?? null));
  }
}

// The page's colours, from its CSS custom properties, as the plug-in reads them (AARRGGBB).
export function themeJson(style) {
  const colour = (property) => {
    const value = style.getPropertyValue(property).trim().replace("#", "").toUpperCase();
    return value.length === 6 ? "FF" + value : value;
  };
  return JSON.stringify({
    colorPrimary: colour("--primary"), colorAlt: colour("--alt"),
    colorAccent: colour("--accent"), colorAccentAlt: colour("--accent-alt"),
    colorKeys: colour("--keys"), colorKnobs: colour("--knobs"),
  });
}
