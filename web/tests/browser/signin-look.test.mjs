// The sign-in page's type, fields and buttons as the browser computes them, light and dark.
// The page styles its buttons and inputs with utilities only, so this catches any base rule
// that outranks them; phones get 16px field text.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { APP_URL, launchBrowser, screenshot } from "./browser.mjs";

const TOKENS = {
  light: { muted: "rgb(110, 104, 136)", surface: "rgb(255, 255, 255)", line2: "rgb(221, 221, 229)", solidBg: "rgb(27, 24, 48)", solidInk: "rgb(255, 255, 255)", warn: "rgb(225, 29, 72)" },
  dark: { muted: "rgb(147, 141, 174)", surface: "rgb(23, 21, 31)", line2: "rgb(52, 48, 76)", solidBg: "rgb(241, 239, 250)", solidInk: "rgb(14, 13, 22)", warn: "rgb(251, 113, 133)" },
};

const field = (t) => ({
  height: "44px",
  borderTopLeftRadius: "12px",
  paddingLeft: "14px",
  paddingRight: "14px",
  fontSize: "14.5px",
  outlineStyle: "none",
  backgroundColor: t.surface,
  borderTopWidth: "1px",
  borderTopColor: t.line2,
});

// [what, locator, expected computed style]
const LOOK = (page, t) => [
  ["heading", page.getByRole("heading", { name: "Sign in" }), { fontSize: "26px", fontWeight: "600", letterSpacing: "-0.78px", marginBottom: "6px" }],
  ["tagline", page.getByText("Duets, Loops and the Commons"), { fontSize: "14.5px", color: t.muted, marginBottom: "28px" }],
  ["e-mail", page.getByPlaceholder("you@korvel.com"), field(t)],
  ["password", page.getByPlaceholder("Password"), field(t)],
  ["submit", page.getByRole("button", { name: "Sign in" }), { height: "44px", borderTopLeftRadius: "12px", marginTop: "4px", fontSize: "14.5px", fontWeight: "500", backgroundColor: t.solidBg, color: t.solidInk }],
  ["switch", page.getByRole("button", { name: "No account? Create one" }), { fontSize: "13.5px", color: t.muted, marginTop: "20px" }],
];

function computed(locator, expected) {
  return locator.evaluate((el, props) => {
    const style = getComputedStyle(el);
    return Object.fromEntries(props.map((p) => [p, style[p]]));
  }, Object.keys(expected));
}

let context;
let page;
before(async () => {
  context = await launchBrowser();
  page = await context.newPage();
  await page.goto(APP_URL + "/signin");
  await page.getByRole("heading", { name: "Sign in" }).waitFor();
});
after(() => context?.close());

describe("the sign-in page", () => {
  for (const scheme of ["light", "dark"]) {
    it(`renders its type and fields as designed in ${scheme}`, async () => {
      await page.emulateMedia({ colorScheme: scheme });
      for (const [what, locator, expected] of LOOK(page, TOKENS[scheme])) {
        assert.deepEqual(await computed(locator, expected), expected, what);
      }
      await screenshot(page, `signin-look-${scheme}`);
    });
  }

  it("dims the submit button while it is disabled", async () => {
    const submit = page.getByRole("button", { name: "Sign in" });
    await submit.evaluate((b) => (b.disabled = true));
    assert.equal(await submit.evaluate((b) => getComputedStyle(b).opacity), "0.6");
    await submit.evaluate((b) => (b.disabled = false));
  });

  it("shows a refused sign-in in small warning type", async () => {
    await page.emulateMedia({ colorScheme: "light" });
    await page.getByPlaceholder("you@korvel.com").fill(`nobody.${Date.now().toString(36)}@korvel.test`);
    await page.getByPlaceholder("Password").fill("not the password");
    await page.getByRole("button", { name: "Sign in" }).click();
    // (The router's own announcer is an alert too: pick the page's by its text.)
    const alert = page.getByRole("alert").filter({ hasText: "That email and password do not match an account." });
    await alert.waitFor();
    const expected = { fontSize: "13px", color: TOKENS.light.warn, marginTop: "12px" };
    assert.deepEqual(await computed(alert, expected), expected);
  });

  it("gives phones 16px field text and wide screens the page's 14.5px", async () => {
    const email = page.getByPlaceholder("you@korvel.com");
    await page.setViewportSize({ width: 767, height: 820 });
    assert.equal(await email.evaluate((e) => getComputedStyle(e).fontSize), "16px");
    await page.setViewportSize({ width: 768, height: 820 });
    assert.equal(await email.evaluate((e) => getComputedStyle(e).fontSize), "14.5px");
  });
});
