// Which web origins may use the backend: the desktop application's own origins, the
// front end's wherever it is served from (a setting), and clients that send no Origin
// (native and Node clients; a browser always sends one). Any other page open in the
// user's browser is refused, although it can reach the loopback port.
import type http from "node:http";

/** The application origin of the desktop window, on Linux and on Windows. */
export const APP_ORIGINS = ["kivo://kivo.localhost", "http://kivo.localhost"];
export const ORIGINS_ENV = "KIVO_ALLOWED_ORIGINS";

function normalise(origin: string) {
  return origin.trim().replace(/\/+$/, "").toLowerCase();
}

export class Origins {
  private allowed: Set<string>;

  constructor(extra: string[] = []) {
    this.allowed = new Set([...APP_ORIGINS, ...extra].map(normalise).filter(Boolean));
  }

  /** The application's origins plus those of `--allow-origin` and the environment's comma-separated list. */
  static from(flags: string[], env: string | undefined) {
    return new Origins([...flags, ...(env ?? "").split(",")]);
  }

  allows(origin: string | undefined) {
    return origin === undefined || this.allowed.has(normalise(origin));
  }

  list() {
    return [...this.allowed];
  }

  /** CORS headers naming the request's origin if it is allowed; none otherwise. */
  cors(req: http.IncomingMessage): Record<string, string> {
    const origin = req.headers.origin;
    const headers: Record<string, string> = { Vary: "Origin" };
    if (origin === undefined || !this.allows(origin)) return headers;
    return {
      ...headers,
      "Access-Control-Allow-Origin": origin,
      "Access-Control-Allow-Methods": "GET, POST, PUT, PATCH, DELETE, OPTIONS",
      "Access-Control-Allow-Headers": String(req.headers["access-control-request-headers"] ?? "Content-Type, Authorization, Convex-Client"),
      "Access-Control-Max-Age": "86400",
    };
  }
}
