// A second, independent implementation of the sealed formats on Node's classic `crypto`
// module (no Web Crypto, no code of ours). It makes the fixed vectors and, in the tests,
// opens what our Web Crypto code seals. Kept deliberately plain.
import {
  createCipheriv,
  createDecipheriv,
  createHash,
  createPrivateKey,
  createPublicKey,
  diffieHellman,
  generateKeyPairSync,
  hkdfSync,
  pbkdf2Sync,
  randomBytes,
} from "node:crypto";

export const b64 = (bytes) => Buffer.from(bytes).toString("base64");
export const unb64 = (text) => Buffer.from(text, "base64");

export const label = (kind, id) => `korvel/${kind}/v1|${id}`;

export function gcmSeal(key, plaintext, aad) {
  const iv = randomBytes(12);
  const cipher = createCipheriv("aes-256-gcm", key, iv, { authTagLength: 16 });
  if (aad !== undefined) cipher.setAAD(Buffer.from(aad, "utf8"));
  const ct = Buffer.concat([cipher.update(plaintext), cipher.final(), cipher.getAuthTag()]);
  return { iv, ct };
}

export function gcmOpen(key, iv, ct, aad) {
  const decipher = createDecipheriv("aes-256-gcm", key, iv, { authTagLength: 16 });
  if (aad !== undefined) decipher.setAAD(Buffer.from(aad, "utf8"));
  decipher.setAuthTag(ct.subarray(ct.length - 16));
  return Buffer.concat([decipher.update(ct.subarray(0, ct.length - 16)), decipher.final()]);
}

export function boxSeal(key, plaintext, aad) {
  const { iv, ct } = gcmSeal(key, plaintext, aad);
  return { iv: b64(iv), ct: b64(ct) };
}

export const boxOpen = (key, box, aad) => gcmOpen(key, unb64(box.iv), unb64(box.ct), aad);

export function newKeyPair() {
  const { publicKey, privateKey } = generateKeyPairSync("ec", { namedCurve: "P-256" });
  return {
    publicKey: b64(publicKey.export({ type: "spki", format: "der" })),
    pkcs8: privateKey.export({ type: "pkcs8", format: "der" }),
    privateKey,
  };
}

export const privateKeyFromPkcs8 = (pkcs8) => createPrivateKey({ key: Buffer.from(pkcs8), format: "der", type: "pkcs8" });

function sealKey(privateKey, peerSpki, epk, recipientSpki) {
  const shared = diffieHellman({ privateKey, publicKey: createPublicKey({ key: peerSpki, format: "der", type: "spki" }) });
  const info = Buffer.concat([Buffer.from("korvel/seal/v1", "utf8"), epk, recipientSpki]);
  return Buffer.from(hkdfSync("sha256", shared, Buffer.alloc(32), info, 32));
}

export function sealTo(publicKey, plaintext) {
  const recipient = unb64(publicKey);
  const eph = generateKeyPairSync("ec", { namedCurve: "P-256" });
  const epk = eph.publicKey.export({ type: "spki", format: "der" });
  const box = boxSeal(sealKey(eph.privateKey, recipient, epk, recipient), plaintext);
  return { epk: b64(epk), iv: box.iv, ct: box.ct };
}

export function openSealedWith(privateKey, publicKey, sealed) {
  const epk = unb64(sealed.epk);
  return boxOpen(sealKey(privateKey, epk, epk, unb64(publicKey)), sealed);
}

const passphraseKey = (passphrase, salt, iterations) =>
  pbkdf2Sync(Buffer.from(passphrase.normalize("NFKC"), "utf8"), salt, iterations, 32, "sha256");

export function makeBackup(passphrase, pkcs8, iterations = 600000) {
  const salt = randomBytes(16);
  const box = boxSeal(passphraseKey(passphrase, salt, iterations), pkcs8, "korvel/backup/v1");
  return { iv: box.iv, ct: box.ct, salt: b64(salt), iterations };
}

export const openBackup = (passphrase, backup) =>
  boxOpen(passphraseKey(passphrase, unb64(backup.salt), backup.iterations), backup, "korvel/backup/v1");

export function fingerprintOf(publicKey) {
  const hex = createHash("sha256").update(unb64(publicKey)).digest("hex").slice(0, 24).toUpperCase();
  return hex.match(/.{4}/g).join(" ");
}
