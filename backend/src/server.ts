// HTTP front door: health, the function-call API used by plain request clients,
// file upload and serving, HTTP actions under the site prefix, and the sync socket.
// It listens from the start; until the functions are loaded it holds requests and
// socket upgrades (health answers at once), so a client that connects during a
// restart is served as soon as the backend is ready instead of being turned away.
import http from "node:http";
import { statSync } from "node:fs";
import { WebSocketServer } from "ws";
import type { Runtime, Identity, Outcome, JSONValue } from "./runtime.js";
import type { SyncServer } from "./sync.js";
import { AuthError, type TokenVerifier } from "./auth.js";
import { HttpError, readBody, readJson, dropRest } from "./http/body.js";
import { receiveFile, fileHeaders, sendFile } from "./http/files.js";
import type { Origins } from "./http/origins.js";
import { MAX_MESSAGE_BYTES, MAX_UPLOAD_BYTES } from "./input/limits.js";
import { cut } from "./input/echo.js";
import { isDiskFull, logFailure } from "./failures.js";
import { FrameDecoder } from "./input/frames.js";

export const SITE_PREFIX = "/http";
const MAX_HTTP_ACTION_BODY = 20 * 1024 * 1024;
const UDF_FAILED = 560;
const DISK_FULL = new HttpError(507, "The server's disk is full: the file could not be stored. Try again once space was freed.");

export type ServerParts = {
  runtime: () => Runtime | null;
  sync: () => SyncServer | null;
  verifier: () => TokenVerifier | null;
  /** Settles once the runtime, sync server and verifier are in place. */
  ready: Promise<void>;
  origins: Origins;
  log: (line: string) => void;
};

export function createHttpServer(parts: ServerParts) {
  const { origins } = parts;
  const wss = new WebSocketServer({ noServer: true, maxPayload: MAX_MESSAGE_BYTES });
  const decoder = new FrameDecoder(parts.log);

  function sendJson(req: http.IncomingMessage, res: http.ServerResponse, status: number, body: unknown) {
    const text = JSON.stringify(body);
    res.writeHead(status, { ...origins.cors(req), "Content-Type": "application/json", "Content-Length": Buffer.byteLength(text) });
    res.end(text);
  }

  const server = http.createServer((req, res) => {
    handle(req, res).catch((e) => {
      if (!(e instanceof HttpError)) logFailure(parts.log, "request failed", e);
      const error = e instanceof HttpError ? e : isDiskFull(e) ? DISK_FULL : null;
      const status = error?.status ?? 500;
      if (status === 413 || status === 507) dropRest(req);
      if (!res.headersSent) sendJson(req, res, status, { code: status === 500 ? "InternalServerError" : status === 507 ? "DiskFull" : "BadRequest", message: error?.message ?? "Internal server error" });
      else res.destroy();
    });
  });

  async function identityOf(req: http.IncomingMessage): Promise<Identity | null> {
    const header = req.headers.authorization;
    if (!header) return null;
    const match = /^Bearer\s+(.+)$/i.exec(header);
    if (!match) throw new HttpError(401, "Unsupported authorization header.");
    try {
      return await parts.verifier()!.verify(match[1].trim());
    } catch (e) {
      throw new HttpError(401, e instanceof AuthError ? e.message : "Could not verify the token.");
    }
  }

  async function callFunction(req: http.IncomingMessage, res: http.ServerResponse, kind: "query" | "mutation" | "action") {
    const runtime = parts.runtime()!;
    const identity = await identityOf(req);
    const body = await readJson(req, MAX_MESSAGE_BYTES, decoder);
    if (!body || typeof body !== "object" || Array.isArray(body) || typeof body.path !== "string") {
      throw new HttpError(400, "The request needs a function `path`.");
    }
    const path = body.path;
    let args: JSONValue = body.args ?? {};
    if (Array.isArray(body.args)) {
      if (body.args.length !== 1) throw new HttpError(400, "Function arguments must be a one-element array.");
      args = body.args[0];
    }
    let outcome: Outcome;
    if (kind === "query") outcome = await runtime.runQuery(path, args, identity);
    else if (kind === "mutation") outcome = await runtime.runMutation(path, args, identity);
    else outcome = await runtime.runAction(path, args, identity, false, req.socket.remoteAddress ?? "unknown");
    if (outcome.ok) sendJson(req, res, 200, { status: "success", value: outcome.value, logLines: [] });
    else sendJson(req, res, UDF_FAILED, { status: "error", errorMessage: outcome.message, ...(outcome.data !== undefined ? { errorData: outcome.data } : {}), logLines: [] });
  }

  async function httpAction(req: http.IncomingMessage, res: http.ServerResponse, url: URL) {
    const runtime = parts.runtime()!;
    const identity = await identityOf(req);
    const hasBody = req.method !== "GET" && req.method !== "HEAD";
    const body = hasBody ? await readBody(req, MAX_HTTP_ACTION_BODY) : undefined;
    const headers = new Headers();
    for (const [k, v] of Object.entries(req.headers)) {
      if (v === undefined) continue;
      for (const item of Array.isArray(v) ? v : [v]) headers.append(k, item);
    }
    const request = new Request(url.href, { method: req.method, headers, body: body && body.length ? new Uint8Array(body) : undefined });
    const routePath = url.pathname.slice(SITE_PREFIX.length) || "/";
    const response = await runtime.runHttp(request, routePath, identity);
    const outHeaders: Record<string, string | string[]> = {};
    response.headers.forEach((value, key) => {
      if (key === "set-cookie") return;
      outHeaders[key] = value;
    });
    const cookies = response.headers.getSetCookie?.() ?? [];
    if (cookies.length) outHeaders["set-cookie"] = cookies;
    if (!response.headers.has("access-control-allow-origin")) Object.assign(outHeaders, origins.cors(req));
    const bytes = Buffer.from(await response.arrayBuffer());
    res.writeHead(response.status, outHeaders);
    res.end(req.method === "HEAD" ? undefined : bytes);
  }

  async function upload(req: http.IncomingMessage, res: http.ServerResponse, url: URL) {
    const runtime = parts.runtime()!;
    const grant = runtime.readUploadToken(url.searchParams.get("token"));
    if (!grant) throw new HttpError(401, "This upload address is invalid or has expired.");
    if (!runtime.takeUpload(grant)) throw new HttpError(410, "This upload address has been used already. Ask for a new one.");
    const received = await receiveFile(req, runtime.incomingFiles, Math.min(grant.limit, MAX_UPLOAD_BYTES));
    const type = req.headers["content-type"];
    const storageId = await runtime.adoptFile(received, typeof type === "string" && type ? type : null, grant);
    sendJson(req, res, 200, { storageId });
  }

  function serveFile(req: http.IncomingMessage, res: http.ServerResponse, id: string) {
    const runtime = parts.runtime()!;
    const doc = runtime.store.tableOfId(id) === "_storage" ? runtime.store.get(id) : null;
    if (!doc) throw new HttpError(404, "File not found.");
    const file = runtime.filePath(id);
    let size: number;
    try {
      size = statSync(file).size;
    } catch {
      throw new HttpError(404, "File not found.");
    }
    const type = typeof doc.contentType === "string" ? doc.contentType : null;
    sendFile(req, res, file, { ...origins.cors(req), ...fileHeaders(type, size) });
  }

  async function handle(req: http.IncomingMessage, res: http.ServerResponse) {
    const url = new URL(req.url ?? "/", `http://${req.headers.host ?? "127.0.0.1"}`);
    if (req.method === "OPTIONS" && !url.pathname.startsWith(SITE_PREFIX + "/")) {
      res.writeHead(204, origins.cors(req));
      return res.end();
    }
    if (url.pathname === "/health" || url.pathname === "/version") {
      const ready = parts.runtime() !== null;
      return sendJson(req, res, ready ? 200 : 503, { status: ready ? "ok" : "starting", ...(ready ? parts.sync()?.stats() : {}) });
    }
    // A page from a foreign origin can send a simple POST without asking first: nothing it sends runs.
    if (!origins.allows(req.headers.origin) && url.pathname.startsWith("/api/")) {
      throw new HttpError(403, "This origin may not use the backend.");
    }
    await parts.ready;
    if (url.pathname.startsWith(SITE_PREFIX + "/") || url.pathname === SITE_PREFIX) return httpAction(req, res, url);
    if (req.method === "POST") {
      if (url.pathname === "/api/query") return callFunction(req, res, "query");
      if (url.pathname === "/api/mutation") return callFunction(req, res, "mutation");
      if (url.pathname === "/api/action") return callFunction(req, res, "action");
      if (url.pathname === "/api/storage/upload") return upload(req, res, url);
    }
    const file = /^\/api\/storage\/([0-9a-z]+)$/.exec(url.pathname);
    if (file && (req.method === "GET" || req.method === "HEAD")) return serveFile(req, res, file[1]);
    throw new HttpError(404, `No route for ${req.method} ${cut(url.pathname)}`);
  }

  server.on("upgrade", (req, socket, head) => {
    socket.on("error", () => socket.destroy());
    const refuse = (status: string, why: string) => {
      socket.end(`HTTP/1.1 ${status}\r\nConnection: close\r\nContent-Type: text/plain\r\nContent-Length: ${Buffer.byteLength(why)}\r\n\r\n${why}`);
    };
    const url = new URL(req.url ?? "/", "http://localhost");
    if (!/^\/api\/[^/]+\/sync$/.test(url.pathname)) return refuse("404 Not Found", "No such socket.");
    if (!origins.allows(req.headers.origin)) return refuse("403 Forbidden", "This origin may not use the backend.");
    void parts.ready.then(() => {
      const sync = parts.sync();
      if (socket.destroyed) return;
      if (!sync) return refuse("503 Service Unavailable", "The backend is stopping.");
      wss.handleUpgrade(req, socket, head, (ws) => sync.attach(ws, socket));
    });
  });

  return { server, wss };
}
