// Known answers from an independent implementation (vectors/nodeSealing.mjs, Node's classic
// crypto module) in both directions: ours opens its fixed vectors, it opens what ours seals.
import { createHash, createPublicKey } from "node:crypto";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { fromB64 } from "./bytes";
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
  fingerprint,
  newConversationSecret,
  openSealed,
  seal,
  unlockAccount,
  WrongPassphrase,
} from "./primitives";
import vectors from "./vectors/known-answer.json";
import {
  boxOpen,
  createAccountWith,
  fingerprintOf,
  gcmOpen,
  keyPairFrom,
  label,
  makeBackup,
  newKeyPair,
  openBackup,
  openSealedWith,
  privateKeyFromPkcs8,
  sealTo,
  unb64,
} from "./vectors/nodeSealing.mjs";

const hex = (bytes: Uint8Array) => Buffer.from(bytes).toString("hex");
const { account } = vectors;

describe("fixed vectors open with our code", () => {
  let unlocked: Awaited<ReturnType<typeof unlockAccount>>;
  let spaceKey: CryptoKey;

  beforeAll(async () => {
    unlocked = await unlockAccount(account.record, account.passphrase);
    spaceKey = await conversationKey(fromB64(vectors.grant.secret));
  });

  it("unlocks the backup with the typed passphrase and with its NFKC form", async () => {
    const viaNfkc = await unlockAccount(account.record, account.passphraseNfkc);
    // Both private keys open the same vault: a personal box sealed by Node reads under each.
    expect(await decryptPersonal(viaNfkc.vaultKey, vectors.personal.box)).toBe(vectors.personal.text);
    await expect(unlockAccount(account.record, account.passphraseNfkc + "!")).rejects.toBeInstanceOf(WrongPassphrase);
  });

  it("opens the grant sealed to the account key", async () => {
    const secret = await openSealed(unlocked.privateKey, account.record.publicKey, vectors.grant.sealed);
    expect(hex(secret)).toBe(hex(fromB64(vectors.grant.secret)));
  });

  it("opens the space box, the empty text box, the file description and the file bytes", async () => {
    expect(await decryptText(spaceKey, vectors.spaceText.box, vectors.spaceText.spaceId)).toBe(vectors.spaceText.text);
    expect(await decryptText(spaceKey, vectors.emptyText.box, vectors.emptyText.spaceId)).toBe("");
    expect(vectors.emptyText.box.ct).toHaveLength(24);
    expect(await decryptFileMeta(spaceKey, vectors.fileMeta.box, vectors.fileMeta.spaceId)).toBe(vectors.fileMeta.json);
    const bytes = await decryptBlob(spaceKey, vectors.blob.iv, fromB64(vectors.blob.data), vectors.blob.spaceId);
    expect(hex(bytes)).toBe(hex(fromB64(vectors.blob.plaintext)));
  });

  it("opens personal boxes, decoding UTF-8 leniently without a byte-order mark", async () => {
    expect(await decryptPersonal(unlocked.vaultKey, vectors.personal.box)).toBe(vectors.personal.text);
    expect(await decryptPersonal(unlocked.vaultKey, vectors.personalLenient.box)).toBe(vectors.personalLenient.expected);
  });

  it("gives the same fingerprint", async () => {
    expect(await fingerprint(account.record.publicKey)).toBe(account.fingerprint);
  });

  it("opens a backup made with a higher count, unchanged", async () => {
    const pass = "a passphrase for a million rounds";
    const record = { ...account.record, backup: makeBackup(pass, unb64(account.pkcs8), 1_000_000) };
    const keys = await unlockAccount(record, pass);
    expect(await decryptPersonal(keys.vaultKey, vectors.personal.box)).toBe(vectors.personal.text);
  }, 60_000); // a million PBKDF2 rounds, slow on a busy two-core machine
});

describe("Node's crypto opens what our code seals", () => {
  const pass = "twelve+ chars, ｆｕｌｌ-width too";
  let made: Awaited<ReturnType<typeof createAccount>>;
  let pkcs8: Buffer;

  beforeAll(async () => {
    made = await createAccount(pass);
    pkcs8 = openBackup(pass, made.record.backup);
  });

  it("the backup holds a PKCS#8 key whose public half is the record's public key", () => {
    // Node derives the public key from the private one; it must be the record's SPKI.
    const spki = createPublicKey(privateKeyFromPkcs8(pkcs8)).export({ type: "spki", format: "der" });
    expect(spki.toString("base64")).toBe(made.record.publicKey);
    expect(() => openBackup("twelve+ chars, full-width too!", made.record.backup)).toThrow();
  });

  it("opens the vault, and personal boxes under it", async () => {
    const vaultSecret = openSealedWith(privateKeyFromPkcs8(pkcs8), made.record.publicKey, made.record.vault);
    expect(vaultSecret).toHaveLength(32);
    const box = await encryptPersonal(made.vaultKey, "remark ✎");
    expect(boxOpen(vaultSecret, box, "korvel/personal/v1").toString("utf8")).toBe("remark ✎");
  });

  it("opens a sealed box, and space boxes, file descriptions and file bytes", async () => {
    const secret = newConversationSecret();
    const sealed = await seal(made.record.publicKey, secret);
    expect(hex(openSealedWith(privateKeyFromPkcs8(pkcs8), made.record.publicKey, sealed))).toBe(hex(secret));

    const key = await conversationKey(secret);
    const space = "k9space00000000000000000000000zz";
    const text = "ship it ✅ ".repeat(20);
    expect(boxOpen(secret, await encryptText(key, text, space), label("msg", space)).toString("utf8")).toBe(text);
    const meta = { name: "ü.png", mime: "image/png", size: 9 };
    expect(boxOpen(secret, await encryptFileMeta(key, meta, space), label("filemeta", space)).toString("utf8")).toBe(
      JSON.stringify(meta),
    );
    const bytes = crypto.getRandomValues(new Uint8Array(1000));
    const blob = await encryptBlob(key, bytes, space);
    expect(hex(gcmOpen(secret, fromB64(blob.iv), Buffer.from(blob.data), label("blob", space)))).toBe(hex(bytes));
  });

  it("our sealed box opens for a key pair that Node made, and Node's for ours", async () => {
    const pair = newKeyPair();
    const secret = newConversationSecret();
    const ours = await seal(pair.publicKey, secret);
    expect(hex(openSealedWith(pair.privateKey, pair.publicKey, ours))).toBe(hex(secret));
    const theirs = sealTo(made.record.publicKey, secret);
    expect(hex(await openSealed(made.privateKey, made.record.publicKey, theirs))).toBe(hex(secret));
  });

  it("agrees on the fingerprint", async () => {
    expect(await fingerprint(made.record.publicKey)).toBe(fingerprintOf(made.record.publicKey));
  });
});

/** Given random values: a fixed byte stream (SHA-256 of the seed and a counter), read in order. */
function givenRandom(seed: string) {
  let pool = Buffer.alloc(0);
  let counter = 0;
  return (length: number): Uint8Array => {
    while (pool.length < length) {
      pool = Buffer.concat([pool, createHash("sha256").update(`${seed}/${counter++}`).digest()]);
    }
    const out = new Uint8Array(pool.subarray(0, length));
    pool = pool.subarray(length);
    return out;
  };
}

describe("an account record from given random values", () => {
  afterEach(() => vi.restoreAllMocks());

  // The platform's random source and its P-256 key generation both read one given stream:
  // a key pair is the one whose private scalar is the next 32 bytes.
  function feedPlatform(draw: (length: number) => Uint8Array) {
    vi.spyOn(crypto, "getRandomValues").mockImplementation(((array: Uint8Array) => {
      array.set(draw(array.length));
      return array;
    }) as typeof crypto.getRandomValues);
    const generate = crypto.subtle.generateKey.bind(crypto.subtle);
    vi.spyOn(crypto.subtle, "generateKey").mockImplementation((async (
      algorithm: EcKeyGenParams,
      extractable: boolean,
      usages: KeyUsage[],
    ) => {
      if (algorithm.name !== "ECDH") return generate(algorithm, extractable, usages);
      const { jwk } = keyPairFrom(draw(32));
      const { d: _d, ...pub } = jwk;
      return {
        privateKey: await crypto.subtle.importKey("jwk", jwk, algorithm, extractable, usages),
        publicKey: await crypto.subtle.importKey("jwk", pub, algorithm, true, []),
      };
    }) as typeof crypto.subtle.generateKey);
  }

  it("is the record Node makes from the same values", async () => {
    const seed = "kivo given random";
    const pass = "orchid lantern ferry 42";
    feedPlatform(givenRandom(seed));
    const made = await createAccount(pass);
    vi.restoreAllMocks();
    expect(made.record).toEqual(createAccountWith(pass, givenRandom(seed)));
    // The keys handed back are the record's.
    const pkcs8 = openBackup(pass, made.record.backup);
    const secret = openSealedWith(privateKeyFromPkcs8(pkcs8), made.record.publicKey, made.record.vault);
    expect(boxOpen(secret, await encryptPersonal(made.vaultKey, "kept"), "korvel/personal/v1").toString()).toBe("kept");
  });
});
