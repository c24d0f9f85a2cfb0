import { beforeAll, describe, expect, test, vi } from "vitest";
import {
  conversationKey,
  createAccount,
  decryptText,
  encryptText,
  newConversationSecret,
  openSealed,
  seal,
  toB64,
  type AccountKeys,
  type SealedBox,
} from "./primitives";
import { createDecryptionCache, PERSONAL, type DecryptionCache } from "./decryptionCache";
import type { DeviceKeys, DeviceKeyStore } from "./deviceStore";
import { NoKey, SealingError, WrongPassphrase } from "./errors";
import {
  decidePhase,
  KeyLifecycle,
  type DeviceState,
  type KeysBackend,
  type KeyStatus,
  type Phase,
  type SpaceGrant,
  type SpaceKeyState,
} from "./keyLifecycle";

const PASS = "correct horse battery";

describe("phase rule", () => {
  const keys = (keyId: string) => ({ keyId }) as unknown as DeviceKeys;
  const serverKey = (keyId: string) => ({ keyId }) as unknown as KeyStatus["key"];
  const status = (key: KeyStatus["key"]): KeyStatus => ({ userId: "u1", key });
  type Row = [string, boolean, boolean, KeyStatus | null | undefined, DeviceState | null, Phase];
  const rows: Row[] = [
    ["signed out", false, false, undefined, null, "signed-out"],
    ["signed out with stale answers", false, false, status(null), { userId: "u1", keys: null }, "signed-out"],
    ["auth starting", true, false, undefined, null, "loading"],
    ["status not answered", false, true, undefined, { userId: "u1", keys: null }, "loading"],
    ["device record not read", false, true, status(null), null, "loading"],
    ["device record of another user", false, true, status(serverKey("A")), { userId: "u2", keys: keys("A") }, "loading"],
    ["account without a key", false, true, status(null), { userId: "u1", keys: null }, "setup"],
    ["no key on the server but an old record here", false, true, status(null), { userId: "u1", keys: keys("A") }, "setup"],
    ["record of the current key", false, true, status(serverKey("A")), { userId: "u1", keys: keys("A") }, "ready"],
    ["record of an older key", false, true, status(serverKey("B")), { userId: "u1", keys: keys("A") }, "unlock"],
    ["no record on this device", false, true, status(serverKey("A")), { userId: "u1", keys: null }, "unlock"],
  ];
  test.each(rows)("%s", (_what, authLoading, authenticated, st, device, phase) => {
    expect(decidePhase({ authLoading, authenticated, status: st, device })).toBe(phase);
  });
});

// One real account for the whole file: PBKDF2 at 600000 rounds is slow on purpose.
let account: { record: AccountKeys; privateKey: CryptoKey; vaultKey: CryptoKey };
let other: { publicKey: string; privateKey: CryptoKey };
beforeAll(async () => {
  account = await createAccount(PASS);
  const pair = await crypto.subtle.generateKey({ name: "ECDH", namedCurve: "P-256" }, false, ["deriveBits"]);
  other = { publicKey: toB64(await crypto.subtle.exportKey("spki", pair.publicKey)), privateKey: pair.privateKey };
});

function memoryStore(): DeviceKeyStore & { records: Map<string, DeviceKeys> } {
  const records = new Map<string, DeviceKeys>();
  return {
    records,
    load: async (userId) => records.get(userId) ?? null,
    save: async (keys) => void records.set(keys.userId, keys),
    clear: async () => records.clear(),
  };
}

type Harness = {
  life: KeyLifecycle;
  store: ReturnType<typeof memoryStore>;
  cache: DecryptionCache;
  backend: { [K in keyof KeysBackend]: ReturnType<typeof vi.fn> };
  mirrored: string[];
  device: () => DeviceState | null;
  /** Renders a state: what the provider would commit after a render. */
  commit(over?: { phase?: Phase; grants?: SpaceGrant[] | undefined; keys?: DeviceKeys | null }): void;
};

const KEY_ID = "11111111-1111-4111-8111-111111111111";
const myKeys = (): DeviceKeys => ({
  userId: "u1",
  keyId: KEY_ID,
  publicKey: account.record.publicKey,
  privateKey: account.privateKey,
  vaultKey: account.vaultKey,
});

function harness(): Harness {
  const store = memoryStore();
  const cache = createDecryptionCache(() => {});
  const mirrored: string[] = [];
  let device: DeviceState | null = null;
  const backend = {
    setup: vi.fn(async () => null),
    space: vi.fn(async (): Promise<SpaceKeyState | null> => null),
    initSpace: vi.fn(async () => ({ created: true, version: 1 })),
    grant: vi.fn(async () => null),
  };
  const life = new KeyLifecycle({
    store,
    cache,
    mirrorKey: (spaceId, version) => mirrored.push(`${spaceId}:${version}`),
    forgetMirroredKeys: () => mirrored.push("forget"),
    setDevice: (state) => (device = state),
    newKeyId: () => KEY_ID,
  });
  life.backend = backend as unknown as KeysBackend;
  return {
    life,
    store,
    cache,
    backend,
    mirrored,
    device: () => device,
    commit(over = {}) {
      const keys = "keys" in over ? over.keys! : myKeys();
      device = { userId: "u1", keys };
      life.commit({
        phase: over.phase ?? "ready",
        userId: "u1",
        device,
        serverKey: { keyId: KEY_ID, ...account.record },
        grants: "grants" in over ? over.grants : [],
      });
    },
  };
}

/** A space without a key, where only this user has an account key. */
const keylessForMe = (): SpaceKeyState => ({
  version: null,
  needs: [{ userId: "u1", keyId: KEY_ID, publicKey: account.record.publicKey }],
  iHaveIt: false,
  withoutKeys: 0,
});

async function grantOf(spaceId: string, version: number, secret: Uint8Array): Promise<SpaceGrant> {
  return { spaceId, version, sealed: await seal(account.record.publicKey, secret) };
}

describe("set-up, unlock and lock", () => {
  test("set-up without a user id fails and changes nothing", async () => {
    const h = harness();
    await expect(h.life.setup(PASS, { replace: false })).rejects.toThrow("Not signed in.");
    expect(h.backend.setup).not.toHaveBeenCalled();
  });

  test("a refused set-up leaves the device as it was", async () => {
    const h = harness();
    h.life.commit({ phase: "setup", userId: "u1", device: { userId: "u1", keys: null }, serverKey: null, grants: [] });
    h.backend.setup.mockRejectedValueOnce(new Error("Encryption is already turned on for this account."));
    await expect(h.life.setup(PASS, { replace: false })).rejects.toThrow("already turned on");
    expect(h.store.records.size).toBe(0);
    expect(h.device()).toBeNull();
  });

  test("set-up sends the public parts only, saves non-extractable keys and empties the caches", async () => {
    const h = harness();
    h.life.commit({ phase: "setup", userId: "u1", device: { userId: "u1", keys: null }, serverKey: null, grants: [] });
    h.cache.remember("S", { iv: "i", ct: "c" }, "old");
    await h.life.setup(PASS, { replace: true });
    const sent = h.backend.setup.mock.calls[0][0];
    expect(Object.keys(sent).sort()).toEqual(["backup", "keyId", "publicKey", "replace", "vault"]);
    expect(sent).toMatchObject({ keyId: KEY_ID, replace: true });
    expect(JSON.stringify(sent)).not.toContain(PASS);
    const saved = h.store.records.get("u1")!;
    expect(saved.privateKey.extractable).toBe(false);
    expect(saved.publicKey).toBe(sent.publicKey);
    expect(h.device()).toEqual({ userId: "u1", keys: saved });
    expect(h.cache.read("S", { iv: "i", ct: "c" }, 0)).toBeUndefined();
  });

  test("refusals carry the code the passphrase screen chooses its words by", async () => {
    const h = harness();
    const codeOf = (p: Promise<unknown>) => p.then(() => null, (e: unknown) => (SealingError.is(e) ? e.code : e));
    expect(await codeOf(h.life.setup(PASS, { replace: false }))).toBe("NotSignedIn");
    expect(await codeOf(h.life.unlock(PASS))).toBe("NotSetUp");
    h.commit();
    expect(await codeOf(h.life.decrypt({ scope: "S", box: { iv: "a", ct: "b" } }))).toBe("MissingKeyVersion");
  });

  test("a store that can't be written still leaves the keys in use", async () => {
    const h = harness();
    h.store.save = async () => {
      throw new Error("QuotaExceeded");
    };
    h.life.commit({ phase: "unlock", userId: "u1", device: { userId: "u1", keys: null }, serverKey: { keyId: KEY_ID, ...account.record }, grants: [] });
    await h.life.unlock(PASS);
    expect(h.device()?.keys?.keyId).toBe(KEY_ID);
  });

  test("unlock: without a server key it refuses; a wrong passphrase changes nothing; the right one writes the current key", async () => {
    const h = harness();
    await expect(h.life.unlock(PASS)).rejects.toThrow("Encryption isn't set up for this account.");
    const stale = { ...myKeys(), keyId: "22222222-2222-4222-8222-222222222222" };
    h.life.commit({ phase: "unlock", userId: "u1", device: { userId: "u1", keys: stale }, serverKey: { keyId: KEY_ID, ...account.record }, grants: [] });
    await expect(h.life.unlock("not the passphrase")).rejects.toBeInstanceOf(WrongPassphrase);
    expect(h.device()).toBeNull();
    await h.life.unlock(PASS);
    expect(h.store.records.get("u1")?.keyId).toBe(KEY_ID);
    expect(h.device()?.keys?.keyId).toBe(KEY_ID);
  });

  test("lock forgets mirrored keys, every stored record and the caches, and never fails", async () => {
    const h = harness();
    h.commit();
    h.store.records.set("u1", myKeys());
    h.store.records.set("u2", { ...myKeys(), userId: "u2" });
    h.cache.remember("S", { iv: "i", ct: "c" }, "text");
    h.store.clear = async () => {
      h.store.records.clear();
      throw new Error("broken storage");
    };
    await h.life.lock();
    expect(h.mirrored).toEqual(["forget"]);
    expect(h.store.records.size).toBe(0);
    expect(h.device()).toEqual({ userId: "u1", keys: null });
    expect(h.cache.read("S", { iv: "i", ct: "c" }, 0)).toBeUndefined();
  });
});

describe("space keys", () => {
  test("sealing uses the highest version held and opening uses the box's own", async () => {
    const h = harness();
    const v1 = newConversationSecret();
    const v3 = newConversationSecret();
    h.commit({ grants: [await grantOf("S", 1, v1), await grantOf("S", 3, v3)] });
    const sealed = await h.life.encryptFor("S", "hello");
    expect(sealed.v).toBe(3);
    expect(await decryptText(await conversationKey(v3), sealed, "S")).toBe("hello");
    const old = await encryptText(await conversationKey(v1), "from before", "S");
    expect(await h.life.decrypt({ scope: "S", box: { v: 1, ...old } })).toBe("from before");
    expect(h.backend.space).not.toHaveBeenCalled();
    // Each version is opened (and mirrored) once.
    await h.life.encryptFor("S", "again");
    expect(h.mirrored.sort()).toEqual(["S:1", "S:3"]);
  });

  test("in a keyless space the first send makes the key, grants it to every need, and reads at once", async () => {
    const h = harness();
    h.commit();
    h.backend.space.mockResolvedValueOnce({
      version: null,
      needs: [
        { userId: "u1", keyId: KEY_ID, publicKey: account.record.publicKey },
        { userId: "u2", keyId: "k2", publicKey: other.publicKey },
      ],
      iHaveIt: false,
      withoutKeys: 1,
    });
    h.backend.initSpace.mockResolvedValueOnce({ created: true, version: 4 });
    const box = await h.life.encryptFor("S", "first words");
    expect(box.v).toBe(4);
    const { spaceId, grants } = h.backend.initSpace.mock.calls[0][0] as { spaceId: string; grants: { userId: string; sealed: SealedBox }[] };
    expect(spaceId).toBe("S");
    expect(grants.map((g) => g.userId)).toEqual(["u1", "u2"]);
    // The other member's grant opens with their key to the same secret.
    const theirs = await openSealed(other.privateKey, other.publicKey, grants[1].sealed);
    expect(await decryptText(await conversationKey(theirs), box, "S")).toBe("first words");
    expect(h.cache.read("S", box, 0)).toBe("first words");
    expect(h.mirrored).toEqual(["S:4"]);
  });

  test("two sends racing in a keyless space make one key between them", async () => {
    const h = harness();
    h.commit();
    h.backend.space.mockResolvedValue(keylessForMe());
    const [a, b] = await Promise.all([h.life.encryptFor("S", "one"), h.life.encryptFor("S", "two")]);
    expect(h.backend.initSpace).toHaveBeenCalledTimes(1);
    expect([a.v, b.v]).toEqual([1, 1]);
  });

  test("a retired version still opens its boxes, and the next send makes the next version", async () => {
    const h = harness();
    const v2 = newConversationSecret();
    h.commit({ grants: [{ ...(await grantOf("S", 2, v2)), retired: true }] });
    h.backend.space.mockResolvedValue(keylessForMe());
    h.backend.initSpace.mockResolvedValueOnce({ created: true, version: 3 });
    const box = await h.life.encryptFor("S", "after they left");
    expect(box.v).toBe(3);
    expect(h.backend.initSpace).toHaveBeenCalledTimes(1);
    const old = await encryptText(await conversationKey(v2), "before", "S");
    expect(await h.life.decrypt({ scope: "S", box: { v: 2, ...old } })).toBe("before");
  });

  test("a key this page made is given up once the grants show it retired", async () => {
    const h = harness();
    h.commit();
    h.backend.space.mockResolvedValue(keylessForMe());
    h.backend.initSpace.mockResolvedValueOnce({ created: true, version: 1 });
    expect((await h.life.encryptFor("S", "first")).v).toBe(1);
    // Before the grants catch up the page keeps using the key it made.
    expect((await h.life.encryptFor("S", "second")).v).toBe(1);
    h.commit({ grants: [{ ...(await grantOf("S", 1, newConversationSecret())), retired: true }] });
    h.backend.initSpace.mockResolvedValueOnce({ created: true, version: 2 });
    expect((await h.life.encryptFor("S", "third")).v).toBe(2);
    expect(h.backend.initSpace).toHaveBeenCalledTimes(2);
  });

  test.each([
    ["the space has a key this user lacks", { version: 2, needs: [], iHaveIt: false, withoutKeys: 0 }],
    ["no access to the space", null],
  ])("NoKey without making a key when %s", async (_what, state) => {
    const h = harness();
    h.commit();
    h.backend.space.mockResolvedValueOnce(state);
    await expect(h.life.encryptFor("S", "hi")).rejects.toBeInstanceOf(NoKey);
    expect(h.backend.initSpace).not.toHaveBeenCalled();
  });

  test("a lost race for the first key fails with NoKey and keeps nothing", async () => {
    const h = harness();
    h.commit();
    h.backend.space.mockResolvedValue(keylessForMe());
    h.backend.initSpace.mockResolvedValueOnce({ created: false, version: 1 });
    await expect(h.life.encryptFor("S", "hi")).rejects.toBeInstanceOf(NoKey);
    expect(h.mirrored).toEqual([]);
    // The next try asks again rather than reusing the discarded secret.
    h.backend.initSpace.mockResolvedValueOnce({ created: true, version: 2 });
    expect((await h.life.encryptFor("S", "hi")).v).toBe(2);
  });

  test("share: nothing to send for no version or no needs; otherwise the current key sealed to each need", async () => {
    const h = harness();
    const secret = newConversationSecret();
    h.commit({ grants: [await grantOf("S", 2, secret)] });
    await h.life.share("S", { version: null, needs: [{ userId: "u2", keyId: "k2", publicKey: other.publicKey }], iHaveIt: false, withoutKeys: 0 });
    await h.life.share("S", { version: 2, needs: [], iHaveIt: true, withoutKeys: 0 });
    expect(h.backend.grant).not.toHaveBeenCalled();
    await h.life.share("S", { version: 2, needs: [{ userId: "u2", keyId: "k2", publicKey: other.publicKey }], iHaveIt: true, withoutKeys: 0 });
    const sent = h.backend.grant.mock.calls[0][0] as { version: number; grants: { sealed: SealedBox }[] };
    expect(sent.version).toBe(2);
    expect(await openSealed(other.privateKey, other.publicKey, sent.grants[0].sealed)).toEqual(secret);
  });

  test("a grant that does not open fails, and is tried again on the next call", async () => {
    const h = harness();
    const secret = newConversationSecret();
    const good = await grantOf("S", 1, secret);
    const broken = { ...good, sealed: { ...good.sealed, ct: good.sealed.ct.replace(/^./, (c) => (c === "A" ? "B" : "A")) } };
    h.commit({ grants: [broken] });
    await expect(h.life.encryptFor("S", "x")).rejects.toThrow("This couldn't be decrypted.");
    h.commit({ grants: [good] });
    expect((await h.life.encryptFor("S", "x")).v).toBe(1);
  });

  test("decrypt: a space box without a version, and a missing grant", async () => {
    const h = harness();
    h.commit();
    await expect(h.life.decrypt({ scope: "S", box: { iv: "a", ct: "b" } })).rejects.toThrow("Missing key version.");
    await expect(h.life.decrypt({ scope: "S", box: { v: 1, iv: "a", ct: "b" } })).rejects.toBeInstanceOf(NoKey);
  });

  test("personal boxes seal under the vault key and read at once", async () => {
    const h = harness();
    h.commit();
    const box = await h.life.sealPersonal("remember the milk");
    expect(h.cache.read(PERSONAL, box, 0)).toBe("remember the milk");
    expect(await h.life.decrypt({ scope: PERSONAL, box })).toBe("remember the milk");
  });

  test("files: bytes and description under one version; the description reads at once", async () => {
    const h = harness();
    h.commit({ grants: [await grantOf("S", 1, newConversationSecret())] });
    const bytes = new TextEncoder().encode("file body");
    const meta = { name: "a.txt", mime: "text/plain", size: 9 };
    const sealed = await h.life.encryptFileFor("S", bytes, meta);
    expect(sealed.meta.v).toBe(1);
    expect(h.cache.read("S", sealed.meta, 0)).toBe('{"name":"a.txt","mime":"text/plain","size":9}');
    expect(new TextDecoder().decode(await h.life.decryptFile("S", 1, sealed.iv, sealed.data))).toBe("file body");
  });
});

describe("waiting for readiness", () => {
  test("an operation started while locked completes after the unlock, and locked entries are retried", async () => {
    const h = harness();
    const secret = newConversationSecret();
    h.commit({ phase: "unlock", keys: null, grants: undefined });
    let done = false;
    const sending = h.life.encryptFor("S", "queued").then((b) => ((done = true), b));
    await new Promise((r) => setTimeout(r, 10));
    expect(done).toBe(false);
    const retry = vi.spyOn(h.cache, "retryLocked");
    // Ready but the grants have not answered yet: still parked.
    h.commit({ grants: undefined });
    await new Promise((r) => setTimeout(r, 10));
    expect(done).toBe(false);
    h.commit({ grants: [await grantOf("S", 1, secret)] });
    expect((await sending).v).toBe(1);
    expect(retry).toHaveBeenCalledTimes(1);
    // A new grants answer while ready retries locked entries again.
    h.commit({ grants: [await grantOf("S", 1, secret), await grantOf("T", 1, secret)] });
    expect(retry).toHaveBeenCalledTimes(2);
  });

  test("another account on the same page reads nothing this one opened, and its parked work is dropped", async () => {
    const h = harness();
    h.commit({ phase: "unlock", keys: null, grants: undefined });
    const parked = h.life.sealPersonal("written by u1");
    h.cache.remember("S", { iv: "i", ct: "c" }, "u1's text");
    h.life.commit({ phase: "loading", userId: "u2", device: null, serverKey: null, grants: undefined });
    await expect(parked).rejects.toBeInstanceOf(NoKey);
    expect(h.cache.read("S", { iv: "i", ct: "c" }, 0)).toBeUndefined();
  });
});
