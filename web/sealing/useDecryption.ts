"use client";

import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";
import { inNextFrame } from "@/frame/frameTick";
import { sameValue } from "@/frame/stableItems";
import { useE2EE } from "./E2EEProvider";
import { useSpaceKeys } from "@/data/keys";
import { decryptionCache, FAILED, LOCKED, readTextAt, type Decrypt, type DecryptItem } from "./decryptionCache";
import type { Box, SpaceBox } from "./primitives";
import { SealingError } from "./errors";

export { FAILED, LOCKED, PERSONAL, readTextAt, type DecryptItem } from "./decryptionCache";

// Openings end in bursts (a whole list opens at once, each box a task of its own):
// components hear of the advances at most once a frame, all together and with the
// backend's answers of that frame, and then read the newest counter.
const byFrame = new Set<() => void>();
let offCache: (() => void) | null = null;

function tellByFrame() {
  for (const listener of [...byFrame]) if (byFrame.has(listener)) listener();
}

function subscribeByFrame(listener: () => void): () => void {
  byFrame.add(listener);
  offCache ??= decryptionCache.subscribe(() => inNextFrame(tellByFrame));
  return () => {
    byFrame.delete(listener);
    if (byFrame.size > 0) return;
    offCache?.();
    offCache = null;
  };
}

/**
 * Opens the given boxes in the background once the device is ready; returns a version
 * that moves when one of these boxes opens (or opens again), not for boxes of others:
 * a box opening for the list renders the list, not the rail or the reminders.
 */
export function useDecryption(items: readonly DecryptItem[]): number {
  const { phase, decrypt } = useE2EE();
  const latest = useCallback(() => decryptionCache.latestOf(items), [items]);
  const version = useSyncExternalStore(subscribeByFrame, latest, latest);
  // After a commit that changed the items or the phase, before the frame is drawn: one
  // lookup per item; only missing boxes are opened. Boxes dropped from the cache since
  // (a key that came late) are opened again at the frame after. A render for anything
  // else (someone typing) walks no item.
  useLayoutEffect(() => {
    if (phase !== "ready") return;
    const open = () => decryptionCache.openMissing(items, decrypt);
    open();
    return subscribeByFrame(open);
  }, [items, phase, decrypt]);
  return version;
}

/** One box's opened text, else the fallback (also while pending, locked or failed). */
export function useReadableText(scope: string, box: Box | SpaceBox | null | undefined, fallback: string | null = null) {
  const items = useMemo(() => (box ? [{ scope, box }] : []), [scope, box]);
  const counter = useDecryption(items);
  const entry = readTextAt(scope, box, counter);
  return typeof entry === "string" ? entry : fallback;
}

export type ReadFileMeta = { name: string; mime: string; size?: number; ready: boolean };
const OCTETS = "application/octet-stream";

/** A file description from its cache entry, with the fallbacks people see. */
export function readFileMeta(entry: ReturnType<typeof readTextAt>): ReadFileMeta {
  if (entry === undefined) return { name: "Decrypting…", mime: OCTETS, ready: false };
  if (entry === LOCKED || entry === FAILED) return { name: "🔒 Encrypted file", mime: OCTETS, ready: false };
  let parsed: unknown;
  try {
    parsed = JSON.parse(entry);
  } catch {
    parsed = null;
  }
  if (parsed === null) return { name: "Encrypted file", mime: OCTETS, ready: false };
  const meta = (typeof parsed === "object" ? parsed : {}) as Record<string, unknown>;
  const text = (value: unknown, fallback: string) => (value === undefined || value === null ? fallback : String(value));
  return {
    name: text(meta.name, "file"),
    mime: text(meta.mime, OCTETS),
    ...(typeof meta.size === "number" ? { size: meta.size } : {}),
    ready: true,
  };
}

/**
 * While a conversation is open: makes the space's first key when it has none, and
 * passes the current key on to members who set up encryption since.
 */
export function useConversationKey(spaceId: string): { state: "loading" | "ok" | "waiting"; withoutKeys: number } {
  const e2ee = useE2EE();
  const ready = e2ee.phase === "ready";
  const answer = useSpaceKeys(ready ? spaceId : null);
  const running = useRef(false);
  useEffect(() => {
    if (!ready || !answer || running.current) return;
    let attempt: Promise<void> | null = null;
    if (answer.version === null) attempt = e2ee.ensureKey(spaceId);
    else if (answer.iHaveIt && answer.needs.length > 0) attempt = e2ee.share(spaceId, answer);
    if (attempt === null) return;
    running.current = true;
    // A lost race or a missing grant is told through `state`; nothing to report.
    attempt.catch(() => {}).finally(() => {
      running.current = false;
    });
  }, [e2ee, answer, spaceId, ready]);
  if (!ready || !answer) return { state: "loading", withoutKeys: 0 };
  return { state: answer.version === null || answer.iHaveIt ? "ok" : "waiting", withoutKeys: answer.withoutKeys };
}

/** The parts of a conversation message that the sealing reads. */
export type SealedMessage = {
  enc?: SpaceBox;
  body?: string;
  file?: { url?: string | null; meta?: SpaceBox; blobIv?: string } | null;
};
export type Readable<M extends SealedMessage> = M & {
  sealed?: "pending" | "locked" | "failed";
  file?: (NonNullable<M["file"]> & Partial<ReadFileMeta>) | null;
};

// Each message's boxes, made once per message object: a list that keeps its unchanged
// messages hands the cache the same items again, which it knows without a lookup.
const itemsOfMessage = new WeakMap<SealedMessage, { scope: string; items: DecryptItem[] }>();

function boxesOf(spaceId: string, m: SealedMessage): DecryptItem[] {
  const made = itemsOfMessage.get(m);
  if (made !== undefined && made.scope === spaceId) return made.items;
  const items: DecryptItem[] = [];
  if (m.enc) items.push({ scope: spaceId, box: m.enc });
  if (m.file?.meta) items.push({ scope: spaceId, box: m.file.meta, kind: "filemeta" });
  itemsOfMessage.set(m, { scope: spaceId, items });
  return items;
}

/** The boxes a list of messages needs opened: each text, then each file description. */
export function messageItems(spaceId: string, messages: readonly SealedMessage[]): DecryptItem[] {
  const items: DecryptItem[] = [];
  for (const m of messages) for (const item of boxesOf(spaceId, m)) items.push(item);
  return items;
}

const NEWEST_AHEAD = 40;

/**
 * Opens the boxes of a list's newest messages that are neither open nor opening,
 * from the end back to the first message fully known: the messages that just
 * arrived, without a walk over the whole list. Anything further back (an edit)
 * opens when the list renders, as does a list seen for the first time beyond its
 * newest `NEWEST_AHEAD` (about what a first paint shows).
 */
export function openNewest(spaceId: string, messages: readonly SealedMessage[], decrypt: Decrypt) {
  for (let i = messages.length - 1; i >= Math.max(0, messages.length - NEWEST_AHEAD); i--) {
    const items = messageItems(spaceId, [messages[i]]);
    if (items.every((item) => decryptionCache.knows(item.scope, item.box))) return;
    decryptionCache.openMissing(items, decrypt);
  }
}

/** `openNewest` for one space once the device is ready: hand it each answer of the space's list as it arrives. */
export function useOpenNewest(spaceId: string): (messages: readonly SealedMessage[]) => void {
  const { phase, decrypt } = useE2EE();
  return useCallback(
    (messages: readonly SealedMessage[]) => {
      if (phase === "ready") openNewest(spaceId, messages, decrypt);
    },
    [phase, decrypt, spaceId],
  );
}

const SEALED_STATE = new Map<unknown, "pending" | "locked" | "failed">([
  [undefined, "pending"],
  [LOCKED, "locked"],
  [FAILED, "failed"],
]);

/** One message with its text and file description opened, as far as the cache has them. */
export function readableMessage<M extends SealedMessage>(spaceId: string, m: M, counter: number): Readable<M> {
  let out: Readable<M> = m;
  if (m.enc) {
    const entry = readTextAt(spaceId, m.enc, counter);
    const { body: _plain, ...rest } = m;
    out = typeof entry === "string" ? { ...rest, body: entry } as Readable<M> : { ...rest, sealed: SEALED_STATE.get(entry) } as Readable<M>;
  }
  if (m.file?.meta) {
    const { name, mime, size, ready } = readFileMeta(readTextAt(spaceId, m.file.meta, counter));
    out = { ...out, file: { ...m.file, name, mime, ...(size === undefined ? {} : { size }), ready } };
  }
  return out;
}

type KeptMessage<M extends SealedMessage> = { raw: M; text: unknown; meta: unknown; readable: Readable<M>; read: number; epoch: number };

/** Whether a kept entry still reads as it did: the same message, its boxes settled then, and none dropped since. */
const stillSettled = <M extends SealedMessage>(entry: KeptMessage<M> | undefined, m: M, epoch: number) =>
  entry !== undefined && entry.raw === m && entry.epoch === epoch && (entry.text !== undefined || !m.enc) && (entry.meta !== undefined || !m.file?.meta);

/**
 * Reads one space's list again and again, keeping each entry the same object while
 * its message (compared by value: every answer of the live query is a fresh copy)
 * and what the cache holds for it are unchanged. A read allocates for the messages
 * that changed, not for the whole list.
 */
export function readableList<M extends SealedMessage & { _id: string }>(spaceId: string) {
  const kept = new Map<string, KeptMessage<M>>();
  let reads = 0;
  let last: Readable<M>[] | null = null;
  /** Whether the last list read held this message with the same boxes. */
  const hadBoxesOf = (m: M) => {
    const raw = kept.get(m._id)?.raw;
    return raw !== undefined && (raw === m || (raw.enc?.iv === m.enc?.iv && raw.file?.meta?.iv === m.file?.meta?.iv));
  };
  const read = (messages: readonly M[], counter: number): Readable<M>[] => {
    const read = ++reads;
    const epoch = decryptionCache.epoch();
    const list = messages.map((m) => {
      let entry = kept.get(m._id);
      if (stillSettled(entry, m, epoch)) {
        entry!.read = read;
        return entry!.readable;
      }
      const text = m.enc ? readTextAt(spaceId, m.enc, counter) : undefined;
      const meta = m.file?.meta ? readTextAt(spaceId, m.file.meta, counter) : undefined;
      const same = entry !== undefined && entry.text === text && entry.meta === meta && (entry.raw === m || sameValue(entry.raw, m));
      if (!same || entry === undefined) {
        entry = { raw: m, text, meta, readable: readableMessage(spaceId, m, counter), read, epoch };
        kept.set(m._id, entry);
      }
      entry.raw = m; // a list read again as the counter moves compares by reference
      entry.read = read;
      entry.epoch = epoch;
      return entry.readable;
    });
    // Messages that left the list are forgotten.
    if (kept.size > list.length) for (const [id, entry] of kept) if (entry.read !== read) kept.delete(id);
    // Read again with nothing changed (the counter moved for other boxes): the same list.
    if (last !== null && last.length === list.length && list.every((m, i) => m === last![i])) return last;
    last = list;
    return list;
  };
  return { read, hadBoxesOf };
}

/** How long a changed list waits for the boxes it brings to open before it shows them sealed. */
export const NEW_BOX_WAIT_MS = 150;

/**
 * One space's readable lists, one after another. A list that brings boxes not opened
 * yet (someone's new message, an edit) stands back behind the one shown until they
 * open, for a moment at most: its row then shows once, with its text, instead of
 * sealed first and again a frame later. `wait` is how long it may still stand back,
 * `awaited` the boxes it stands back for.
 */
export function readableLists<M extends SealedMessage & { _id: string }>(spaceId: string, holdFirst = false) {
  const { read, hadBoxesOf } = readableList<M>(spaceId);
  let shown: Readable<M>[] | null = null;
  let made: { messages: readonly M[]; counter: number; list: Readable<M>[] } | null = null;
  let arrived: { messages: readonly M[]; at: number; awaited: DecryptItem[] } | null = null;
  return (messages: readonly M[], items: readonly DecryptItem[], counter: number, now = Date.now()): { list: Readable<M>[] | undefined; wait: number; awaited: readonly DecryptItem[] } => {
    if (arrived?.messages !== messages) {
      // The boxes the shown list did not hold: a lookup per message, an allocation per new one.
      const awaited = shown !== null ? messageItems(spaceId, messages.filter((m) => !hadBoxesOf(m))) : holdFirst ? [...items] : [];
      arrived = { messages, at: now, awaited };
    }
    const wait = NEW_BOX_WAIT_MS - (now - arrived.at);
    if (wait > 0 && arrived.awaited.some((item) => readTextAt(item.scope, item.box, counter) === undefined)) {
      return { list: shown ?? undefined, wait, awaited: arrived.awaited };
    }
    if (made?.messages !== messages || made.counter !== counter) made = { messages, counter, list: read(messages, counter) };
    shown = made.list;
    return { list: made.list, wait: 0, awaited: [] };
  };
}

/** Whether every one of the boxes has an entry (text, locked or failed) in the cache now. */
const allSettled = (items: readonly DecryptItem[]) => items.every((item) => readTextAt(item.scope, item.box, decryptionCache.counter()) !== undefined);

/**
 * Messages with their texts and file descriptions opened; nothing while the list loads.
 * A new or changed message gets a new entry; the others stay as they were, so their
 * rows need not render again. A list standing back shows as soon as its boxes open.
 * `holdFirst`: the first list stands back too (a panel opening on replies not read yet).
 */
export function useReadableMessages<M extends SealedMessage & { _id: string }>(spaceId: string, messages: readonly M[] | undefined, holdFirst = false) {
  const items = useMemo(() => messageItems(spaceId, messages ?? []), [spaceId, messages]);
  const counter = useDecryption(items);
  const lists = useMemo(() => readableLists<M>(spaceId, holdFirst), [spaceId, holdFirst]);
  const [, wake] = useState(0);
  const made = messages ? lists(messages, items, counter) : undefined;
  const wait = made?.wait ?? 0;
  const awaited = made?.awaited;
  useEffect(() => {
    if (wait <= 0 || !awaited) return;
    const again = () => wake((n) => n + 1);
    const timer = setTimeout(again, wait);
    // Not the next frame's counter: the row shows in the frame its boxes open for.
    const off = decryptionCache.subscribe(() => {
      if (allSettled(awaited)) again();
    });
    return () => {
      clearTimeout(timer);
      off();
    };
  }, [wait, awaited]);
  return made?.list;
}

export type SealedFile = { url?: string | null; meta?: SpaceBox; blobIv?: string; mime?: string; ready?: boolean };

/** A sealed file downloaded and opened into an object URL, once per page; plain files pass through. */
export function useDecryptedFileUrl(spaceId: string, file: SealedFile | null | undefined): { url: string | null; failed: boolean } {
  const e2ee = useE2EE();
  const sealed = Boolean(file?.meta && file?.blobIv);
  const key = sealed && file?.url ? `${spaceId}:${file.blobIv}` : null;
  const [made, setMade] = useState<{ key: string; url: string | null; failed: boolean } | null>(null);
  useEffect(() => {
    if (key === null || !file?.url || !file.meta || !file.blobIv || !file.ready || e2ee.phase !== "ready") return;
    let making = decryptionCache.fileUrls.get(key);
    if (!making) {
      const { url, meta, blobIv, mime } = file;
      making = (async () => {
        const response = await fetch(url);
        if (!response.ok) throw new SealingError("DownloadFailed", `Download failed (${response.status})`);
        const bytes = new Uint8Array(await response.arrayBuffer());
        const opened = await e2ee.decryptFile(spaceId, meta.v, blobIv, bytes);
        return URL.createObjectURL(new Blob([opened as BlobPart], { type: mime ?? "application/octet-stream" }));
      })();
      const mine = making;
      decryptionCache.fileUrls.set(key, mine);
      mine.catch(() => {
        if (decryptionCache.fileUrls.get(key) === mine) decryptionCache.fileUrls.delete(key);
      });
    }
    let shown = true;
    making.then(
      (url) => shown && setMade({ key, url, failed: false }),
      () => shown && setMade({ key, url: null, failed: true }),
    );
    return () => {
      shown = false;
    };
  }, [key, file, spaceId, e2ee]);
  if (!sealed) return { url: file?.url ?? null, failed: false };
  return made !== null && made.key === key ? { url: made.url, failed: made.failed } : { url: null, failed: false };
}
