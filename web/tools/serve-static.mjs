// Serves a static export on loopback with the same lookup order as the desktop
// host: the path, then path + ".html", then path + "/index.html"; else 404.html.
// `replace` swaps texts in the text files served: browser tests build one export against a
// stand-in backend address and point each server at a backend of its own.
import { createServer } from "node:http";
import { readFile, stat } from "node:fs/promises";
import { join, normalize, extname } from "node:path";

const TYPES = {
  ".html": "text/html; charset=utf-8", ".js": "text/javascript; charset=utf-8", ".css": "text/css; charset=utf-8",
  ".json": "application/json", ".txt": "text/plain; charset=utf-8", ".svg": "image/svg+xml", ".png": "image/png",
  ".ico": "image/x-icon", ".woff2": "font/woff2", ".webp": "image/webp", ".mp3": "audio/mpeg", ".wav": "audio/wav",
};

async function isFile(path) {
  try { return (await stat(path)).isFile(); } catch { return false; }
}

const TEXT_FILES = new Set([".html", ".js", ".css", ".json", ".txt"]);

async function fileBody(file, replace) {
  const bytes = await readFile(file);
  if (!replace.length || !TEXT_FILES.has(extname(file))) return bytes;
  return replace.reduce((text, [from, to]) => text.replaceAll(from, to), bytes.toString("utf8"));
}

/** @param {{ host?: string, replace?: [string, string][] }} [options] */
export function startStaticServer(root, port = 0, { host = "127.0.0.1", replace = [] } = {}) {
  const server = createServer(async (req, res) => {
    let path;
    try { path = decodeURIComponent(new URL(req.url, "http://x").pathname); } catch { res.writeHead(400).end(); return; }
    const safe = normalize(path).replace(/^(\.\.[/\\])+/, "");
    const candidates = [safe, safe + ".html", join(safe, "index.html")].map((p) => join(root, p));
    for (const file of candidates) {
      if (file.startsWith(root) && (await isFile(file))) {
        res.writeHead(200, { "content-type": TYPES[extname(file)] ?? "application/octet-stream" });
        res.end(await fileBody(file, replace));
        return;
      }
    }
    res.writeHead(404, { "content-type": TYPES[".html"] });
    res.end(await fileBody(join(root, "404.html"), replace).catch(() => "not found"));
  });
  return new Promise((resolve) => server.listen(port, host, () => resolve(server)));
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const [root = "out", port = "3200"] = process.argv.slice(2);
  const server = await startStaticServer(join(process.cwd(), root), Number(port));
  console.log(`front end on http://127.0.0.1:${server.address().port}/`);
}
