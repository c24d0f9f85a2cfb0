// Injected into a copy of the export for the latency bench (never into the shipped one). Once the
// sign-in page's mark has been moving for a while, times app-origin requests of a small file and of
// the largest script, and, for comparison from the same page, a data: address (the page alone) and
// a loopback server the bench runs, and reports through the probe build's message handler.
(function () {
  if (window.__kivoLatencyBench) return;
  window.__kivoLatencyBench = true;
  const ROUNDS = 40;
  const LOOPBACK = "http://127.0.0.1:47381/";  // latency_bench.mjs listens here
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const report = (value) => window.webkit.messageHandlers.kivoProbe.postMessage(JSON.stringify(value));
  const stats = (xs) => {
    const s = [...xs].sort((a, b) => a - b);
    return { median: s[Math.floor(s.length / 2)], p90: s[Math.floor(s.length * 0.9)], max: s[s.length - 1] };
  };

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
  run().catch((e) => report({ error: String(e) }));
})();
