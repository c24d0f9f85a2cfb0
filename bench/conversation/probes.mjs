// In the watcher's and the sender's pages of the profile benches: the texts shown in
// the newest rows (each marked in the trace), the long frames, and a send as a user
// makes it; and the two members' pages they watch.
import { PASSPHRASE, sealingCore, seed, twoMembers } from "./history.mjs";

/**
 * Handed to page.evaluate before the probes: `window.__lastRows(n)`, the list's last n
 * rows in order, found from its end (rows stand in the list, or in blocks in it; the
 * typing row comes last), so that a probe that looks on every change of the page costs
 * the same in a long list as in a short one.
 */
export function rowLook() {
  window.__lastRows = (n) => {
    const out = [];
    const take = (el) => {
      if (el.classList.contains("msg") && !el.classList.contains("typing-row")) out.push(el);
    };
    for (let el = document.querySelector(".convo-rows")?.lastElementChild; el && out.length < n; el = el.previousElementSibling) {
      if (!el.classList.contains("msg-block")) take(el);
      else for (let row = el.lastElementChild; row && out.length < n; row = row.previousElementSibling) take(row);
    }
    return out.reverse();
  };
}

/** Handed to page.evaluate after `rowLook`, so it stands alone. */
export function probes() {
  const seen = new Map();
  new MutationObserver(() => {
    const now = performance.now();
    for (const row of window.__lastRows(12)) {
      const text = row.querySelector(".bubble:not(.sealed)")?.textContent;
      if (text && !seen.has(text)) {
        seen.set(text, now);
        performance.mark("row shown");
      }
    }
  }).observe(document.body, { subtree: true, childList: true, characterData: true });
  const frames = [];
  new PerformanceObserver((list) => frames.push(...list.getEntries())).observe({ type: "long-animation-frame", buffered: false });
  const untilFrame = (test) => new Promise((resolve) => { const tick = () => (test() ? resolve() : requestAnimationFrame(tick)); tick(); });
  const setText = (el, text) => {
    Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value").set.call(el, text);
    el.dispatchEvent(new Event("input", { bubbles: true }));
  };
  window.__p = {
    seen,
    frames,
    async send(text) {
      const field = document.querySelector(".composer textarea");
      setText(field, text);
      await untilFrame(() => field.value === text && !document.querySelector(".composer .send[disabled]"));
      field.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true, cancelable: true }));
      await untilFrame(() => field.value === "" && !document.querySelector(".convo-rows > .msg.pending, .convo-rows > .msg-block > .msg.pending"));
    },
  };
}

/**
 * Handed to page.evaluate on a static page beside the bench's: the wall-clock spans
 * between its frame callbacks over 50 ms, in `window.__gaps`. Such a gap in the same span
 * as a long frame of the bench's page is the machine or the browser stalling.
 */
export function frameGaps() {
  const gaps = [];
  let last = performance.now();
  const tick = (at) => {
    if (at - last > 50) gaps.push({ from: performance.timeOrigin + last, ms: at - last });
    last = at;
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
  window.__gaps = gaps;
}

/**
 * Two members in a loop of 300 sealed messages, both with it open and the probes in
 * their pages: `a` sends, `b` watches. `run` tells this run's texts from earlier ones.
 */
export async function watchedLoop({ appUrl, backend, page }, label) {
  const { openConversation } = await import("../../web/tests/browser/conversationDriver.mjs");
  const P = await sealingCore();
  const a = await page();
  const b = await page();
  const { ada, bo, loopId } = await twoMembers(a, b, appUrl, backend.url, label);
  await openConversation(a, appUrl, loopId, "Long desk");
  await seed(P, [ada, bo], loopId, 300, "history");
  await openConversation(a, appUrl, loopId, "Long desk");
  await openConversation(b, appUrl, loopId, "Long desk");
  for (const p of [a, b]) {
    await p.evaluate(rowLook);
    await p.evaluate(probes);
  }
  return { a, b, run: Date.now().toString(36) };
}

/**
 * The sender's two conversations side by side: Ada in a 14-row duet with Bo and, in a
 * second browser, in a loop of 500 stored messages (200 listed) that Bo also has open.
 */
export async function senderPair({ appUrl, backend, page }, label) {
  const { signIn } = await import("../../web/tests/browser/accountsDriver.mjs");
  const { openConversation } = await import("../../web/tests/browser/conversationDriver.mjs");
  const P = await sealingCore();
  const a = await page();
  const b = await page();
  const { ada, bo, boId, companyId, loopId, adaEmail } = await twoMembers(a, b, appUrl, backend.url, label);
  const duetId = await ada.mutation("spaces:openDuet", { companyId, withUserId: boId });
  // Opening each space once makes its key and passes it to the other member.
  await openConversation(a, appUrl, duetId, `Bo ${label}`);
  await openConversation(a, appUrl, loopId, "Long desk");
  await seed(P, [ada, bo], loopId, 500, "history");
  await seed(P, [ada, bo], duetId, 14, "duet");

  // Ada has two browsers, one per conversation (each a visible page); Bo watches the loop.
  const aDuet = a;
  const aLoop = await page();
  await signIn(aLoop, appUrl, { email: adaEmail });
  await aLoop.getByRole("heading", { name: "Unlock your messages" }).waitFor({ timeout: 60000 });
  await aLoop.getByLabel("Encryption passphrase").fill(PASSPHRASE);
  await aLoop.getByRole("button", { name: "Unlock" }).click();
  await aLoop.waitForURL((url) => !url.pathname.startsWith("/signin"), { timeout: 60000 });
  await openConversation(aDuet, appUrl, duetId, `Bo ${label}`);
  await openConversation(aLoop, appUrl, loopId, "Long desk");
  await openConversation(b, appUrl, loopId, "Long desk");
  return { ada, aDuet, aLoop, b, duetId, loopId };
}
