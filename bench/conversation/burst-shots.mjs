// Screenshots of the watcher's page during and after a burst into a 300-message
// loop, to look at what a reader sees (rows, divider, pill, receipts) while it fills,
// and the watcher's page after it in the dark scheme, where the conversation's glow shows.
//   node bench/conversation/burst-shots.mjs [burst] [dir]    (defaults 40, /tmp)
import { nextBuild } from "../../web/tools/next-build.mjs";
import { onStack } from "./stack.mjs";
import { watchedLoop } from "./probes.mjs";

const burst = Number(process.argv[2] ?? 40);
const dir = process.argv[3] ?? "/tmp";
const distDir = `out-bench-shots-${process.pid}`;

await onStack({ distDir, build: nextBuild, initScript: () => {} }, async (stack) => {
  const { a, b, run } = await watchedLoop(stack, "Shots");
  for (let i = 0; i < burst; i++) {
    await a.evaluate((t) => window.__p.send(t), `shot ${run} ${i}`);
    if (i === Math.floor(burst / 2)) await b.screenshot({ path: `${dir}/during.png` });
  }
  await b.waitForFunction((t) => window.__p.seen.has(t), `shot ${run} ${burst - 1}`, { timeout: 60000 });
  await new Promise((r) => setTimeout(r, 1500));
  await b.screenshot({ path: `${dir}/after.png` });
  // Whether the watcher is still at the end: the newest row's text and how far the end is.
  const end = await b.evaluate(() => {
    const area = document.querySelector(".convo-scroll");
    const rows = document.querySelectorAll(".convo-rows > .msg:not(.typing-row), .convo-rows > .msg-block > .msg");
    return { below: Math.round(area.scrollHeight - area.scrollTop - area.clientHeight), last: rows[rows.length - 1]?.querySelector(".bubble")?.textContent, rows: rows.length };
  });
  console.log(`after the burst: ${end.rows} rows, the last "${end.last}", ${end.below} px below the view`);
  await a.screenshot({ path: `${dir}/sender-after.png` });
  await b.emulateMedia({ colorScheme: "dark" });
  await new Promise((r) => setTimeout(r, 500));
  await b.screenshot({ path: `${dir}/after-dark.png` });
  console.log(`screenshots in ${dir}: during.png, after.png, sender-after.png, after-dark.png`);
});
process.exit(0);
