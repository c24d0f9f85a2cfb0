// The device key store: one record per account in IndexedDB, holding the account's private
// key and vault key as non-extractable key objects. The page can use them after a restart but
// can never read their bytes. Each operation opens its own connection and closes it when its
// transaction completes.
import { SealingError } from "./errors";

/** This device's keys for one account. */
export type DeviceKeys = {
  userId: string;
  /** The id of the account key these keys belong to; the record counts only while it is current. */
  keyId: string;
  /** The account public key, base64 SPKI. */
  publicKey: string;
  /** ECDH P-256, non-extractable, deriveBits. */
  privateKey: CryptoKey;
  /** AES-256-GCM, non-extractable, encrypt and decrypt. */
  vaultKey: CryptoKey;
};

export type DeviceKeyStore = {
  /** The account's record, or null when there is none or the storage can't be read. Never fails. */
  load(userId: string): Promise<DeviceKeys | null>;
  /** Writes the record under its `userId`, replacing any earlier one. Fails with the platform's error. */
  save(keys: DeviceKeys): Promise<void>;
  /** Removes the records of every account on this device. Never fails. */
  clear(): Promise<void>;
};

const DB_NAME = "korvel-e2ee";
const DB_VERSION = 1;
const STORE = "device";

function openDatabase(factory: IDBFactory | undefined): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    if (!factory) throw new SealingError("NoKeyStore");
    const request = factory.open(DB_NAME, DB_VERSION);
    request.onupgradeneeded = () => {
      // Out-of-line keys (the user id), no generator, no indexes.
      if (!request.result.objectStoreNames.contains(STORE)) request.result.createObjectStore(STORE);
    };
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
}

async function transact<T>(
  factory: IDBFactory | undefined,
  mode: IDBTransactionMode,
  issue: (store: IDBObjectStore) => IDBRequest<T>,
): Promise<T> {
  const db = await openDatabase(factory);
  return new Promise<T>((resolve, reject) => {
    let request: IDBRequest<T>;
    try {
      const tx = db.transaction(STORE, mode);
      request = issue(tx.objectStore(STORE));
      // Settled when the transaction is done, so a save has really been written.
      tx.oncomplete = () => {
        db.close();
        resolve(request.result);
      };
      tx.onabort = () => {
        db.close();
        reject(request.error ?? tx.error ?? new SealingError("KeyStoreAborted"));
      };
    } catch (err) {
      db.close();
      reject(err);
    }
  });
}

function isDeviceKeys(value: unknown, userId: string): value is DeviceKeys {
  if (!value || typeof value !== "object") return false;
  const v = value as Record<string, unknown>;
  return (
    v.userId === userId &&
    typeof v.keyId === "string" &&
    typeof v.publicKey === "string" &&
    v.privateKey instanceof CryptoKey &&
    v.vaultKey instanceof CryptoKey
  );
}

/** A store over the given IndexedDB (looked up at each call; the page's own by default). */
export function createDeviceKeyStore(
  indexedDB: () => IDBFactory | undefined = () => globalThis.indexedDB,
): DeviceKeyStore {
  return {
    async load(userId) {
      try {
        const value = await transact<unknown>(indexedDB(), "readonly", (store) => store.get(userId));
        // A record this code can't use reads as none: the device asks for the passphrase.
        return isDeviceKeys(value, userId) ? value : null;
      } catch {
        return null;
      }
    },

    async save(keys) {
      // Never put a key whose bytes could be read back into long-lived storage.
      if (keys.privateKey.extractable || keys.vaultKey.extractable) {
        throw new TypeError("DeviceKeyStore.save: device keys must be non-extractable.");
      }
      const record: DeviceKeys = {
        userId: keys.userId,
        keyId: keys.keyId,
        publicKey: keys.publicKey,
        privateKey: keys.privateKey,
        vaultKey: keys.vaultKey,
      };
      await transact(indexedDB(), "readwrite", (store) => store.put(record, keys.userId));
    },

    async clear() {
      try {
        await transact(indexedDB(), "readwrite", (store) => store.clear());
      } catch {
        // The keys held in memory are forgotten by the caller all the same.
      }
    },
  };
}

/** The device key store of this page. */
export const DeviceKeyStore: DeviceKeyStore = createDeviceKeyStore();
