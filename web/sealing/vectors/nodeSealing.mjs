// A second, independent implementation of the sealed formats on Node's classic `crypto`
// module (no Web Crypto, no code of ours). It makes the fixed vectors and, in the tests,
// opens what our Web Crypto code seals. Kept deliberately plain.
import {
  createCipheriv,
  createDecipheriv,
  createECDH,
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

// `draw(n)` gives the random bytes; tests pass given values to reproduce a record.
export function gcmSeal(key, plaintext, aad, draw = randomBytes) {
  const iv = draw(12);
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

export function boxSeal(key, plaintext, aad, draw = randomBytes) {
  const { iv, ct } = gcmSeal(key, plaintext, aad, draw);
  return { iv: b64(iv), ct: b64(ct) };
}

export const boxOpen = (key, box, aad) => gcmOpen(key, unb64(box.iv), unb64(box.ct), aad);

function pairOf(privateKey) {
  return {
    publicKey: b64(createPublicKey(privateKey).export({ type: "spki", format: "der" })),
    pkcs8: privateKey.export({ type: "pkcs8", format: "der" }),
    privateKey,
  };
}

export const newKeyPair = () => pairOf(generateKeyPairSync("ec", { namedCurve: "P-256" }).privateKey);

/** The P-256 key pair whose private scalar is the 32 bytes `d`, also as a JWK. */
export function keyPairFrom(d) {
  const ecdh = createECDH("prime256v1");
  ecdh.setPrivateKey(Buffer.from(d));
  const point = ecdh.getPublicKey();
  const url = (bytes) => Buffer.from(bytes).toString("base64url");
  const jwk = { kty: "EC", crv: "P-256", x: url(point.subarray(1, 33)), y: url(point.subarray(33)), d: url(d) };
  return { ...pairOf(createPrivateKey({ key: jwk, format: "jwk" })), jwk };
}

export const privateKeyFromPkcs8 = (pkcs8) => createPrivateKey({ key: Buffer.from(pkcs8), format: "der", type: "pkcs8" });

function sealKey(privateKey, peerSpki, epk, recipientSpki) {
  const shared = diffieHellman({ privateKey, publicKey: createPublicKey({ key: peerSpki, format: "der", type: "spki" }) });
  const info = Buffer.concat([Buffer.from("korvel/seal/v1", "utf8"), epk, recipientSpki]);
  return Buffer.from(hkdfSync("sha256", shared, Buffer.alloc(32), info, 32));
}

// With `draw`, the ephemeral key's scalar is drawn first, then the IV.
export function sealTo(publicKey, plaintext, draw) {
  const recipient = unb64(publicKey);
  const eph = draw ? keyPairFrom(draw(32)) : newKeyPair();
  const epk = unb64(eph.publicKey);
  const box = boxSeal(sealKey(eph.privateKey, recipient, epk, recipient), plaintext, undefined, draw);
  return { epk: b64(epk), iv: box.iv, ct: box.ct };
}

export function openSealedWith(privateKey, publicKey, sealed) {
  const epk = unb64(sealed.epk);
  return boxOpen(sealKey(privateKey, epk, epk, unb64(publicKey)), sealed);
}

const passphraseKey = (passphrase, salt, iterations) =>
  pbkdf2Sync(Buffer.from(passphrase.normalize("NFKC"), "utf8"), salt, iterations, 32, "sha256");

export function makeBackup(passphrase, pkcs8, iterations = 600000, draw = randomBytes) {
  const salt = draw(16);
  const box = boxSeal(passphraseKey(passphrase, salt, iterations), pkcs8, "korvel/backup/v1", draw);
  return { iv: box.iv, ct: box.ct, salt: b64(salt), iterations };
}

/** An account record, drawing in this order: key pair, salt, backup IV, vault secret, then the vault's seal. */
export function createAccountWith(passphrase, draw) {
  const pair = keyPairFrom(draw(32));
  const backup = makeBackup(passphrase, pair.pkcs8, 600000, draw);
  const vault = sealTo(pair.publicKey, draw(32), draw);
  return { publicKey: pair.publicKey, backup, vault };
}

export const openBackup = (passphrase, backup) =>
  boxOpen(passphraseKey(passphrase, unb64(backup.salt), backup.iterations), backup, "korvel/backup/v1");

export function fingerprintOf(publicKey) {
  const hex = createHash("sha256").update(unb64(publicKey)).digest("hex").slice(0, 24).toUpperCase();
  return hex.match(/.{4}/g).join(" ");
}
