// The welcome page: it hands over the page's colours and reports where it is, as the library does.
import { request, themeJson } from "./plugin.js";

request("browse/", "onboarding-video");
request("theme/", themeJson(getComputedStyle(document.documentElement)));
