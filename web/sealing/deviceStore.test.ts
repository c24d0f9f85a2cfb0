import { IDBFactory } from "fake-indexeddb";
import { beforeAll, describe, expect, it } from "vitest";
import { type DeviceKeys, DeviceKeyStore, createDeviceKeyStore } from "./deviceStore";
import {
  conversationKey,
  createAccount,
  decryptPersonal,
  encryptPersonal,
  newConversationSecret,
  openSealed,
  seal,
  unlockAccount,
} from "./primitives";

const PASS = "the device store passphrase";

let account: Awaited<ReturnType<typeof createAccount>>;
beforeAll(async () => {
  account = await createAccount(PASS);
});

function keysFor(userId: string, keyId = "key-a"): DeviceKeys {
  return { userId, keyId, publicKey: account.record.publicKey, privateKey: account.privateKey, vaultKey: account.vaultKey };
}

function request<T>(req: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error);
  });
}

/** Opens the raw database as another page would, to look at what the store wrote. */
async function rawDb(factory: IDBFactory): Promise<IDBDatabase> {
  return request(factory.open("korvel-e2ee"));
}

describe("DeviceKeyStore", () => {
  it("reads null for an account without a record", async () => {
    const store = createDeviceKeyStore(() => new IDBFactory());
    expect(await store.load("user-1")).toBeNull();
  });

  it("keeps non-extractable keys that still open boxes after a reload", async () => {
    const factory = new IDBFactory();
    await createDeviceKeyStore(() => factory).save(keysFor("user-1"));
    // A new store object over the same database: the page was reloaded.
    const loaded = await createDeviceKeyStore(() => factory).load("user-1");
    expect(loaded).not.toBeNull();
    const keys = loaded!;
    expect(keys).toMatchObject({ userId: "user-1", keyId: "key-a", publicKey: account.record.publicKey });
    expect(keys.privateKey.extractable).toBe(false);
    expect(keys.vaultKey.extractable).toBe(false);
    await expect(crypto.subtle.exportKey("pkcs8", keys.privateKey)).rejects.toThrow();
    await expect(crypto.subtle.exportKey("raw", keys.vaultKey)).rejects.toThrow();

    const secret = newConversationSecret();
    const grant = await seal(account.record.publicKey, secret);
    expect(Array.from(await openSealed(keys.privateKey, keys.publicKey, grant))).toEqual(Array.from(secret));
    const remark = await encryptPersonal(account.vaultKey, "kept across restarts");
    expect(await decryptPersonal(keys.vaultKey, remark)).toBe("kept across restarts");
  });

  it("creates the database once, version 1, one store with out-of-line keys and no indexes", async () => {
    const factory = new IDBFactory();
    await createDeviceKeyStore(() => factory).save(keysFor("user-1"));
    const db = await rawDb(factory);
    try {
      expect(db.version).toBe(1);
      expect(Array.from(db.objectStoreNames)).toEqual(["device"]);
      const store = db.transaction("device", "readonly").objectStore("device");
      expect(store.keyPath).toBeNull();
      expect(store.autoIncrement).toBe(false);
      expect(store.indexNames).toHaveLength(0);
      expect(await request(store.getAllKeys())).toEqual(["user-1"]);
    } finally {
      db.close();
    }
  });

  it("replaces an account's record on a second save", async () => {
    const factory = new IDBFactory();
    const store = createDeviceKeyStore(() => factory);
    await store.save(keysFor("user-1", "key-a"));
    await store.save(keysFor("user-1", "key-b"));
    expect((await store.load("user-1"))?.keyId).toBe("key-b");
    const db = await rawDb(factory);
    expect(await request(db.transaction("device", "readonly").objectStore("device").count())).toBe(1);
    db.close();
  });

  it("clears the records of every account, not only one", async () => {
    const factory = new IDBFactory();
    const store = createDeviceKeyStore(() => factory);
    await store.save(keysFor("user-1"));
    await store.save(keysFor("user-2"));
    expect(await store.load("user-2")).not.toBeNull();
    await store.clear();
    expect(await store.load("user-1")).toBeNull();
    expect(await store.load("user-2")).toBeNull();
  });

  it("closes its connection after each operation, so nothing blocks the database", async () => {
    const factory = new IDBFactory();
    const store = createDeviceKeyStore(() => factory);
    await store.save(keysFor("user-1"));
    await store.load("user-1");
    await store.clear();
    const del = factory.deleteDatabase("korvel-e2ee");
    const outcome = await new Promise((resolve) => {
      del.onblocked = () => resolve("blocked");
      del.onsuccess = () => resolve("deleted");
    });
    expect(outcome).toBe("deleted");
  });

  it("refuses to write keys whose bytes could be read back", async () => {
    const store = createDeviceKeyStore(() => new IDBFactory());
    const extractable = await crypto.subtle.generateKey({ name: "AES-GCM", length: 256 }, true, ["encrypt", "decrypt"]);
    await expect(store.save({ ...keysFor("user-1"), vaultKey: extractable })).rejects.toBeInstanceOf(TypeError);
  });

  it("reads a record it cannot use as none", async () => {
    const factory = new IDBFactory();
    const store = createDeviceKeyStore(() => factory);
    await store.save(keysFor("user-1"));
    const db = await rawDb(factory);
    const tx = db.transaction("device", "readwrite");
    tx.objectStore("device").put({ userId: "user-1", keyId: "k", publicKey: "p", privateKey: "raw bytes" }, "user-1");
    tx.objectStore("device").put({ ...keysFor("user-2"), userId: "someone-else" }, "user-2");
    await new Promise((resolve) => (tx.oncomplete = resolve));
    db.close();
    expect(await store.load("user-1")).toBeNull();
    expect(await store.load("user-2")).toBeNull();
  });

  describe("when storage is unavailable or broken", () => {
    const brokenFactories: [string, () => IDBFactory | undefined][] = [
      ["no IndexedDB at all", () => undefined],
      ["an open that throws", () => ({ open: () => { throw new DOMException("denied", "SecurityError"); } }) as unknown as IDBFactory],
    ];

    it.each(brokenFactories)("with %s: load yields null, clear completes, save fails", async (_label, factory) => {
      const store = createDeviceKeyStore(factory);
      expect(await store.load("user-1")).toBeNull();
      await expect(store.clear()).resolves.toBeUndefined();
      await expect(store.save(keysFor("user-1"))).rejects.toThrow();
    });

    it("with a database of a newer version: the failed open reads as none", async () => {
      const factory = new IDBFactory();
      const newer = await request(factory.open("korvel-e2ee", 2));
      newer.close();
      const store = createDeviceKeyStore(() => factory);
      expect(await store.load("user-1")).toBeNull();
      await expect(store.save(keysFor("user-1"))).rejects.toMatchObject({ name: "VersionError" });
    });

    it("the page's own store, where this runtime has no IndexedDB, reads null", async () => {
      expect(globalThis.indexedDB).toBeUndefined();
      expect(await DeviceKeyStore.load("user-1")).toBeNull();
      await expect(DeviceKeyStore.clear()).resolves.toBeUndefined();
    });
  });
});

describe("two devices of one account", () => {
  it("a box sealed with one device's keys opens on a second device after unlock with the passphrase", async () => {
    const firstDevice = new IDBFactory();
    const secondDevice = new IDBFactory();
    const first = createDeviceKeyStore(() => firstDevice);
    const second = createDeviceKeyStore(() => secondDevice);
    await first.save(keysFor("user-1"));
    const onFirst = (await first.load("user-1"))!;

    const secret = newConversationSecret();
    const grant = await seal(onFirst.publicKey, secret);
    const remark = await encryptPersonal(onFirst.vaultKey, "seen from both devices");

    expect(await second.load("user-1")).toBeNull();
    const unlocked = await unlockAccount(account.record, PASS);
    await second.save({ userId: "user-1", keyId: "key-a", publicKey: account.record.publicKey, ...unlocked });
    const onSecond = (await second.load("user-1"))!;

    const opened = await openSealed(onSecond.privateKey, onSecond.publicKey, grant);
    expect(Array.from(opened)).toEqual(Array.from(secret));
    expect(await decryptPersonal(onSecond.vaultKey, remark)).toBe("seen from both devices");
    // And the space key made from the opened grant is the same key on both devices.
    const box = await encryptPersonal(await conversationKey(secret), "x");
    expect(await decryptPersonal(await conversationKey(opened), box)).toBe("x");
  });
});
