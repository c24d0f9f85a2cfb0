// The key lifecycle of one page: which phase the device is in, turning encryption on,
// unlocking, resetting and locking, and getting, making and passing on space keys.
// Kept apart from React so its rules can be driven directly; E2EEProvider feeds it the
// latest committed state after every render.

import {
  conversationKey,
  createAccount,
  decryptBlob,
  decryptFileMeta,
  decryptPersonal,
  decryptText,
  encryptBlob,
  encryptFileMeta,
  encryptPersonal,
  encryptText,
  newConversationSecret,
  openSealed,
  seal,
  unlockAccount,
  type AccountKeys,
  type Box,
  type SealedBox,
  type SpaceBox,
} from "./primitives";
import { NoKey, SealingError } from "./errors";
import type { DeviceKeyStore, DeviceKeys } from "./deviceStore";
import { PERSONAL, type DecryptItem, type DecryptionCache } from "./decryptionCache";
import type { DeviceState, KeyNeed, MemberGrant, Phase, ServerKey, SpaceGrant, SpaceKeyState } from "./phase";

export * from "./phase";

/** The state of the latest committed render, read by operations at each of their steps. */
export type Snapshot = {
  phase: Phase;
  userId: string | null;
  device: DeviceState | null;
  serverKey: ServerKey | null;
  grants: SpaceGrant[] | undefined;
};

/** The keys module, as the lifecycle calls it. */
export type KeysBackend = {
  setup(args: { keyId: string; publicKey: string; backup: AccountKeys["backup"]; vault: SealedBox; replace: boolean }): Promise<unknown>;
  space(spaceId: string): Promise<SpaceKeyState | null>;
  initSpace(args: { spaceId: string; grants: MemberGrant[] }): Promise<{ created: boolean; version: number }>;
  grant(args: { spaceId: string; version: number; grants: MemberGrant[] }): Promise<unknown>;
};

export type LifecycleDeps = {
  store: DeviceKeyStore;
  cache: DecryptionCache;
  mirrorKey(spaceId: string, version: number, secret: Uint8Array): void;
  forgetMirroredKeys(): void;
  /** Sets the provider's device state (and so, on the next render, the phase). */
  setDevice(state: DeviceState): void;
  newKeyId?: () => string;
};

type Opened = { secret: Uint8Array; key: CryptoKey };

const EMPTY: Snapshot = { phase: "loading", userId: null, device: null, serverKey: null, grants: undefined };

export class KeyLifecycle {
  private snap: Snapshot = EMPTY;
  private waiting: { go: () => void; drop: (err: Error) => void }[] = [];
  // Openings of space keys (finished or under way), keyed "spaceId:version".
  private opened = new Map<string, Promise<Opened>>();
  // First keys this page made, until the user's grants catch up with them.
  private firstKeys = new Map<string, Promise<{ v: number; opened: Opened }>>();
  backend: KeysBackend | null = null;

  constructor(private deps: LifecycleDeps) {}

  /** The backend that operations call from now on. */
  connect(backend: KeysBackend) {
    this.backend = backend;
  }

  /** Takes the state of a committed render; when it turns ready, parked work resumes. */
  commit(next: Snapshot) {
    const prev = this.snap;
    this.snap = next;
    // Another account (or none) on the same page must not read what this one opened.
    if (prev.userId !== null && next.userId !== prev.userId) {
      this.resetCaches();
      const parked = this.waiting;
      this.waiting = [];
      for (const op of parked) op.drop(new NoKey());
    }
    const changed = prev.phase !== next.phase || prev.grants !== next.grants;
    if (changed && next.phase === "ready" && next.grants !== undefined) {
      this.resume();
      this.deps.cache.retryLocked();
    }
  }

  get snapshot(): Snapshot {
    return this.snap;
  }

  private deviceKeys(): DeviceKeys | null {
    const { device, userId } = this.snap;
    return device !== null && device.userId === userId ? device.keys : null;
  }

  private isReady() {
    return this.snap.phase === "ready" && this.snap.grants !== undefined && this.deviceKeys() !== null;
  }

  private resume() {
    if (!this.isReady()) return;
    const parked = this.waiting;
    this.waiting = [];
    for (const op of parked) op.go();
  }

  /**
   * Resolves at once when ready, else when the device is next ready. Never times out;
   * fails with NoKey only if the account changes first.
   */
  whenReady(): Promise<void> {
    if (this.isReady()) return Promise.resolve();
    return new Promise((resolve, reject) => this.waiting.push({ go: resolve, drop: reject }));
  }

  private api(): KeysBackend {
    if (this.backend === null) throw new SealingError("NotConnected");
    return this.backend;
  }

  private resetCaches() {
    this.deps.cache.empty();
    this.opened.clear();
    this.firstKeys.clear();
  }

  async setup(passphrase: string, options: { replace: boolean }): Promise<void> {
    const userId = this.snap.userId;
    if (!userId) throw new SealingError("NotSignedIn");
    const { record, privateKey, vaultKey } = await createAccount(passphrase);
    const keyId = (this.deps.newKeyId ?? (() => crypto.randomUUID()))();
    await this.api().setup({ keyId, ...record, replace: options.replace });
    await this.keep({ userId, keyId, publicKey: record.publicKey, privateKey, vaultKey });
  }

  async unlock(passphrase: string): Promise<void> {
    const { serverKey, userId } = this.snap;
    if (!serverKey || !userId) throw new SealingError("NotSetUp");
    const { privateKey, vaultKey } = await unlockAccount(serverKey, passphrase);
    await this.keep({ userId, keyId: serverKey.keyId, publicKey: serverKey.publicKey, privateKey, vaultKey });
  }

  private async keep(keys: DeviceKeys) {
    // A store that can't be written still leaves the keys usable until the page reloads.
    await this.deps.store.save(keys).catch(() => {});
    this.resetCaches();
    this.deps.setDevice({ userId: keys.userId, keys });
  }

  async lock(): Promise<void> {
    try {
      this.deps.forgetMirroredKeys();
    } catch {
      // The mirror never holds up a lock.
    }
    await this.deps.store.clear().catch(() => {});
    this.resetCaches();
    const userId = this.snap.userId;
    if (userId) this.deps.setDevice({ userId, keys: null });
  }

  private openSpaceKey(spaceId: string, version: number): Promise<Opened> {
    const id = `${spaceId}:${version}`;
    const cached = this.opened.get(id);
    if (cached) return cached;
    const keys = this.deviceKeys();
    const grant = this.snap.grants?.find((g) => g.spaceId === spaceId && g.version === version);
    if (!keys || !grant) return Promise.reject(new NoKey());
    const opening = (async () => {
      const secret = await openSealed(keys.privateKey, keys.publicKey, grant.sealed);
      this.deps.mirrorKey(spaceId, version, secret);
      return { secret, key: await conversationKey(secret) };
    })();
    this.opened.set(id, opening);
    // A failed opening is not shared further; the next call tries again.
    opening.catch(() => {
      if (this.opened.get(id) === opening) this.opened.delete(id);
    });
    return opening;
  }

  private async sealTo(needs: KeyNeed[], secret: Uint8Array): Promise<MemberGrant[]> {
    return Promise.all(
      needs.map(async (n) => ({ userId: n.userId, keyId: n.keyId, sealed: await seal(n.publicKey, secret) })),
    );
  }

  /**
   * The key sealing uses: the newest version this user holds that still seals, or a
   * new key made now (the space's first, or the next after its current one was retired).
   */
  private async currentSpaceKey(spaceId: string): Promise<{ v: number; opened: Opened }> {
    await this.whenReady();
    const mine = (this.snap.grants ?? []).filter((g) => g.spaceId === spaceId);
    const live = mine.filter((g) => g.retired !== true);
    if (live.length > 0) {
      const v = Math.max(...live.map((g) => g.version));
      return { v, opened: await this.openSpaceKey(spaceId, v) };
    }
    // Sends made while the key is being made, or before the grants list shows it,
    // use that key instead of racing to make another; once it is retired, it is done.
    const pending = this.firstKeys.get(spaceId);
    if (pending) {
      const made = await pending;
      if (!mine.some((g) => g.version === made.v && g.retired === true)) return made;
      if (this.firstKeys.get(spaceId) === pending) this.firstKeys.delete(spaceId);
    }
    const making = this.makeFirstKey(spaceId);
    this.firstKeys.set(spaceId, making);
    making.catch(() => {
      if (this.firstKeys.get(spaceId) === making) this.firstKeys.delete(spaceId);
    });
    return making;
  }

  private async makeFirstKey(spaceId: string): Promise<{ v: number; opened: Opened }> {
    const state = await this.api().space(spaceId);
    if (state === null || state.version !== null) throw new NoKey();
    const secret = newConversationSecret();
    const grants = await this.sealTo(state.needs, secret);
    const result = await this.api().initSpace({ spaceId, grants });
    // Another member's first key won: this secret is dropped, theirs arrives by a grant.
    if (!result.created) throw new NoKey();
    const opened = { secret, key: await conversationKey(secret) };
    this.deps.mirrorKey(spaceId, result.version, secret);
    this.opened.set(`${spaceId}:${result.version}`, Promise.resolve(opened));
    return { v: result.version, opened };
  }

  async encryptFor(spaceId: string, text: string): Promise<SpaceBox> {
    const { v, opened } = await this.currentSpaceKey(spaceId);
    const box = await encryptText(opened.key, text, spaceId);
    this.deps.cache.remember(spaceId, box, text);
    return { v, iv: box.iv, ct: box.ct };
  }

  async encryptFileFor(
    spaceId: string,
    bytes: Uint8Array,
    meta: object,
  ): Promise<{ iv: string; data: Uint8Array; meta: SpaceBox }> {
    const { v, opened } = await this.currentSpaceKey(spaceId);
    const { iv, data } = await encryptBlob(opened.key, bytes, spaceId);
    const metaBox = await encryptFileMeta(opened.key, meta, spaceId);
    this.deps.cache.remember(spaceId, metaBox, JSON.stringify(meta));
    return { iv, data, meta: { v, iv: metaBox.iv, ct: metaBox.ct } };
  }

  async ensureKey(spaceId: string): Promise<void> {
    await this.currentSpaceKey(spaceId);
  }

  /** Grants the space's current key to the members who lack it. Older versions are never passed on. */
  async share(spaceId: string, state: SpaceKeyState): Promise<void> {
    if (state.version === null || state.needs.length === 0) return;
    const version = state.version;
    await this.whenReady();
    const { secret } = await this.openSpaceKey(spaceId, version);
    const grants = await this.sealTo(state.needs, secret);
    await this.api().grant({ spaceId, version, grants });
  }

  async sealPersonal(text: string): Promise<Box> {
    await this.whenReady();
    const keys = this.deviceKeys();
    if (!keys) throw new NoKey();
    const box = await encryptPersonal(keys.vaultKey, text);
    this.deps.cache.remember(PERSONAL, box, text);
    return box;
  }

  async decryptFile(spaceId: string, version: number, blobIv: string, bytes: Uint8Array): Promise<Uint8Array> {
    await this.whenReady();
    const { key } = await this.openSpaceKey(spaceId, version);
    return decryptBlob(key, blobIv, bytes, spaceId);
  }

  async decrypt({ scope, box, kind }: DecryptItem): Promise<string> {
    await this.whenReady();
    if (scope === PERSONAL) {
      const keys = this.deviceKeys();
      if (!keys) throw new NoKey();
      return decryptPersonal(keys.vaultKey, box);
    }
    const v = (box as Partial<SpaceBox>).v;
    if (typeof v !== "number") throw new SealingError("MissingKeyVersion");
    const { key } = await this.openSpaceKey(scope, v);
    return kind === "filemeta" ? decryptFileMeta(key, box, scope) : decryptText(key, box, scope);
  }
}
