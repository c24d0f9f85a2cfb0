// Changes made to the auth library as the functions are bundled here, so that
// password sign-ins and sign-ups cost other clients nothing; deployed elsewhere
// the functions keep the library as it is.
import type { Plugin } from "esbuild";
import { patchedModule } from "./modulePatch.js";

/**
 * The library hashes passwords with a scrypt written in JavaScript, which holds the
 * thread serving every client for most of a second per sign-in. Here the same
 * function (same parameters, same bytes out, so stored hashes stay valid) runs in
 * Node's native scrypt on the thread pool.
 */
const NATIVE_SCRYPT = `
import { scrypt as nativeScrypt } from "node:crypto";
import { availableParallelism } from "node:os";
// A core in four at most, and two at a time at most: the thread pool also serves file
// reads and writes, and on a small machine the thread that serves everyone needs a core.
const atOnce = Math.max(1, Math.min(2, Math.floor(availableParallelism() / 4)));
let running = 0;
const waiting = [];
async function turn() {
  if (running >= atOnce) await new Promise((resolve) => waiting.push(resolve));
  else running++;
}
function done() {
  const next = waiting.shift();
  if (next) next();
  else running--;
}
export async function scrypt(password, salt, { N, r, p, dkLen = 32 }) {
  await turn();
  try {
    return await new Promise((resolve, reject) =>
      nativeScrypt(password, salt, dkLen, { N, r, p, maxmem: 256 * N * r * p + (1 << 20) }, (error, key) =>
        error ? reject(error) : resolve(new Uint8Array(key.buffer, key.byteOffset, key.length)),
      ),
    );
  } finally {
    done();
  }
}
`;

/**
 * The library hashes and checks passwords inside its account mutation, which here
 * holds the write lock: every other writer would wait for each hash. Its provider
 * module's two crypto calls are routed to the runtime's work outside the lock (the
 * mutation runs again with the answer), keyed by everything the answer depends on.
 */
const OUTSIDE_THE_LOCK = `
const outside = (key, work) => {
  const convex = globalThis.Convex;
  return typeof convex?.jsSyscall === "function" ? convex.jsSyscall("kivo/outside", { key: JSON.stringify(key), work }) : work();
};
export function hash(provider, secret) {
  return outside(["hash", provider.id, secret], () => hashInPlace(provider, secret));
}
export function verify(provider, secret, hash) {
  return outside(["verify", provider.id, secret, hash], () => verifyInPlace(provider, secret, hash));
}
`;

/** Renames the module's own `hash` and `verify` and adds the routed ones. */
function routeProviderCrypto(source: string, file: string): string {
  let out = source;
  for (const name of ["hash", "verify"]) {
    const own = `export async function ${name}(`;
    if (!out.includes(own)) throw new Error(`${file} no longer defines ${name}(): the auth library changed, see authPatches.ts`);
    out = out.replace(own, `async function ${name}InPlace(`);
  }
  return out + OUTSIDE_THE_LOCK;
}

/**
 * The library parses the deployment's signing key from its PEM text for every token it
 * signs: a sign-in or refresh spent about a millisecond of the thread serving everyone
 * on it. Here the parsed key is kept while the text stays the same; a failed parse is
 * not kept.
 */
const KEPT_SIGNING_KEY = `
let keptSigningKey = null;
function signingKey(pem) {
  if (keptSigningKey?.pem !== pem) {
    const key = importPKCS8(pem, "RS256");
    keptSigningKey = { pem, key };
    key.catch(() => {
      if (keptSigningKey?.key === key) keptSigningKey = null;
    });
  }
  return keptSigningKey.key;
}
`;

const PARSE_PER_TOKEN = `importPKCS8(requireEnv("JWT_PRIVATE_KEY"), "RS256")`;

/** Has the token module sign with the kept key. */
export function keepSigningKey(source: string, file: string): string {
  if (!source.includes(PARSE_PER_TOKEN)) throw new Error(`${file} no longer parses its key as expected: the auth library changed, see authPatches.ts`);
  return source.replace(PARSE_PER_TOKEN, `signingKey(requireEnv("JWT_PRIVATE_KEY"))`) + KEPT_SIGNING_KEY;
}

export const authLibraryPatches: Plugin[] = [
  {
    name: "native-scrypt",
    setup(build) {
      build.onLoad({ filter: /[\\/]lucia[\\/]dist[\\/]scrypt[\\/]index\.js$/ }, () => ({ contents: NATIVE_SCRYPT, loader: "js" }));
    },
  },
  patchedModule("crypto-outside-the-lock", /[\\/]@convex-dev[\\/]auth[\\/]dist[\\/]server[\\/]implementation[\\/]provider\.js$/, routeProviderCrypto),
  patchedModule("kept-signing-key", /[\\/]@convex-dev[\\/]auth[\\/]dist[\\/]server[\\/]implementation[\\/]tokens\.js$/, keepSigningKey),
];
