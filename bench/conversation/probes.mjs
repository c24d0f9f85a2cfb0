// In the watcher's and the sender's pages of the profile benches: the texts shown in
// the newest rows (each marked in the trace), the long frames, and a send as a user
// makes it; and the two members' pages they watch.
import { sealingCore, seed, twoMembers } from "./history.mjs";

/** Handed to page.evaluate, so it stands alone. */
export function probes() {
  const seen = new Map();
  new MutationObserver(() => {
    const now = performance.now();
    const rows = document.querySelectorAll(".convo-rows > .msg:not(.typing-row)");
    for (let i = Math.max(0, rows.length - 12); i < rows.length; i++) {
      const text = rows[i].querySelector(".bubble:not(.sealed)")?.textContent;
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
      await untilFrame(() => field.value === "" && !document.querySelector(".convo-rows > .msg.pending"));
    },
  };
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
  for (const p of [a, b]) await p.evaluate(probes);
  return { a, b, run: Date.now().toString(36) };
}
