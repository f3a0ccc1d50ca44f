// The set and mood cards: built once from the catalogue, then brought up to date from the state.
import { facts } from "./catalogue.js";

function element(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

// A text that may be cut short on the card (one line, or a few): the whole of it in its tooltip.
function clipped(tag, className, text) {
  const node = element(tag, className, text);
  node.title = text;
  return node;
}

function button(className, text) {
  const node = element("button", "button " + className, text);
  node.type = "button";
  return node;
}

// The parts every card shares below its own texts: its buttons, a progress bar, a status line.
function cardFooter(body, progressLabel, buttons) {
  const row = element("div", "card-actions");
  row.append(...buttons);
  const progress = progressBar(progressLabel);
  const note = element("p", "card-note");
  note.setAttribute("role", "status");
  body.append(row, progress.node, note);
  return { progress, note };
}

function artwork(url, title, colour) {
  const frame = element("div", "art");
  if (colour) frame.style.setProperty("--mood-colour", "#" + colour.slice(-6));
  const initial = element("span", "art-initial", (title.trim()[0] ?? "?").toUpperCase());
  initial.setAttribute("aria-hidden", "true");
  frame.append(initial);
  if (url) {
    const image = element("img");
    image.alt = "";
    image.src = url;
    // A picture that does not come shows the initial behind it.
    image.addEventListener("error", () => image.remove());
    frame.append(image);
  }
  return frame;
}

function progressBar(label) {
  const wrap = element("div", "progress idle");
  const bar = element("div", "progress-bar");
  bar.setAttribute("role", "progressbar");
  bar.setAttribute("aria-label", label);
  bar.setAttribute("aria-valuemin", "0");
  bar.setAttribute("aria-valuemax", "100");
  const fill = element("span", "progress-fill");
  bar.append(fill);
  const text = element("span", "progress-text");
  wrap.append(bar, text);
  return {
    node: wrap,
    show(fraction, caption) {
      wrap.classList.remove("idle");
      const percent = Math.round(Math.max(0, Math.min(1, fraction)) * 100);
      fill.style.width = percent + "%";
      bar.setAttribute("aria-valuenow", String(percent));
      text.textContent = caption;
    },
    // The bar keeps its room while idle, so cards do not jump when a download starts.
    hide() { wrap.classList.add("idle"); },
  };
}

function megabytes(bytes) {
  return (bytes / 1048576).toFixed(1) + " MB";
}

// actions: { preview(id, playing), download(id), load(id) }
export function setCard(set, actions) {
  const card = element("article", "card set-card");
  card.dataset.kitId = set.id;
  const body = element("div", "card-body");
  const name = clipped("h3", "card-name", set.name);
  const artist = clipped("p", "card-artist", set.artist ?? "");
  artist.hidden = !set.artist;
  const about = clipped("p", "card-facts", facts(set));
  const description = element("p", "card-description", set.description ?? "");
  description.hidden = !set.description;
  body.append(name, artist, about, description);

  const preview = button("preview", "Preview");
  preview.hidden = !set.hasDemo;
  const main = button("main", "Download");
  const { progress, note } = cardFooter(body, "Download of " + set.name, [preview, main]);
  card.append(artwork(set.artworkUrl, set.name, null), body);

  let current = null;
  preview.addEventListener("click", () => actions.preview(set.id, current !== null && current.demo !== "idle" && current.demo !== "failed"));
  main.addEventListener("click", () => {
    if (current?.download === "downloaded") actions.load(set.id);
    else actions.download(set.id);
  });

  return {
    node: card,
    set,
    update(kit, loadFailure) {
      current = kit;
      card.dataset.download = kit.download;
      card.dataset.demo = kit.demo;

      const previewing = kit.demo === "buffering" || kit.demo === "playing";
      preview.textContent = kit.demo === "buffering" ? "Loading…" : kit.demo === "playing" ? "Stop" : "Preview";
      preview.setAttribute("aria-label", (previewing ? "Stop the preview of " : "Preview ") + set.name);
      preview.setAttribute("aria-pressed", String(previewing));

      main.hidden = kit.download === "downloading";
      main.textContent = kit.download === "downloaded" ? "Load" : kit.download === "failed" ? "Try again" : "Download";
      main.classList.toggle("primary", kit.download === "downloaded");
      if (kit.download === "downloading") {
        const fraction = kit.total > 0 ? kit.current / kit.total : 0;
        progress.show(fraction, kit.total > 0 ? megabytes(kit.current) + " of " + megabytes(kit.total) : "Starting download…");
      } else {
        progress.hide();
      }

      let message = "";
      let failed = false;
      if (kit.download === "failed") {
        message = "Download failed: " + (kit.error || "the set could not be downloaded.");
        failed = true;
      } else if (loadFailure) {
        message = "Could not load this set: " + (loadFailure.reason || "the plug-in gave no reason.");
        failed = true;
      } else if (kit.demo === "failed") {
        message = "The preview could not be played.";
        failed = true;
      } else if (kit.demo === "playing") {
        message = "Playing preview";
      } else if (kit.download === "downloaded") {
        message = "Downloaded";
      }
      note.textContent = message;
      note.classList.toggle("failed", failed);
    },
  };
}

// actions: { download(id), stop(id) }; setNames: the names of the mood's sets, in order.
export function moodCard(mood, actions, setNames) {
  const card = element("article", "card mood-card");
  card.dataset.moodId = mood.id;
  const body = element("div", "card-body");
  const name = clipped("h3", "card-name", mood.name);
  const count = element("p", "card-facts");
  body.append(name, count);
  const download = button("main", "Download all");
  const stop = button("stop", "Stop");
  const { progress, note } = cardFooter(body, "Download of the mood " + mood.name, [download, stop]);
  card.append(artwork(mood.pictureUrl, mood.name, mood.color), body);

  download.addEventListener("click", () => actions.download(mood.id));
  stop.addEventListener("click", () => actions.stop(mood.id));

  return {
    node: card,
    mood,
    update(progressState) {
      const { installed, total, fraction, busy, error } = progressState;
      card.dataset.busy = String(busy);
      count.textContent = (total === 1 ? "1 set" : total + " sets") + (setNames.length ? ": " + setNames.join(", ") : "");
      count.title = count.textContent;
      const complete = total > 0 && installed === total;
      download.hidden = busy;
      download.disabled = complete || total === 0;
      download.textContent = complete ? "All downloaded" : installed > 0 ? "Download the rest" : "Download all";
      stop.hidden = !busy;
      if (busy) progress.show(fraction, installed + " of " + total + (total === 1 ? " set" : " sets") + " downloaded");
      else progress.hide();
      note.textContent = error ? "Download failed: " + error : "";
      note.classList.toggle("failed", Boolean(error));
    },
  };
}
