// Client text in replies and log lines: cut to a short prefix, so that whatever a
// client sends costs no more to refuse than to read.
import { ECHO_CHARS } from "./limits.js";

/** `text` cut to at most `max` characters (never inside a surrogate pair), marked when cut. */
export function cut(text: string, max = ECHO_CHARS): string {
  if (text.length <= max) return text;
  let end = max - 1;
  const code = text.charCodeAt(end - 1);
  if (code >= 0xd800 && code <= 0xdbff) end--;
  return `${text.slice(0, end)}…`;
}

/**
 * A short JSON-like preview of any value (bigints as `5n`, bytes by their length),
 * built from the front: a huge value costs no more to show than a small one.
 */
export function preview(value: unknown, max = ECHO_CHARS): string {
  let out = "";
  const put = (text: string) => {
    out += text;
    return out.length <= max;
  };
  const walk = (v: unknown, depth: number): boolean => {
    if (typeof v === "string") return put(JSON.stringify(v.length > max ? v.slice(0, max) : v));
    if (typeof v === "bigint") return put(`${v}n`);
    if (v === null || typeof v !== "object") return put(String(v));
    if (v instanceof ArrayBuffer) return put(`(${v.byteLength} bytes)`);
    if (depth > 8) return put("…");
    if (Array.isArray(v)) {
      if (!put("[")) return false;
      for (let i = 0; i < v.length; i++) if ((i > 0 && !put(",")) || !walk(v[i], depth + 1)) return false;
      return put("]");
    }
    if (!put("{")) return false;
    let first = true;
    for (const [k, child] of Object.entries(v)) {
      if ((!first && !put(",")) || !put(`${JSON.stringify(k.length > max ? k.slice(0, max) : k)}:`) || !walk(child, depth + 1)) return false;
      first = false;
    }
    return put("}");
  };
  walk(value, 0);
  return cut(out, max);
}

/** The longest prefix of `text` a WebSocket close frame carries (123 bytes of UTF-8). */
export function closeReason(text: string): string {
  const LIMIT = 123;
  if (Buffer.byteLength(text) <= LIMIT) return text;
  let bytes = 0;
  let end = 0;
  for (const ch of text) {
    const size = Buffer.byteLength(ch);
    if (bytes + size > LIMIT - 3) break;
    bytes += size;
    end += ch.length;
  }
  return `${text.slice(0, end)}…`;
}
