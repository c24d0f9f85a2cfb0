// The page-wide decryption cache: every sealed box on screen is opened once per page,
// and every component that shows it reads the same result. Keyed by scope (a space id,
// or PERSONAL for boxes under the vault key) and the box's IV.

import type { Box, SpaceBox } from "./primitives";
import { NoKey } from "./errors";

/** No key for this box yet; retried when the user's grants change. */
export const LOCKED: unique symbol = Symbol("LOCKED");
/** This box does not open; retried only after the device keys change. */
export const FAILED: unique symbol = Symbol("FAILED");
/** The scope of personal boxes (under the vault key). Every other scope is a space id. */
export const PERSONAL = "personal";

export type CacheEntry = string | typeof LOCKED | typeof FAILED;
export type DecryptItem = { scope: string; box: Box | SpaceBox; kind?: "filemeta" };
export type Decrypt = (item: DecryptItem) => Promise<string>;

export type DecryptionCache = {
  /** The entry for (scope, box); nothing when not opened, the box is absent or the version is negative. */
  read(scope: string, box: Box | null | undefined, version: number): CacheEntry | undefined;
  /** Starts opening every item that has no entry and is not already being opened. */
  openMissing(items: readonly DecryptItem[], decrypt: Decrypt): void;
  /** Stores a text the caller just sealed, so its own box reads at once. */
  remember(scope: string, box: Box, text: string): void;
  /** Drops every LOCKED entry so the next render opens it again. */
  retryLocked(): void;
  /** Forgets everything: entries, openings under way and file URLs (revoked once made). */
  empty(): void;
  /** The made (or being made) object URLs of opened files, keyed by space id and IV. */
  fileUrls: Map<string, Promise<string>>;
  /** Advances by one after every change; 0 when the page loads. */
  counter(): number;
  subscribe(listener: () => void): () => void;
};

export const cacheKey = (scope: string, box: Box) => `${scope}:${box.iv}`;

export function createDecryptionCache(revokeUrl: (url: string) => void = (url) => URL.revokeObjectURL(url)): DecryptionCache {
  const entries = new Map<string, CacheEntry>();
  const inFlight = new Set<string>();
  const fileUrls = new Map<string, Promise<string>>();
  const listeners = new Set<() => void>();
  let count = 0;
  // Openings started before an emptying store nothing: their keys are gone.
  let generation = 0;

  const advance = () => {
    count++;
    for (const listener of [...listeners]) listener();
  };

  return {
    read(scope, box, version) {
      if (!box || version < 0) return undefined;
      return entries.get(cacheKey(scope, box));
    },

    openMissing(items, decrypt) {
      for (const item of items) {
        const key = cacheKey(item.scope, item.box);
        if (entries.has(key) || inFlight.has(key)) continue;
        inFlight.add(key);
        const started = generation;
        let opening: Promise<string>;
        try {
          opening = decrypt(item);
        } catch (err) {
          opening = Promise.reject(err);
        }
        opening.then(
          (text) => settle(key, started, text),
          (err) => settle(key, started, err instanceof NoKey ? LOCKED : FAILED),
        );
      }
    },

    remember(scope, box, text) {
      entries.set(cacheKey(scope, box), text);
      advance();
    },

    retryLocked() {
      let removed = false;
      for (const [key, entry] of entries) {
        if (entry === LOCKED) {
          entries.delete(key);
          removed = true;
        }
      }
      if (removed) advance();
    },

    empty() {
      generation++;
      entries.clear();
      inFlight.clear();
      for (const making of fileUrls.values()) making.then(revokeUrl, () => {});
      fileUrls.clear();
      advance();
    },

    fileUrls,
    counter: () => count,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };

  function settle(key: string, started: number, entry: CacheEntry) {
    if (started !== generation) return;
    entries.set(key, entry);
    inFlight.delete(key);
    advance();
  }
}

/** The cache of this page, shared by every component and the sealing provider. */
export const decryptionCache = createDecryptionCache();

/** Reads the page's cache: the text, LOCKED, FAILED, or nothing yet. */
export function readTextAt(scope: string, box: Box | null | undefined, version: number): CacheEntry | undefined {
  return decryptionCache.read(scope, box, version);
}
