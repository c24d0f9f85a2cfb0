// Injected into a copy of the export for the window benchmarks (never into the shipped one). It
// asks the bench's loopback server what to do (synchronously, before the front end's scripts
// run) and reports through the probe build's message handler:
//   latency       once the sign-in page's mark has been moving for a while, times app-origin
//                 requests of a small file and of the largest script, and, for comparison from
//                 the same page, a data: address (the page alone) and the loopback server
//   keys          focuses the sign-in page's e-mail field and says where it is
//   conversation  talks to the bench's backend instead of the built-in address, signs up, sets
//                 up a company and encryption as a person would, opens the loop the bench makes
//                 and sends three messages, then leaves the page alone
(function () {
  if (window.__kivoWindowBench) return;
  window.__kivoWindowBench = true;
  const ROUNDS = 40;
  const LOOPBACK = "http://127.0.0.1:47381/";  // the window benchmarks listen here
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const report = (value) => window.webkit.messageHandlers.kivoProbe.postMessage(JSON.stringify(value));
  const stats = (xs) => {
    const s = [...xs].sort((a, b) => a - b);
    return { median: s[Math.floor(s.length / 2)], p90: s[Math.floor(s.length * 0.9)], max: s[s.length - 1] };
  };

  let task = { task: "latency" };
  try {
    const xhr = new XMLHttpRequest();
    xhr.open("GET", LOOPBACK + "task", false);
    xhr.send();
    if (xhr.status === 200) task = JSON.parse(xhr.responseText);
  } catch {}

  async function timed(url) {
    const start = performance.now();
    const res = await fetch(url, { cache: "no-store" });
    const bytes = (await res.arrayBuffer()).byteLength;
    return { ms: performance.now() - start, bytes, ok: res.ok };
  }

  async function run() {
    while (location.pathname !== "/signin" || !document.querySelector("canvas, svg")) await sleep(100);
    await sleep(3000);  // let the mark settle into its loop
    let frames = 0;
    let counting = true;
    const tick = () => { frames++; if (counting) requestAnimationFrame(tick); };
    requestAnimationFrame(tick);
    const sizes = [];
    for (const s of document.querySelectorAll("script[src]")) {
      const path = new URL(s.src).pathname;
      if (path.endsWith(".js")) sizes.push([path, (await timed(path)).bytes]);
    }
    sizes.sort((a, b) => b[1] - a[1]);
    const targets = { small: "/signin.txt", large: sizes[0][0], data: "data:text/plain,kivo", loopback: LOOPBACK };
    const out = { reducedMotion: matchMedia("(prefers-reduced-motion: reduce)").matches, files: {} };
    const started = performance.now();
    for (const [kind, path] of Object.entries(targets)) {
      const times = [];
      let bytes = 0;
      for (let i = 0; i < ROUNDS; i++) {
        const t = await timed(path.startsWith("data:") ? path : `${path}?round=${i}`).catch(() => null);
        if (!t && kind === "loopback") break;  // nothing listens: the bench reports it as skipped
        if (!t || !t.ok) throw new Error(`${path} failed`);
        times.push(t.ms);
        bytes = t.bytes;
        await sleep(25);  // requests arrive between frames, as a page's own would
      }
      if (times.length) out.files[kind] = { path, bytes, ...stats(times) };
    }
    counting = false;
    out.framesPerSecond = frames / ((performance.now() - started) / 1000);
    report(out);
  }
  async function until(check, what, ms = 120000) {
    const end = Date.now() + ms;
    for (;;) {
      const v = check();
      if (v) return v;
      if (Date.now() > end) throw new Error("timed out waiting for " + what);
      await sleep(100);
    }
  }

  async function focusField() {
    const field = await until(() => location.pathname === "/signin" && document.querySelector("input[type=email]"), "the sign-in form", 300000);
    await sleep(3000);  // let the page settle (and the mark into its loop, where it moves)
    field.focus();
    const r = field.getBoundingClientRect();
    report({ field: { x: r.x, y: r.y, width: r.width, height: r.height }, focused: document.activeElement === field });
  }

  // The export talks to its built-in backend address; the bench's backend listens elsewhere.
  function talkTo(address) {
    const from = "127.0.0.1:3210";
    const Socket = window.WebSocket;
    window.WebSocket = class extends Socket {
      constructor(url, protocols) { super(String(url).replace(from, address), protocols); }
    };
    const fetch0 = window.fetch.bind(window);
    window.fetch = (input, init) => fetch0(typeof input === "string" ? input.replace(from, address) : input, init);
  }

  const visible = (el) => el && el.getClientRects().length > 0;
  const byText = (selector, text) => [...document.querySelectorAll(selector)].find((el) => visible(el) && el.textContent.trim().startsWith(text));
  const labelled = (text) => byText("label", text)?.querySelector("input, textarea");
  const fill = (el, value) => {
    const proto = el instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
    Object.getOwnPropertyDescriptor(proto, "value").set.call(el, value);
    el.dispatchEvent(new Event("input", { bubbles: true }));
  };
  const press = (el) => { el.click(); return true; };
  const token = () => {
    for (let i = 0; i < localStorage.length; i++) if (localStorage.key(i).startsWith("__convexAuthJWT")) return localStorage.getItem(localStorage.key(i));
    return null;
  };

  // One screen at a time, whichever shows: the steps survive a page load.
  async function converse() {
    const passphrase = "plum orchid lantern 42";
    let askedForLoop = false;
    let sent = 0;
    const email = `bench-${Date.now()}@korvel.com`;
    for (const end = Date.now() + 600000; Date.now() < end; await sleep(250)) {
      const q = (s) => document.querySelector(s);
      const composer = q("textarea[aria-label^='Message ']");
      if (composer && !composer.disabled) {
        if (sent === 3) {
          await sleep(2000);
          report({ stage: "conversation", path: location.pathname + location.search });
          return;
        }
        fill(composer, "Bench message " + (sent + 1));
        await sleep(100);
        const send = q("button[aria-label='Send']");
        if (send && !send.disabled) { press(send); sent++; await sleep(600); }
        continue;
      }
      const loop = q("a[href^='/s?id=']");
      if (loop && visible(loop)) { press(loop); await sleep(1000); continue; }
      if (q("input[placeholder='Your name']")) {
        fill(q("input[placeholder='Your name']"), "Bench Person");
        fill(q("input[type=email]"), email);
        fill(q("input[placeholder='Password']"), "correct horse battery");
        press(byText("button", "Create account"));
        // One attempt at a time: a loaded machine takes its time over the password.
        await until(() => !q("input[placeholder='Your name']") || q("[role=alert]"), "the account", 180000);
      } else if (q("input[type=email]") && byText("button", "No account? Create one")) {
        press(byText("button", "No account? Create one"));
      } else if (q("input[placeholder='e.g. Korvel']")) {
        fill(q("input[placeholder='e.g. Korvel']"), "Bench Company");
        await sleep(100);
        press(byText("button", "Create company"));
        await until(() => !q("input[placeholder='e.g. Korvel']") || q("[role=alert]"), "the company", 180000);
      } else if (labelled("Encryption passphrase")) {
        fill(labelled("Encryption passphrase"), passphrase);
        fill(labelled("Type it again"), passphrase);
        const ack = q(".enc-ack input[type=checkbox]");
        if (ack && !ack.checked) press(ack);
        await sleep(100);
        press(byText("button", "Turn on encryption"));
        await until(() => !labelled("Encryption passphrase") || q("[role=alert]"), "the encryption set-up", 180000);
      } else if (byText("h1, h2", "Welcome to Kivo") || byText("h1, h2", "Pick how messages look")) {
        const next = byText("button", "Continue") || byText("button", "Start chatting");
        const name = q(".onboard-card input");
        if (next && !next.disabled && (!name || name.value)) press(next);
        await sleep(800);
      } else if (!askedForLoop && location.pathname === "/" && byText("a", "Notes") && token()) {
        askedForLoop = true;
        report({ stage: "home", token: token() });
      }
    }
    throw new Error("the conversation never opened (at " + location.pathname + ")");
  }

  const tasks = { latency: run, keys: focusField, conversation: converse };
  report({ task: task.task, at: location.pathname });
  if (task.backend) talkTo(task.backend);
  tasks[task.task]?.().catch((e) => report({ error: String(e) }));
})();
