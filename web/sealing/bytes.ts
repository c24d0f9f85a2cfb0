// Byte and text helpers of the sealing layer: base64 and UTF-8, nothing else.

/** Bytes backed by a plain ArrayBuffer, as Web Crypto takes them. */
export type Bytes = Uint8Array<ArrayBuffer>;

// String.fromCharCode takes its bytes as arguments; slices keep the argument list bounded.
const B64_SLICE = 32768;

function asBytes(input: ArrayBufferView | ArrayBuffer): Uint8Array {
  return ArrayBuffer.isView(input)
    ? new Uint8Array(input.buffer, input.byteOffset, input.byteLength)
    : new Uint8Array(input);
}

/** Standard base64 with "=" padding. */
export function toB64(input: ArrayBufferView | ArrayBuffer): string {
  const bytes = asBytes(input);
  let text = "";
  for (let at = 0; at < bytes.length; at += B64_SLICE) {
    text += String.fromCharCode(...bytes.subarray(at, at + B64_SLICE));
  }
  return btoa(text);
}

/**
 * The platform's forgiving base64 decoder: white space is ignored and padding may be
 * missing; anything else malformed throws the platform's error.
 */
export function fromB64(text: string): Bytes {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

const encoder = new TextEncoder();
// Not fatal: invalid sequences read as U+FFFD; a leading byte-order mark is dropped.
const decoder = new TextDecoder("utf-8");

export function utf8(text: string): Bytes {
  return encoder.encode(text) as Bytes;
}

export function fromUtf8(bytes: ArrayBufferView | ArrayBuffer): string {
  return decoder.decode(bytes);
}

export function concatBytes(...parts: Uint8Array[]): Bytes {
  const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const part of parts) {
    out.set(part, at);
    at += part.length;
  }
  return out;
}
