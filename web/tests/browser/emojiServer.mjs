// A stand-in for the animated-emoji service on loopback: a few small Lottie
// animations of our own making (a coloured disc that grows in one second), one per
// emoji code-point path, and a log of what was asked for.
import { createServer } from "node:http";

const COLOURS = { "1f44d": [1, 0.6, 0.1], "1f525": [0.9, 0.2, 0.1], "1f64f": [0.3, 0.5, 1], "1f389": [0.6, 0.3, 0.9] };

/** A one-second Lottie of a disc in `rgb` (0..1) growing from a fifth to full size. */
export function discAnimation(rgb) {
  const still = (k) => ({ a: 0, k });
  return {
    v: "5.7.4", fr: 30, ip: 0, op: 30, w: 112, h: 112, nm: "disc", ddd: 0, assets: [],
    layers: [{
      ddd: 0, ind: 1, ty: 4, nm: "disc", sr: 1, ao: 0, ip: 0, op: 30, st: 0, bm: 0,
      ks: {
        o: still(100), r: still(0), p: still([56, 56, 0]), a: still([0, 0, 0]),
        s: { a: 1, k: [{ t: 0, s: [20, 20, 100], i: { x: [0.5], y: [1] }, o: { x: [0.5], y: [0] } }, { t: 30, s: [100, 100, 100] }] },
      },
      shapes: [{
        ty: "gr", nm: "g",
        it: [
          { ty: "el", nm: "e", d: 1, p: still([0, 0]), s: still([96, 96]) },
          { ty: "fl", nm: "f", c: still([...rgb, 1]), o: still(100), r: 1 },
          { ty: "tr", p: still([0, 0]), a: still([0, 0]), s: still([100, 100]), r: still(0), o: still(100) },
        ],
      }],
    }],
  };
}

export function startEmojiServer(port = 0, host = "127.0.0.1") {
  const asked = [];
  const server = createServer((req, res) => {
    const headers = { "access-control-allow-origin": "*" };
    if (req.url === "/asked") {
      res.writeHead(200, { ...headers, "content-type": "application/json" }).end(JSON.stringify(asked));
      return;
    }
    asked.push(req.url);
    const m = /^\/s\/e\/notoemoji\/latest\/([0-9a-f_]+)\/lottie\.json$/.exec(req.url ?? "");
    const rgb = m && COLOURS[m[1]];
    if (!rgb) {
      res.writeHead(404, headers).end();
      return;
    }
    res.writeHead(200, { ...headers, "content-type": "application/json" }).end(JSON.stringify(discAnimation(rgb)));
  });
  return new Promise((resolve) => {
    server.listen(port, host, () => resolve({ url: `http://${host}:${server.address().port}`, close: () => server.close() }));
  });
}
