// The sealing core: stateless functions over Web Crypto that make the account key pair, its
// passphrase backup, the vault and space keys, and write and read every sealed format.
// No UI, no storage, no network. Every length, label and parameter here is part of the
// format that other devices and the stored boxes rely on: change nothing lightly.

import { type Bytes, concatBytes, fromB64, fromUtf8, toB64, utf8 } from "./bytes";
import { CannotDecrypt, SealingError, WrongPassphrase } from "./errors";
import { BACKUP_ITERATIONS, IV_BYTES, MAX_BACKUP_ITERATIONS, SALT_BYTES, SECRET_BYTES, TAG_BYTES } from "@/convex/shared/boxFormat";

export { toB64 } from "./bytes";
export { WrongPassphrase } from "./errors";

/** A box under an AES-256-GCM key: base64 IV (12 bytes) and base64 ciphertext + 16-byte tag. */
export type Box = { iv: string; ct: string };
/** A box under the space key of version `v`. */
export type SpaceBox = { v: number; iv: string; ct: string };
/** A secret sealed to one account public key through an ephemeral P-256 key. */
export type SealedBox = { epk: string; iv: string; ct: string };
/** The account private key (PKCS#8) sealed under a passphrase-derived key. */
export type KeyBackup = { iv: string; ct: string; salt: string; iterations: number };
/** What the backend keeps of an account key. */
export type AccountKeys = { publicKey: string; backup: KeyBackup; vault: SealedBox };
/** The description of a shared file, sealed beside its bytes. */
export type FileMeta = { name: string; mime: string; size: number };

/** The least passphrase length, in UTF-16 code units as typed. */
export const MIN_PASSPHRASE = 12;

const SEAL_LABEL = "korvel/seal/v1";
const BACKUP_LABEL = "korvel/backup/v1";
const PERSONAL_LABEL = "korvel/personal/v1";

const EC = { name: "ECDH", namedCurve: "P-256" } as const;
const AES = { name: "AES-GCM", length: 256 } as const;
// Keys kept or derived here can be used but never read back out.
const NOT_EXTRACTABLE = false;

type ContextKind = "msg" | "blob" | "filemeta";

function contextLabel(kind: ContextKind, id: string): string {
  return `korvel/${kind}/v1|${id}`;
}

function subtle(): SubtleCrypto {
  return globalThis.crypto.subtle;
}

function randomBytes(length: number): Bytes {
  return globalThis.crypto.getRandomValues(new Uint8Array(length));
}

function gcmParams(iv: Bytes, aad?: Bytes): AesGcmParams {
  return aad ? { name: "AES-GCM", iv, additionalData: aad, tagLength: 128 } : { name: "AES-GCM", iv, tagLength: 128 };
}

// The IV is drawn here and nowhere else: a caller can never reuse one under a key.
async function encryptRaw(key: CryptoKey, plaintext: Bytes, aad?: Bytes): Promise<{ iv: Bytes; data: Bytes }> {
  const iv = randomBytes(IV_BYTES);
  const data = new Uint8Array(await subtle().encrypt(gcmParams(iv, aad), key, plaintext));
  return { iv, data };
}

function asBoxBytes(value: unknown): Bytes {
  if (typeof value === "string") return fromB64(value);
  if (value instanceof ArrayBuffer) return new Uint8Array(value);
  if (ArrayBuffer.isView(value)) return new Uint8Array(value.buffer as ArrayBuffer, value.byteOffset, value.byteLength);
  throw new TypeError("not bytes");
}

// Every failure, malformed input included, reads as CannotDecrypt; a missing Web Crypto
// keeps the platform's own error.
async function decryptRaw(key: CryptoKey, iv: unknown, data: unknown, aad?: Bytes): Promise<Bytes> {
  const webCrypto = subtle();
  try {
    if (typeof iv !== "string") throw new TypeError("iv");
    const ivBytes = fromB64(iv);
    const body = asBoxBytes(data);
    if (ivBytes.length !== IV_BYTES || body.length < TAG_BYTES) throw new RangeError("box");
    return new Uint8Array(await webCrypto.decrypt(gcmParams(ivBytes, aad), key, body));
  } catch {
    throw new CannotDecrypt();
  }
}

async function encryptBox(key: CryptoKey, plaintext: Bytes, aad?: Bytes): Promise<Box> {
  const { iv, data } = await encryptRaw(key, plaintext, aad);
  return { iv: toB64(iv), ct: toB64(data) };
}

function decryptBox(key: CryptoKey, box: Box, aad?: Bytes): Promise<Bytes> {
  const { iv, ct } = (box ?? {}) as { iv?: unknown; ct?: unknown };
  return decryptRaw(key, iv, typeof ct === "string" ? ct : undefined, aad);
}

async function sealingKey(bits: ArrayBuffer, info: Bytes): Promise<CryptoKey> {
  const material = await subtle().importKey("raw", bits, "HKDF", false, ["deriveKey"]);
  return subtle().deriveKey(
    { name: "HKDF", hash: "SHA-256", salt: new Uint8Array(32), info },
    material,
    AES,
    NOT_EXTRACTABLE,
    ["encrypt", "decrypt"],
  );
}

// NFKC first, so compatibility forms of one passphrase (full-width letters, ligatures) agree.
async function passphraseKey(passphrase: string, salt: Bytes, iterations: number): Promise<CryptoKey> {
  const material = await subtle().importKey("raw", utf8(passphrase.normalize("NFKC")), "PBKDF2", false, [
    "deriveKey",
  ]);
  return subtle().deriveKey(
    { name: "PBKDF2", hash: "SHA-256", salt, iterations },
    material,
    AES,
    NOT_EXTRACTABLE,
    ["encrypt", "decrypt"],
  );
}

function importPrivateKey(pkcs8: Bytes): Promise<CryptoKey> {
  return subtle().importKey("pkcs8", pkcs8, EC, NOT_EXTRACTABLE, ["deriveBits"]);
}

function importPublicKey(spki: Bytes): Promise<CryptoKey> {
  return subtle().importKey("spki", spki, EC, NOT_EXTRACTABLE, []);
}

function sealInfo(epk: Bytes, recipient: Bytes): Bytes {
  return concatBytes(utf8(SEAL_LABEL), epk, recipient);
}

/** 32 fresh random bytes: the secret of one space key version. */
export function newConversationSecret(): Bytes {
  return randomBytes(SECRET_BYTES);
}

/** A space (or vault) key from its 32-byte secret: AES-256-GCM, non-extractable. */
export function conversationKey(secret: Uint8Array): Promise<CryptoKey> {
  if (secret.length !== SECRET_BYTES) {
    return Promise.reject(new RangeError(`conversationKey: a key secret is ${SECRET_BYTES} bytes, got ${secret.length}`));
  }
  return subtle().importKey("raw", secret as Bytes, AES, NOT_EXTRACTABLE, ["encrypt", "decrypt"]);
}

/** Seals bytes to one account public key (base64 SPKI). */
export async function seal(publicKey: string, plaintext: Uint8Array): Promise<SealedBox> {
  const recipient = fromB64(publicKey);
  const recipientKey = await importPublicKey(recipient);
  // Extractable only so that its public half can travel as `epk`; it lives for this call.
  const ephemeral = await subtle().generateKey(EC, true, ["deriveBits"]);
  const epk = new Uint8Array(await subtle().exportKey("spki", ephemeral.publicKey));
  const bits = await subtle().deriveBits({ name: "ECDH", public: recipientKey }, ephemeral.privateKey, 256);
  const key = await sealingKey(bits, sealInfo(epk, recipient));
  const { iv, ct } = await encryptBox(key, plaintext as Bytes);
  return { epk: toB64(epk), iv, ct };
}

/** Opens a sealed box addressed to the own public key. Only the last step reads as CannotDecrypt. */
export async function openSealed(privateKey: CryptoKey, publicKey: string, sealed: SealedBox): Promise<Bytes> {
  const epk = fromB64(sealed.epk);
  const ephemeralKey = await importPublicKey(epk);
  const bits = await subtle().deriveBits({ name: "ECDH", public: ephemeralKey }, privateKey, 256);
  const key = await sealingKey(bits, sealInfo(epk, fromB64(publicKey)));
  return decryptBox(key, sealed);
}

/**
 * Makes the account key pair with its passphrase backup and vault. The returned keys are
 * non-extractable; the raw private key and vault secret are zeroed once imported.
 */
export async function createAccount(passphrase: string): Promise<{
  record: AccountKeys;
  privateKey: CryptoKey;
  vaultKey: CryptoKey;
}> {
  if (passphrase.length < MIN_PASSPHRASE) throw new SealingError("PassphraseTooShort");
  // Extractable once, for the SPKI and the PKCS#8 that goes into the backup.
  const pair = await subtle().generateKey(EC, true, ["deriveBits"]);
  const publicKey = toB64(await subtle().exportKey("spki", pair.publicKey));
  const pkcs8 = new Uint8Array(await subtle().exportKey("pkcs8", pair.privateKey));
  // Random values are drawn in the record's order (key pair, salt, backup IV, vault secret),
  // so given the same values another implementation makes the same record.
  let vaultSecret: Bytes | undefined;
  try {
    const salt = randomBytes(SALT_BYTES);
    const backupKey = await passphraseKey(passphrase, salt, BACKUP_ITERATIONS);
    const sealedKey = await encryptBox(backupKey, pkcs8, utf8(BACKUP_LABEL));
    const backup: KeyBackup = { iv: sealedKey.iv, ct: sealedKey.ct, salt: toB64(salt), iterations: BACKUP_ITERATIONS };
    vaultSecret = randomBytes(SECRET_BYTES);
    const vault = await seal(publicKey, vaultSecret);
    const privateKey = await importPrivateKey(pkcs8);
    const vaultKey = await conversationKey(vaultSecret);
    return { record: { publicKey, backup, vault }, privateKey, vaultKey };
  } finally {
    pkcs8.fill(0);
    vaultSecret?.fill(0);
  }
}

function checkIterations(iterations: unknown): number {
  if (typeof iterations !== "number" || !Number.isSafeInteger(iterations)) {
    throw new SealingError("BackupDamaged");
  }
  if (iterations < BACKUP_ITERATIONS) throw new SealingError("BackupTooWeak");
  if (iterations > MAX_BACKUP_ITERATIONS) throw new SealingError("BackupTooCostly");
  return iterations;
}

/** Opens the account's backup with the passphrase: its private key and vault key, non-extractable. */
export async function unlockAccount(
  record: AccountKeys,
  passphrase: string,
): Promise<{ privateKey: CryptoKey; vaultKey: CryptoKey }> {
  const { backup } = record;
  // Checked before any derivation: a weak count is refused, an absurd one would hang the page.
  const iterations = checkIterations(backup.iterations);
  const backupKey = await passphraseKey(passphrase, fromB64(backup.salt), iterations);
  let pkcs8: Bytes;
  try {
    pkcs8 = await decryptBox(backupKey, backup, utf8(BACKUP_LABEL));
  } catch {
    throw new WrongPassphrase();
  }
  let privateKey: CryptoKey;
  try {
    privateKey = await importPrivateKey(pkcs8);
  } finally {
    pkcs8.fill(0);
  }
  const vaultSecret = await openSealed(privateKey, record.publicKey, record.vault);
  try {
    const vaultKey = await conversationKey(vaultSecret);
    return { privateKey, vaultKey };
  } finally {
    vaultSecret.fill(0);
  }
}

/** A message text sealed under a space key, bound to the space. */
export function encryptText(key: CryptoKey, text: string, spaceId: string): Promise<Box> {
  return encryptBox(key, utf8(text), utf8(contextLabel("msg", spaceId)));
}

export async function decryptText(key: CryptoKey, box: Box | SpaceBox, spaceId: string): Promise<string> {
  return fromUtf8(await decryptBox(key, box, utf8(contextLabel("msg", spaceId))));
}

/** A personal text (a note remark) sealed under the vault key. */
export function encryptPersonal(vaultKey: CryptoKey, text: string): Promise<Box> {
  return encryptBox(vaultKey, utf8(text), utf8(PERSONAL_LABEL));
}

export async function decryptPersonal(vaultKey: CryptoKey, box: Box): Promise<string> {
  return fromUtf8(await decryptBox(vaultKey, box, utf8(PERSONAL_LABEL)));
}

/** File bytes sealed whole; the IV travels beside the raw ciphertext (never base64). */
export async function encryptBlob(
  key: CryptoKey,
  bytes: Uint8Array,
  spaceId: string,
): Promise<{ iv: string; data: Bytes }> {
  const { iv, data } = await encryptRaw(key, bytes as Bytes, utf8(contextLabel("blob", spaceId)));
  return { iv: toB64(iv), data };
}

export function decryptBlob(
  key: CryptoKey,
  iv: string,
  bytes: Uint8Array | ArrayBuffer,
  spaceId: string,
): Promise<Bytes> {
  return decryptRaw(key, iv, bytes, utf8(contextLabel("blob", spaceId)));
}

/** A file description, as compact JSON with the caller's key order. */
export function encryptFileMeta(key: CryptoKey, meta: object, spaceId: string): Promise<Box> {
  return encryptBox(key, utf8(JSON.stringify(meta)), utf8(contextLabel("filemeta", spaceId)));
}

/** The description's JSON text, not parsed: readers apply their own fallbacks. */
export async function decryptFileMeta(key: CryptoKey, box: Box | SpaceBox, spaceId: string): Promise<string> {
  return fromUtf8(await decryptBox(key, box, utf8(contextLabel("filemeta", spaceId))));
}

/** Six groups of four upper-case hex digits from the SHA-256 of the SPKI. */
export async function fingerprint(publicKey: string): Promise<string> {
  const digest = new Uint8Array(await subtle().digest("SHA-256", fromB64(publicKey)));
  const hex = Array.from(digest.subarray(0, 12), (b) => b.toString(16).padStart(2, "0").toUpperCase()).join("");
  return hex.match(/.{4}/g)!.join(" ");
}
