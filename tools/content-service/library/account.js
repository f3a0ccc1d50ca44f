// The local account: any name signs in. The service keeps the session in a cookie and hands the
// page a token, which the page passes to the plug-in.

export async function currentAccount() {
  const response = await fetch("/account", { cache: "no-store" });
  if (!response.ok) throw new Error("the library answered " + response.status);
  return response.json();
}

// Resolves to { name, token }; throws an Error whose message a person can read.
export async function signIn(name) {
  let response;
  try {
    response = await fetch("/account/sign-in", {
      method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify({ name }),
    });
  } catch {
    throw new Error("The library cannot be reached. Try again in a moment.");
  }
  const answer = await response.json().catch(() => ({}));
  if (!response.ok) throw new Error(answer.error || "Signing in failed (" + response.status + ").");
  return answer;
}

export async function signOut() {
  try {
    await fetch("/account/sign-out", { method: "POST" });
  } catch {
    // The plug-in clears the page's cookies on its log-out as well.
  }
}
