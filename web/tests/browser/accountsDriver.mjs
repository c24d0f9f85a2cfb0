// Drives the accounts screens as a person would, for the browser tests and the benchmark.
import { ConvexHttpClient } from "convex/browser";
import { makeFunctionReference } from "convex/server";

export const PASSWORD = "correct horse battery";

export async function signUp(page, appUrl, { name, email, password = PASSWORD, next }) {
  await page.goto(appUrl + "/signin" + (next ? "?next=" + encodeURIComponent(next) : ""));
  await page.getByRole("button", { name: "No account? Create one" }).click();
  await page.getByPlaceholder("Your name").fill(name);
  await page.getByPlaceholder("you@korvel.com").fill(email);
  await page.getByPlaceholder("Password").fill(password);
  await page.getByRole("button", { name: "Create account" }).click();
}

export async function signIn(page, appUrl, { email, password = PASSWORD, next }) {
  await page.goto(appUrl + "/signin" + (next ? "?next=" + encodeURIComponent(next) : ""));
  await page.getByPlaceholder("you@korvel.com").fill(email);
  await page.getByPlaceholder("Password").fill(password);
  await page.getByRole("button", { name: "Sign in" }).click();
}

/** A backend client signed in as the page's user, for set-up steps no screen offers yet. */
export async function clientAs(page, backendUrl) {
  const token = await page.evaluate(() => {
    for (let i = 0; i < localStorage.length; i++) {
      const key = localStorage.key(i);
      if (key.startsWith("__convexAuthJWT")) return localStorage.getItem(key);
    }
    return null;
  });
  if (!token) throw new Error("the page holds no access token");
  const client = new ConvexHttpClient(backendUrl);
  client.setAuth(token);
  return {
    query: (name, args) => client.query(makeFunctionReference(name), args),
    mutation: (name, args) => client.mutation(makeFunctionReference(name), args),
  };
}

/** From the onboarding screen to the home page: keeps the suggested name and shape, sets up the key. */
export async function onboard(page, appUrl, passphrase = "plum orchid lantern 42") {
  await page.getByRole("heading", { name: "Welcome to Kivo" }).waitFor();
  await page.waitForFunction(() => (document.querySelector(".onboard-card input")?.value ?? "") !== "");
  await page.getByRole("button", { name: "Continue" }).click();
  await page.getByRole("heading", { name: "Pick how messages look" }).waitFor();
  await page.getByRole("button", { name: "Continue" }).click();
  await page.getByLabel("Encryption passphrase").fill(passphrase);
  await page.getByLabel("Type it again").fill(passphrase);
  await page.getByText("I understand no one can reset this passphrase for me.").click();
  await page.getByRole("button", { name: "Turn on encryption" }).click();
  // The page is under the app's address already; onboarding is over once it leaves /welcome.
  await page.waitForURL((url) => url.href.startsWith(appUrl) && !url.pathname.startsWith("/welcome"), { timeout: 30000 });
}

/** A new account that starts a company and onboards into it. */
export async function founder(page, appUrl, who, company) {
  await signUp(page, appUrl, { ...who, next: "/welcome" });
  await page.getByPlaceholder("e.g. Korvel").fill(company);
  await page.getByRole("button", { name: "Create company" }).click();
  await onboard(page, appUrl);
}

/** A new account that joins by an invitation code and onboards. */
export async function joiner(page, appUrl, who, code) {
  await page.goto(`${appUrl}/join?invite=${code}`);
  await page.getByRole("button", { name: "Sign in to join" }).click();
  await page.getByRole("button", { name: "No account? Create one" }).click();
  await page.getByPlaceholder("Your name").fill(who.name);
  await page.getByPlaceholder("you@korvel.com").fill(who.email);
  await page.getByPlaceholder("Password").fill(PASSWORD);
  await page.getByRole("button", { name: "Create account" }).click();
  await page.getByRole("button", { name: /^Join / }).click();
  await onboard(page, appUrl);
}

/** Two new members of one new company, the first with a loop holding both; gives its id. */
export async function twoInALoop(first, second, { company, loop }) {
  await founder(first.page, first.appUrl, first.who, company);
  const firstApi = await clientAs(first.page, first.backendUrl);
  const { activeId: companyId } = await firstApi.query("companies:mine", {});
  await firstApi.mutation("invites:create", { companyId });
  const [{ code }] = await firstApi.query("invites:list", { companyId });
  await joiner(second.page, second.appUrl, second.who, code);
  const secondApi = await clientAs(second.page, second.backendUrl);
  const secondId = (await secondApi.query("keys:status", {})).userId;
  return await firstApi.mutation("spaces:create", { companyId, kind: "loop", name: loop, memberIds: [secondId] });
}
