// The welcome page: it reports where it is, and hands over its colours once its picture shows.
import { request, themeJson } from "./plugin.js";

request("browse/", "onboarding-video");
const picture = document.querySelector(".welcome-picture").decode().catch(() => {});
Promise.race([picture, new Promise((resolve) => setTimeout(resolve, 1500))])
  .then(() => request("theme/", themeJson(getComputedStyle(document.documentElement))));
