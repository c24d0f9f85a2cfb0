import { BACKUP_ITERATIONS, IV_BYTES, MAX_BACKUP_ITERATIONS, SALT_BYTES, SECRET_BYTES, TAG_BYTES } from "../shared/boxFormat";
import { fail } from "./access";

// Shapes of the key material clients send. Only sizes and encodings are checked:
// the contents are sealed and the backend cannot (and must not) look inside.

// SubjectPublicKeyInfo of an uncompressed P-256 point, up to and including the 0x04:
// 27 bytes, so exactly 36 base64 characters before the point's coordinates.
const P256_SPKI_PREFIX = "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAE";
const SPKI_BYTES = 91;
const MAX_PKCS8_BYTES = 512;
const UUID_V4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;
const B64 = /^[A-Za-z0-9+/]*={0,2}$/;

/** Byte length of standard padded base64, or -1 when the text is not that. */
export function b64Length(text: string): number {
  if (text.length % 4 !== 0 || !B64.test(text)) return -1;
  const pad = text.endsWith("==") ? 2 : text.endsWith("=") ? 1 : 0;
  return (text.length / 4) * 3 - pad;
}

function bytes(text: string, what: string, min: number, max = min): void {
  const n = b64Length(text);
  if (n < min || n > max) fail("badKey", `The ${what} is malformed.`);
}

export function checkKeyId(keyId: string): void {
  if (!UUID_V4.test(keyId)) fail("badKey", "The key id is malformed.");
}

export function checkPublicKey(publicKey: string, what = "public key"): void {
  bytes(publicKey, what, SPKI_BYTES);
  if (!publicKey.startsWith(P256_SPKI_PREFIX)) fail("badKey", `The ${what} is not a P-256 key.`);
}

/** A 32-byte secret sealed to one account key. */
export function checkSealedSecret(sealed: { epk: string; iv: string; ct: string }): void {
  checkPublicKey(sealed.epk, "sealed key's ephemeral key");
  bytes(sealed.iv, "sealed key's IV", IV_BYTES);
  bytes(sealed.ct, "sealed key", SECRET_BYTES + TAG_BYTES);
}

export function checkBackup(backup: { iv: string; ct: string; salt: string; iterations: number }): void {
  bytes(backup.iv, "key backup's IV", IV_BYTES);
  bytes(backup.salt, "key backup's salt", SALT_BYTES);
  bytes(backup.ct, "key backup", TAG_BYTES + 1, MAX_PKCS8_BYTES + TAG_BYTES);
  if (!Number.isSafeInteger(backup.iterations)) fail("badKey", "The key backup's iteration count is malformed.");
  if (backup.iterations < BACKUP_ITERATIONS) fail("weakBackup", "This key backup is not protected strongly enough.");
  if (backup.iterations > MAX_BACKUP_ITERATIONS) {
    fail("badKey", "This key backup asks for more than 10,000,000 iterations.");
  }
}
