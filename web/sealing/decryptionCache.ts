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
  /** Whether (scope, box) has an entry or is being opened. */
  knows(scope: string, box: Box): boolean;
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
  /** Advances whenever an entry is dropped or stored over: until it does, every entry stays as read. */
  epoch(): number;
  /**
   * The advance at which the newest entry of these boxes was stored, 0 when none has
   * one: it moves when any of them opens (or opens again), and not for other boxes.
   */
  latestOf(items: readonly DecryptItem[]): number;
  subscribe(listener: () => void): () => void;
};

/** Entries of one kind by scope, then by IV: a lookup builds no key string (lists are read on every change). */
function byScope<T>() {
  const scopes = new Map<string, Map<string, T>>();
  return {
    get: (scope: string, iv: string) => scopes.get(scope)?.get(iv),
    has: (scope: string, iv: string) => scopes.get(scope)?.has(iv) === true,
    set(scope: string, iv: string, value: T) {
      let inScope = scopes.get(scope);
      if (!inScope) scopes.set(scope, (inScope = new Map()));
      inScope.set(iv, value);
    },
    delete: (scope: string, iv: string) => scopes.get(scope)?.delete(iv),
    /** Drops every entry the test picks; whether any was. */
    deleteWhere(test: (value: T) => boolean) {
      let removed = false;
      for (const inScope of scopes.values()) {
        for (const [iv, value] of inScope) {
          if (test(value)) {
            inScope.delete(iv);
            removed = true;
          }
        }
      }
      return removed;
    },
    clear: () => scopes.clear(),
  };
}

export function createDecryptionCache(revokeUrl: (url: string) => void = (url) => URL.revokeObjectURL(url)): DecryptionCache {
  // Each entry with the advance that stored it.
  const entries = byScope<{ entry: CacheEntry; at: number }>();
  const inFlight = byScope<true>();
  const fileUrls = new Map<string, Promise<string>>();
  const listeners = new Set<() => void>();
  let count = 0;
  // Openings started before an emptying store nothing: their keys are gone.
  let generation = 0;
  // Items seen with an entry, with the advance that stored it: a list that keeps its
  // item objects across answers is looked up again only for its new boxes. Starts
  // afresh whenever an entry is dropped or stored over.
  let epoch = 0;
  let settled = new WeakMap<DecryptItem, number>();
  const unsettle = () => {
    epoch++;
    settled = new WeakMap();
  };
  const store = (scope: string, iv: string, entry: CacheEntry) => {
    if (entries.has(scope, iv)) unsettle();
    entries.set(scope, iv, { entry, at: count + 1 });
  };

  const advance = () => {
    count++;
    for (const listener of [...listeners]) listener();
  };

  return {
    read(scope, box, version) {
      if (!box || version < 0) return undefined;
      return entries.get(scope, box.iv)?.entry;
    },

    knows(scope, box) {
      return entries.has(scope, box.iv) || inFlight.has(scope, box.iv);
    },

    openMissing(items, decrypt) {
      for (const item of items) {
        if (settled.has(item)) continue;
        const { scope, box } = item;
        if (entries.has(scope, box.iv) || inFlight.has(scope, box.iv)) continue;
        inFlight.set(scope, box.iv, true);
        const started = generation;
        let opening: Promise<string>;
        try {
          opening = decrypt(item);
        } catch (err) {
          opening = Promise.reject(err);
        }
        opening.then(
          (text) => settle(scope, box.iv, started, text),
          (err) => settle(scope, box.iv, started, err instanceof NoKey ? LOCKED : FAILED),
        );
      }
    },

    remember(scope, box, text) {
      store(scope, box.iv, text);
      advance();
    },

    retryLocked() {
      if (!entries.deleteWhere(({ entry }) => entry === LOCKED)) return;
      unsettle();
      advance();
    },

    empty() {
      generation++;
      unsettle();
      entries.clear();
      inFlight.clear();
      for (const making of fileUrls.values()) making.then(revokeUrl, () => {});
      fileUrls.clear();
      advance();
    },

    fileUrls,
    counter: () => count,
    epoch: () => epoch,
    latestOf(items) {
      let latest = 0;
      for (const item of items) {
        let at = settled.get(item);
        if (at === undefined) {
          at = entries.get(item.scope, item.box.iv)?.at;
          if (at === undefined) continue;
          settled.set(item, at);
        }
        if (at > latest) latest = at;
      }
      return latest;
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };

  function settle(scope: string, iv: string, started: number, entry: CacheEntry) {
    if (started !== generation) return;
    store(scope, iv, entry);
    inFlight.delete(scope, iv);
    advance();
  }
}

/** The cache of this page, shared by every component and the sealing provider. */
export const decryptionCache = createDecryptionCache();

/** Reads the page's cache: the text, LOCKED, FAILED, or nothing yet. */
export function readTextAt(scope: string, box: Box | null | undefined, version: number): CacheEntry | undefined {
  return decryptionCache.read(scope, box, version);
}
