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
