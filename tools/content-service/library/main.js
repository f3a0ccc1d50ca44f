// Wires the library page: the plug-in's events into the state, the state into the cards, the
// person's clicks into plug-in requests.
import { currentAccount, signIn, signOut } from "./account.js";
import { loadCatalogue, matches } from "./catalogue.js";
import { moodCard, setCard } from "./cards.js";
import { listen, request, themeJson } from "./plugin.js";
import { initialState, kitState, moodProgress, reduce } from "./state.js";

const state = initialState();
const view = {
  tab: "sets", query: "", catalogue: null, setCards: new Map(), moodCards: new Map(), account: null,
  // Downloads asked for and not yet heard of (a set whose mood comes first waits a while).
  requested: new Set(),
};
const $ = (id) => document.getElementById(id);

// -- the line at the top ----------------------------------------------------------------------

function showProblem(text, retry) {
  $("problem-text").textContent = text;
  $("problem-retry").hidden = !retry;
  $("problem").hidden = false;
}

function clearProblem() {
  $("problem").hidden = true;
}

function pluginFailed() {
  showProblem("ORVEL Tessivane did not take the request. Open this library from the instrument's browse view.", false);
}

const ask = (route, id) => request(route, id, pluginFailed);

// -- rendering --------------------------------------------------------------------------------

// "activeTab=kits" (the plug-in's "Browse new sets") is the sets of the library; the plug-in's
// "View all downloaded sets" sends the "downloaded" event instead.
function tabFromLocation() {
  const tab = new URLSearchParams(location.search).get("activeTab");
  if (tab === "downloaded" || location.pathname.startsWith("/downloaded")) return "downloaded";
  if (tab === "moods" || location.pathname.startsWith("/moods")) return "moods";
  return "sets";
}

function placeOf(tab) {
  const params = new URLSearchParams(location.search);
  params.delete("activeTab");
  if (tab !== "sets") params.set("activeTab", tab);
  const query = params.toString();
  return "/" + (query ? "?" + query : "");
}

function render() {
  const signedIn = view.account?.signedIn === true && !state.signedOut;
  $("sign-in").hidden = signedIn || view.account === null;
  $("library").hidden = !signedIn;
  $("account").hidden = !signedIn;
  $("tabs").hidden = !signedIn;
  $("search").hidden = !signedIn || view.tab === "moods";
  if (!signedIn || view.catalogue === null) return;

  $("account-name").textContent = view.account.name;
  $("account-name").title = view.account.name;
  for (const button of document.querySelectorAll("[data-tab]")) {
    button.setAttribute("aria-selected", String(button.dataset.tab === view.tab));
  }

  for (const card of view.setCards.values()) {
    let kit = kitState(state, card.set.id);
    if (view.requested.has(card.set.id) && kit.download !== "downloaded" && kit.download !== "downloading") {
      kit = { ...kit, download: "downloading", current: 0, total: 0 };
    }
    const failure = state.loadFailure?.kitId === card.set.id ? state.loadFailure : null;
    card.update(kit, failure);
    const installed = kit.download === "downloaded" || kit.download === "downloading";
    card.node.hidden = view.tab === "moods" || (view.tab === "downloaded" && !installed) || !matches(card.set, view.query);
  }
  for (const card of view.moodCards.values()) {
    card.update(moodProgress(state, card.mood));
    card.node.hidden = view.tab !== "moods";
  }

  const shownSets = [...view.setCards.values()].filter((card) => !card.node.hidden).length;
  let empty = "";
  if (view.tab === "moods" && view.moodCards.size === 0) empty = "The library has no moods yet.";
  else if (view.tab !== "moods" && view.setCards.size === 0) empty = "The library has no sets yet.";
  else if (view.tab !== "moods" && shownSets === 0 && view.query) empty = "No sets match \u201c" + view.query + "\u201d.";
  else if (view.tab === "downloaded" && shownSets === 0) empty = "You have no sets downloaded yet. Download one from All sets.";
  $("empty").textContent = empty;
  $("empty").hidden = !empty;
}

function buildCards() {
  const setGrid = $("sets");
  const moodGrid = $("moods");
  setGrid.replaceChildren();
  moodGrid.replaceChildren();
  view.setCards.clear();
  view.moodCards.clear();
  for (const set of view.catalogue.sets) {
    const card = setCard(set, {
      preview: (id, playing) => ask(playing ? "kit/demo/stop/" : "kit/demo/play/", id),
      download: async (id) => {
        view.requested.add(id);
        render();
        if (!(await ask("kit/download/", id))) view.requested.delete(id);
        render();
      },
      load: (id) => {
        state.pendingLoad = id;
        state.loadFailure = null;
        render();
        ask("kit/load/", id);
      },
    });
    view.setCards.set(set.id, card);
    setGrid.append(card.node);
  }
  const names = new Map(view.catalogue.sets.map((set) => [set.id, set.name]));
  for (const mood of view.catalogue.moods) {
    const card = moodCard(mood, {
      download: (id) => ask("mood/download/", id),
      stop: (id) => ask("mood/download/stop/", id),
    }, mood.setIds.map((id) => names.get(id)).filter(Boolean));
    view.moodCards.set(mood.id, card);
    moodGrid.append(card.node);
  }
}

function selectTab(tab) {
  view.tab = tab;
  const place = placeOf(tab);
  history.replaceState(null, "", place);
  // The plug-in reopens the page where the person left it.
  ask("browse/", place.slice(1));
  render();
}

// -- loading ----------------------------------------------------------------------------------

let themeSent = false;

// The colours go to the instrument once the page has drawn its content (pictures included, for
// a moment at most), so the instrument takes them with the page that shows them.
async function sendThemeOnce() {
  if (themeSent) return;
  themeSent = true;
  const pictures = [...document.querySelectorAll(".art img")].map((image) => image.decode().catch(() => {}));
  await Promise.race([Promise.all(pictures), new Promise((resolve) => setTimeout(resolve, 1500))]);
  ask("theme/", themeJson(getComputedStyle(document.documentElement)));
}

// Whether this load has told the plug-in that nobody is signed in.
let signedOutReported = false;

// A page that shows its sign-in form without a session says so once per load, so the plug-in
// takes its signed-out screen at the first start as after a sign-out. The plug-in's "logout"
// event that follows only changes the state: it never asks again.
function reportSignedOut() {
  if (signedOutReported) return;
  signedOutReported = true;
  ask("logout/");
}

async function loadLibrary() {
  try {
    view.account = await currentAccount();
    if (view.account.signedIn && !state.signedOut) view.catalogue = await loadCatalogue();
    else if (!view.account.signedIn) reportSignedOut();
    clearProblem();
  } catch {
    showProblem("The library cannot be reached right now. Check that the content service is running.", true);
    render();
    sendThemeOnce();
    return;
  }
  if (view.catalogue !== null) buildCards();
  render();
  sendThemeOnce();
}

async function submitSignIn(event) {
  event.preventDefault();
  const name = $("sign-in-name").value.trim();
  const note = $("sign-in-note");
  if (!name) {
    note.textContent = "Enter a name to sign in.";
    $("sign-in-name").focus();
    return;
  }
  note.textContent = "Signing in…";
  try {
    const answer = await signIn(name);
    note.textContent = "";
    state.signedOut = false;
    await ask("authenticate/", answer.token);
    await loadLibrary();
  } catch (error) {
    note.textContent = error.message;
  }
}

async function signOutClicked(event) {
  event.preventDefault();
  await ask("logout/");
  await signOut();
  state.signedOut = true;
  render();
}

function start() {
  listen((name, detail) => {
    if (name === "downloaded") selectTab("downloaded");
    if (name.startsWith("kit-download-") && detail && typeof detail.kitId === "string") view.requested.delete(detail.kitId);
    const wasSignedOut = state.signedOut;
    reduce(state, name, detail);
    if (name === "logout" && !wasSignedOut) $("sign-in-name").value = "";
    render();
  });

  for (const button of document.querySelectorAll("[data-tab]")) {
    button.addEventListener("click", () => selectTab(button.dataset.tab));
  }
  $("search-field").addEventListener("input", (event) => {
    view.query = event.target.value.trim();
    render();
  });
  $("sign-in-form").addEventListener("submit", submitSignIn);
  $("sign-out").addEventListener("click", signOutClicked);
  $("problem-retry").addEventListener("click", loadLibrary);

  view.tab = tabFromLocation();
  // Where the page is and what is installed: the plug-in answers with events.
  ask("browse/", location.pathname.slice(1) + location.search);
  ask("kits");
  loadLibrary();
}

start();
