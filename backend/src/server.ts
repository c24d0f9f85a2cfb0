// HTTP front door: health, the function-call API used by plain request clients,
// file upload and serving, HTTP actions under the site prefix, and the sync socket.
import http from "node:http";
import { createReadStream, statSync } from "node:fs";
import { WebSocketServer } from "ws";
import type { Runtime, Identity, Outcome, JSONValue } from "./runtime.js";
import type { SyncServer } from "./sync.js";
import { AuthError, type TokenVerifier } from "./auth.js";

export const SITE_PREFIX = "/http";
const MAX_API_BODY = 16 * 1024 * 1024;
const MAX_UPLOAD = 100 * 1024 * 1024;
const MAX_HTTP_ACTION_BODY = 20 * 1024 * 1024;
const UDF_FAILED = 560;

export type ServerParts = {
  runtime: () => Runtime | null;
  sync: () => SyncServer | null;
  verifier: () => TokenVerifier | null;
  log: (line: string) => void;
};

class HttpError extends Error {
  constructor(
    readonly status: number,
    message: string,
  ) {
    super(message);
  }
}

function corsHeaders(req: http.IncomingMessage): Record<string, string> {
  return {
    "Access-Control-Allow-Origin": req.headers.origin ?? "*",
    "Access-Control-Allow-Methods": "GET, POST, PUT, PATCH, DELETE, OPTIONS",
    "Access-Control-Allow-Headers": String(req.headers["access-control-request-headers"] ?? "Content-Type, Authorization, Convex-Client"),
    "Access-Control-Max-Age": "86400",
    Vary: "Origin",
  };
}

function readBody(req: http.IncomingMessage, limit: number): Promise<Buffer> {
  return new Promise((resolve, reject) => {
    const declared = Number(req.headers["content-length"] ?? 0);
    if (declared > limit) {
      req.resume();
      return reject(new HttpError(413, `Request body too large: the limit is ${Math.round(limit / 1024 / 1024)} MiB.`));
    }
    const chunks: Buffer[] = [];
    let size = 0;
    req.on("data", (chunk: Buffer) => {
      size += chunk.length;
      if (size > limit) {
        req.destroy();
        reject(new HttpError(413, `Request body too large: the limit is ${Math.round(limit / 1024 / 1024)} MiB.`));
        return;
      }
      chunks.push(chunk);
    });
    req.on("end", () => resolve(Buffer.concat(chunks)));
    req.on("error", reject);
  });
}

function sendJson(req: http.IncomingMessage, res: http.ServerResponse, status: number, body: unknown) {
  const text = JSON.stringify(body);
  res.writeHead(status, { ...corsHeaders(req), "Content-Type": "application/json", "Content-Length": Buffer.byteLength(text) });
  res.end(text);
}

export function createHttpServer(parts: ServerParts) {
  const wss = new WebSocketServer({ noServer: true, maxPayload: 64 * 1024 * 1024 });
  const server = http.createServer((req, res) => {
    handle(req, res).catch((e) => {
      const status = e instanceof HttpError ? e.status : 500;
      if (!(e instanceof HttpError)) parts.log(`request failed: ${e?.stack ?? e}`);
      if (!res.headersSent) sendJson(req, res, status, { code: status === 500 ? "InternalServerError" : "BadRequest", message: e instanceof HttpError ? e.message : "Internal server error" });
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
    } catch (e: any) {
      throw new HttpError(401, e instanceof AuthError ? e.message : "Could not verify the token.");
    }
  }

  async function callFunction(req: http.IncomingMessage, res: http.ServerResponse, kind: "query" | "mutation" | "action") {
    const runtime = parts.runtime()!;
    const identity = await identityOf(req);
    let body: any;
    try {
      body = JSON.parse((await readBody(req, MAX_API_BODY)).toString("utf8"));
    } catch (e) {
      if (e instanceof HttpError) throw e;
      throw new HttpError(400, "The request body is not JSON.");
    }
    if (!body || typeof body.path !== "string") throw new HttpError(400, "The request needs a function `path`.");
    const args: JSONValue = Array.isArray(body.args) ? (body.args.length === 1 ? body.args[0] : (() => { throw new HttpError(400, "Function arguments must be a one-element array."); })()) : (body.args ?? {});
    let outcome: Outcome;
    if (kind === "query") outcome = await runtime.runQuery(body.path, args, identity);
    else if (kind === "mutation") outcome = await runtime.runMutation(body.path, args, identity);
    else outcome = await runtime.runAction(body.path, args, identity);
    if (outcome.ok) sendJson(req, res, 200, { status: "success", value: outcome.value, logLines: [] });
    else sendJson(req, res, UDF_FAILED, { status: "error", errorMessage: outcome.message, ...(outcome.data !== undefined ? { errorData: outcome.data } : {}), logLines: [] });
  }

  async function httpAction(req: http.IncomingMessage, res: http.ServerResponse, url: URL) {
    const runtime = parts.runtime()!;
    const identity = await identityOf(req).catch((e) => {
      throw e;
    });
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
    if (!response.headers.has("access-control-allow-origin")) Object.assign(outHeaders, corsHeaders(req));
    const bytes = Buffer.from(await response.arrayBuffer());
    res.writeHead(response.status, outHeaders);
    res.end(req.method === "HEAD" ? undefined : bytes);
  }

  async function upload(req: http.IncomingMessage, res: http.ServerResponse, url: URL) {
    const runtime = parts.runtime()!;
    if (!runtime.checkUploadToken(url.searchParams.get("token"))) throw new HttpError(401, "This upload address is invalid or has expired.");
    const bytes = await readBody(req, MAX_UPLOAD);
    const type = req.headers["content-type"];
    const storageId = await runtime.storeFile(bytes, typeof type === "string" && type ? type : null);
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
    res.writeHead(200, {
      ...corsHeaders(req),
      "Content-Type": String(doc.contentType ?? "application/octet-stream"),
      "Content-Length": size,
      "Cache-Control": "private, max-age=2592000, immutable",
    });
    if (req.method === "HEAD") return res.end();
    createReadStream(file).pipe(res);
  }

  async function handle(req: http.IncomingMessage, res: http.ServerResponse) {
    const url = new URL(req.url ?? "/", `http://${req.headers.host ?? "127.0.0.1"}`);
    const ready = parts.runtime() !== null;
    if (req.method === "OPTIONS" && !url.pathname.startsWith(SITE_PREFIX + "/")) {
      res.writeHead(204, corsHeaders(req));
      return res.end();
    }
    if (url.pathname === "/health" || url.pathname === "/version") {
      return sendJson(req, res, ready ? 200 : 503, { status: ready ? "ok" : "starting", ...(ready ? parts.sync()?.stats() : {}) });
    }
    if (!ready) throw new HttpError(503, "The backend is starting.");
    if (url.pathname.startsWith(SITE_PREFIX + "/") || url.pathname === SITE_PREFIX) return httpAction(req, res, url);
    if (req.method === "POST") {
      if (url.pathname === "/api/query") return callFunction(req, res, "query");
      if (url.pathname === "/api/mutation") return callFunction(req, res, "mutation");
      if (url.pathname === "/api/action") return callFunction(req, res, "action");
      if (url.pathname === "/api/storage/upload") return upload(req, res, url);
    }
    const file = /^\/api\/storage\/([0-9a-z]+)$/.exec(url.pathname);
    if (file && (req.method === "GET" || req.method === "HEAD")) return serveFile(req, res, file[1]);
    throw new HttpError(404, `No route for ${req.method} ${url.pathname}`);
  }

  server.on("upgrade", (req, socket, head) => {
    const url = new URL(req.url ?? "/", "http://localhost");
    const sync = parts.sync();
    if (!sync || !/^\/api\/[^/]+\/sync$/.test(url.pathname)) {
      socket.end("HTTP/1.1 404 Not Found\r\nConnection: close\r\n\r\n");
      return;
    }
    wss.handleUpgrade(req, socket, head, (ws) => sync.attach(ws));
  });

  return { server, wss };
}
