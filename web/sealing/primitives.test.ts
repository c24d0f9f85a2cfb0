import { randomBytes } from "node:crypto";
import { beforeAll, describe, expect, it, vi } from "vitest";
import { MAX_BACKUP_ITERATIONS } from "@/convex/shared/boxFormat";
import { fromB64, toB64 } from "./bytes";
import {
  type AccountKeys,
  type Box,
  type SealedBox,
  MIN_PASSPHRASE,
  WrongPassphrase,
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
} from "./primitives";

const PASS = "correct horse battery staple";
const SPACE = "k17c0ffee0space0one000000000000a";
const OTHER_SPACE = "k17c0ffee0space0two000000000000b";

let account: Awaited<ReturnType<typeof createAccount>>;
let spaceKey: CryptoKey;
let otherVersionKey: CryptoKey;

beforeAll(async () => {
  account = await createAccount(PASS);
  spaceKey = await conversationKey(newConversationSecret());
  otherVersionKey = await conversationKey(newConversationSecret());
});

/** Asserts that the promise fails with the sealing layer's CannotDecrypt. */
async function expectCannotDecrypt(p: Promise<unknown>) {
  const err = await p.then(
    () => null,
    (e: unknown) => e,
  );
  expect(err).toBeInstanceOf(Error);
  expect((err as Error).name).toBe("CannotDecrypt");
  expect((err as Error).message).toBe("This couldn't be decrypted.");
}

function flipBit(b64: string, index: number): string {
  const bytes = fromB64(b64);
  bytes[index < 0 ? bytes.length + index : index] ^= 0x01;
  return toB64(bytes);
}

describe("createAccount", () => {
  it("makes a public key, backup and vault in the stored format", async () => {
    const { record } = account;
    expect(Object.keys(record)).toEqual(["publicKey", "backup", "vault"]);
    expect(Object.keys(record.backup)).toEqual(["iv", "ct", "salt", "iterations"]);
    expect(Object.keys(record.vault)).toEqual(["epk", "iv", "ct"]);
    const spki = fromB64(record.publicKey);
    expect(spki).toHaveLength(91);
    expect(spki[26]).toBe(0x04); // uncompressed point after the 26-byte SPKI header
    expect(fromB64(record.backup.iv)).toHaveLength(12);
    expect(fromB64(record.backup.salt)).toHaveLength(16);
    expect(record.backup.iterations).toBe(600000);
    expect(fromB64(record.vault.epk)).toHaveLength(91);
    expect(fromB64(record.vault.iv)).toHaveLength(12);
    expect(fromB64(record.vault.ct)).toHaveLength(32 + 16);
  });

  it("returns keys that can be used but never exported", async () => {
    const { privateKey, vaultKey } = account;
    expect(privateKey.extractable).toBe(false);
    expect(privateKey.type).toBe("private");
    expect(privateKey.algorithm).toMatchObject({ name: "ECDH", namedCurve: "P-256" });
    expect(privateKey.usages).toEqual(["deriveBits"]);
    expect(vaultKey.extractable).toBe(false);
    expect(vaultKey.algorithm).toMatchObject({ name: "AES-GCM", length: 256 });
    expect([...vaultKey.usages].sort()).toEqual(["decrypt", "encrypt"]);
    await expect(crypto.subtle.exportKey("pkcs8", privateKey)).rejects.toThrow();
    await expect(crypto.subtle.exportKey("raw", vaultKey)).rejects.toThrow();
  });

  it("zeroes the raw private key and vault secret once imported", async () => {
    const exported: Uint8Array[] = [];
    const drawn: Uint8Array[] = [];
    const realExport = crypto.subtle.exportKey.bind(crypto.subtle);
    const realRandom = crypto.getRandomValues.bind(crypto);
    const exportSpy = vi.spyOn(crypto.subtle, "exportKey").mockImplementation((async (format: string, key: CryptoKey) => {
      const out = await realExport(format as "pkcs8", key);
      if (format === "pkcs8") exported.push(new Uint8Array(out));
      return out;
    }) as typeof crypto.subtle.exportKey);
    const randomSpy = vi.spyOn(crypto, "getRandomValues").mockImplementation(<T extends ArrayBufferView | null>(a: T) => {
      const out = realRandom(a as Uint8Array);
      if (out.length === 32) drawn.push(out);
      return out as unknown as T;
    });
    try {
      await createAccount(PASS);
    } finally {
      exportSpy.mockRestore();
      randomSpy.mockRestore();
    }
    expect(exported.length).toBe(1);
    expect(drawn.length).toBe(1);
    // The arrays handed out by the platform are the ones createAccount kept and cleared.
    for (const bytes of [...exported, ...drawn]) expect(bytes.every((b) => b === 0)).toBe(true);
  });

  it.each([
    ["11 ASCII characters", "a".repeat(11), false],
    ["12 ASCII characters", "a".repeat(12), true],
    ["11 ligatures that NFKC makes 33 letters", "ﬃ".repeat(11), false],
    ["6 emoji, 12 UTF-16 code units", "🔐".repeat(6), true],
  ])("passphrase of %s: accepted %s", async (_label, passphrase, ok) => {
    expect(MIN_PASSPHRASE).toBe(12);
    const made = createAccount(passphrase);
    if (ok) await expect(made).resolves.toHaveProperty("record.publicKey");
    else await expect(made).rejects.toThrow(/^Use at least 12 characters\.$/);
  });
});

describe("unlockAccount", () => {
  it("opens the backup and the vault: the vault key reads what the first one sealed", async () => {
    const unlocked = await unlockAccount(account.record, PASS);
    expect(unlocked.privateKey.extractable).toBe(false);
    expect(unlocked.vaultKey.extractable).toBe(false);
    const box = await encryptPersonal(account.vaultKey, "remark");
    expect(await decryptPersonal(unlocked.vaultKey, box)).toBe("remark");
    const sealed = await seal(account.record.publicKey, new Uint8Array([1, 2, 3]));
    expect(Array.from(await openSealed(unlocked.privateKey, account.record.publicKey, sealed))).toEqual([1, 2, 3]);
  });

  it.each([
    ["another passphrase", "correct horse battery stapler"],
    ["a case change", "Correct horse battery staple"],
    ["an empty passphrase", ""],
  ])("refuses %s with WrongPassphrase", async (_label, passphrase) => {
    const err = await unlockAccount(account.record, passphrase).catch((e: unknown) => e);
    expect(err).toBeInstanceOf(WrongPassphrase);
    expect(err).toMatchObject({ name: "WrongPassphrase", message: "That passphrase doesn't match." });
  });

  describe("NFKC", () => {
    // Full-width letters, a ligature and a decomposed accent: NFKC gives "coral reef fish é".
    const typed = "ｃｏｒａｌ ｒｅｅｆ ﬁｓｈ e\u0301";
    let record: AccountKeys;
    beforeAll(async () => {
      record = (await createAccount(typed)).record;
    });

    it.each([
      ["the same text", typed],
      ["its NFKC form", "coral reef fish é"],
      ["a mix of forms", "coral ｒｅｅｆ fish \u00e9"],
      ["the NFD accent", "coral reef \ufb01sh e\u0301"],
    ])("opens with %s", async (_label, passphrase) => {
      await expect(unlockAccount(record, passphrase)).resolves.toHaveProperty("vaultKey");
    });

    it.each([
      ["a different letter", "coral reef fish e"],
      ["upper case", "CORAL REEF FISH É"],
    ])("does not open with %s", async (_label, passphrase) => {
      await expect(unlockAccount(record, passphrase)).rejects.toBeInstanceOf(WrongPassphrase);
    });
  });

  it.each([
    ["599999", 599999, /^This key backup is not protected strongly enough\.$/],
    ["1000", 1000, /^This key backup is not protected strongly enough\.$/],
    ["0", 0, /^This key backup is not protected strongly enough\.$/],
    ["-5", -5, /^This key backup is not protected strongly enough\.$/],
    ["10,000,001", MAX_BACKUP_ITERATIONS + 1, /more than 10,000,000 iterations/],
    ["1e12", 1e12, /more than 10,000,000 iterations/],
    ["Infinity", Infinity, /not a whole number/],
    ["NaN", NaN, /not a whole number/],
    ["600000.5", 600000.5, /not a whole number/],
    ["the text 600000", "600000", /not a whole number/],
    ["a missing count", undefined, /not a whole number/],
  ])("refuses a stored count of %s before deriving anything", async (_label, iterations, message) => {
    const record = { ...account.record, backup: { ...account.record.backup, iterations: iterations as number } };
    const derive = vi.spyOn(crypto.subtle, "deriveKey");
    try {
      const err = await unlockAccount(record, PASS).catch((e: unknown) => e);
      expect(err).toBeInstanceOf(Error);
      expect(err).not.toBeInstanceOf(WrongPassphrase);
      expect((err as Error).message).toMatch(message);
      expect(derive).not.toHaveBeenCalled();
    } finally {
      derive.mockRestore();
    }
  });

  it.each([
    ["flipped backup IV", (r: AccountKeys) => ({ ...r, backup: { ...r.backup, iv: flipBit(r.backup.iv, 0) } })],
    ["flipped backup tag", (r: AccountKeys) => ({ ...r, backup: { ...r.backup, ct: flipBit(r.backup.ct, -1) } })],
    ["truncated backup ct", (r: AccountKeys) => ({ ...r, backup: { ...r.backup, ct: r.backup.ct.slice(0, -5) } })],
    ["another salt", (r: AccountKeys) => ({ ...r, backup: { ...r.backup, salt: flipBit(r.backup.salt, 3) } })],
  ])("reports a %s as a wrong passphrase", async (_label, damage) => {
    await expect(unlockAccount(damage(account.record), PASS)).rejects.toBeInstanceOf(WrongPassphrase);
  });

  it.each([
    ["flipped vault ct", (v: SealedBox) => ({ ...v, ct: flipBit(v.ct, 5) })],
    ["flipped vault tag", (v: SealedBox) => ({ ...v, ct: flipBit(v.ct, -1) })],
    ["flipped vault IV", (v: SealedBox) => ({ ...v, iv: flipBit(v.iv, 11) })],
  ])("reports a damaged vault (%s) as CannotDecrypt, not a wrong passphrase", async (_label, damage) => {
    await expectCannotDecrypt(unlockAccount({ ...account.record, vault: damage(account.record.vault) }, PASS));
  });

  it("reports a vault sealed to another account as CannotDecrypt", async () => {
    // A valid epk from another account: derivation works, the box does not open.
    const stranger = await createAccount("another long passphrase");
    await expectCannotDecrypt(unlockAccount({ ...account.record, vault: stranger.record.vault }, PASS));
  });
});

describe("sealed boxes", () => {
  it("seal twice: every field differs and both open", async () => {
    const secret = newConversationSecret();
    const a = await seal(account.record.publicKey, secret);
    const b = await seal(account.record.publicKey, secret);
    expect(a.epk).not.toBe(b.epk);
    expect(a.iv).not.toBe(b.iv);
    expect(a.ct).not.toBe(b.ct);
    for (const box of [a, b]) {
      expect(Array.from(await openSealed(account.privateKey, account.record.publicKey, box))).toEqual(Array.from(secret));
    }
  });

  it.each([
    ["flipped IV", (s: SealedBox) => ({ ...s, iv: flipBit(s.iv, 2) })],
    ["flipped ciphertext", (s: SealedBox) => ({ ...s, ct: flipBit(s.ct, 0) })],
    ["flipped tag", (s: SealedBox) => ({ ...s, ct: flipBit(s.ct, -3) })],
    ["truncated ct", (s: SealedBox) => ({ ...s, ct: s.ct.slice(0, 10) })],
    ["ct that is not base64", (s: SealedBox) => ({ ...s, ct: "%%%%" })],
    ["another account's sealed box", null],
  ])("does not open with a %s", async (_label, damage) => {
    const secret = newConversationSecret();
    let box = await seal(account.record.publicKey, secret);
    if (damage) box = damage(box);
    else box = await seal((await createAccount("someone else entirely")).record.publicKey, secret);
    await expectCannotDecrypt(openSealed(account.privateKey, account.record.publicKey, box));
  });

  it("reports a malformed epk or recipient key with the platform's error", async () => {
    const box = await seal(account.record.publicKey, new Uint8Array(32));
    for (const p of [
      openSealed(account.privateKey, account.record.publicKey, { ...box, epk: box.epk.slice(0, 40) }),
      seal("not a key", new Uint8Array(32)),
      seal(toB64(new Uint8Array(91)), new Uint8Array(32)),
    ]) {
      const err = await p.catch((e: unknown) => e);
      expect(err).toBeInstanceOf(Error);
      expect((err as Error).name).not.toBe("CannotDecrypt");
    }
  });
});

describe("space, personal and file boxes", () => {
  it("round-trip texts of every shape", async () => {
    for (const text of ["", "hi", "Grüße 🚀 \u0000 tab\tline\nend", "x".repeat(20_000)]) {
      expect(await decryptText(spaceKey, await encryptText(spaceKey, text, SPACE), SPACE)).toBe(text);
      expect(await decryptPersonal(account.vaultKey, await encryptPersonal(account.vaultKey, text))).toBe(text);
    }
  });

  it("seal an empty text to a bare 16-byte tag, and an empty file to 16 bytes", async () => {
    const box = await encryptText(spaceKey, "", SPACE);
    expect(Object.keys(box)).toEqual(["iv", "ct"]);
    expect(box.ct).toHaveLength(24);
    expect(fromB64(box.iv)).toHaveLength(12);
    const blob = await encryptBlob(spaceKey, new Uint8Array(0), SPACE);
    expect(blob.data).toHaveLength(16);
    expect(await decryptBlob(spaceKey, blob.iv, blob.data, SPACE)).toHaveLength(0);
  });

  it("draws a fresh IV for every box", async () => {
    const ivs = new Set<string>();
    for (let i = 0; i < 200; i++) ivs.add((await encryptText(spaceKey, "same", SPACE)).iv);
    expect(ivs.size).toBe(200);
  });

  it("round-trip file bytes, given as bytes or as a raw buffer", async () => {
    const bytes = new Uint8Array(randomBytes(70_000));
    const { iv, data } = await encryptBlob(spaceKey, bytes, SPACE);
    expect(data).toHaveLength(bytes.length + 16);
    expect(Buffer.from(await decryptBlob(spaceKey, iv, data, SPACE)).equals(Buffer.from(bytes))).toBe(true);
    const copy = data.slice().buffer;
    expect(Buffer.from(await decryptBlob(spaceKey, iv, copy, SPACE)).equals(Buffer.from(bytes))).toBe(true);
  });

  it("seal a file description as compact JSON in the caller's key order, returned unparsed", async () => {
    const meta = { size: 3, name: "a b.txt", mime: "text/plain" };
    const box = await encryptFileMeta(spaceKey, meta, SPACE);
    expect(await decryptFileMeta(spaceKey, box, SPACE)).toBe('{"size":3,"name":"a b.txt","mime":"text/plain"}');
  });

  it("accept a SpaceBox with its version field", async () => {
    const box = await encryptText(spaceKey, "versioned", SPACE);
    expect(await decryptText(spaceKey, { v: 4, ...box }, SPACE)).toBe("versioned");
  });

  type Case = [string, (box: Box) => Promise<unknown>];
  const textCases: Case[] = [
    ["another space id", (b) => decryptText(spaceKey, b, OTHER_SPACE)],
    ["the key of another version", (b) => decryptText(otherVersionKey, b, SPACE)],
    ["as a file description", (b) => decryptFileMeta(spaceKey, b, SPACE)],
    ["as a personal box", (b) => decryptPersonal(spaceKey, b)],
    ["a flipped IV bit", (b) => decryptText(spaceKey, { ...b, iv: flipBit(b.iv, 6) }, SPACE)],
    ["a flipped ciphertext bit", (b) => decryptText(spaceKey, { ...b, ct: flipBit(b.ct, 1) }, SPACE)],
    ["a flipped tag bit", (b) => decryptText(spaceKey, { ...b, ct: flipBit(b.ct, -1) }, SPACE)],
    ["the tag cut off", (b) => decryptText(spaceKey, { ...b, ct: toB64(fromB64(b.ct).subarray(0, -16)) }, SPACE)],
    ["a truncated base64 ct", (b) => decryptText(spaceKey, { ...b, ct: b.ct.slice(0, -1) }, SPACE)],
    ["a truncated base64 IV", (b) => decryptText(spaceKey, { ...b, iv: b.iv.slice(0, -1) }, SPACE)],
    ["an IV of 16 bytes", (b) => decryptText(spaceKey, { ...b, iv: toB64(new Uint8Array(16)) }, SPACE)],
    ["a ct that is not base64", (b) => decryptText(spaceKey, { ...b, ct: "not base64!" }, SPACE)],
    ["no iv", (b) => decryptText(spaceKey, { ct: b.ct } as Box, SPACE)],
    ["no box at all", () => decryptText(spaceKey, null as unknown as Box, SPACE)],
  ];
  it.each(textCases)("a message box does not open with %s", async (_label, open) => {
    await expectCannotDecrypt(open(await encryptText(spaceKey, "secret words", SPACE)));
  });

  it.each<Case>([
    ["another space id", (b) => decryptFileMeta(spaceKey, b, OTHER_SPACE)],
    ["as a message text", (b) => decryptText(spaceKey, b, SPACE)],
    ["a flipped tag bit", (b) => decryptFileMeta(spaceKey, { ...b, ct: flipBit(b.ct, -2) }, SPACE)],
  ])("a file description does not open with %s", async (_label, open) => {
    await expectCannotDecrypt(open(await encryptFileMeta(spaceKey, { name: "x", mime: "y", size: 1 }, SPACE)));
  });

  it.each<Case>([
    ["a space key", (b) => decryptPersonal(spaceKey, b)],
    ["as a message text under the vault key", (b) => decryptText(account.vaultKey, b, SPACE)],
    ["a flipped IV bit", (b) => decryptPersonal(account.vaultKey, { ...b, iv: flipBit(b.iv, 0) })],
  ])("a personal box does not open with %s", async (_label, open) => {
    await expectCannotDecrypt(open(await encryptPersonal(account.vaultKey, "my remark")));
  });

  it.each([
    ["another space id", async (iv: string, d: Uint8Array) => decryptBlob(spaceKey, iv, d, OTHER_SPACE)],
    ["a flipped data bit", async (iv: string, d: Uint8Array) => decryptBlob(spaceKey, iv, d.map((x, i) => (i === 3 ? x ^ 1 : x)), SPACE)],
    ["a flipped IV bit", async (iv: string, d: Uint8Array) => decryptBlob(spaceKey, flipBit(iv, 1), d, SPACE)],
    ["a malformed IV", async (_iv: string, d: Uint8Array) => decryptBlob(spaceKey, "***", d, SPACE)],
    ["data shorter than a tag", async (iv: string, d: Uint8Array) => decryptBlob(spaceKey, iv, d.subarray(0, 15), SPACE)],
  ])("file bytes do not open with %s", async (_label, open) => {
    const { iv, data } = await encryptBlob(spaceKey, new Uint8Array([5, 6, 7, 8]), SPACE);
    await expectCannotDecrypt(open(iv, data));
  });
});

describe("keys from secrets", () => {
  it("makes non-extractable 256-bit space keys from 32-byte secrets only", async () => {
    const a = newConversationSecret();
    const b = newConversationSecret();
    expect(a).toHaveLength(32);
    expect(toB64(a)).not.toBe(toB64(b));
    const key = await conversationKey(a);
    expect(key.extractable).toBe(false);
    expect(key.algorithm).toMatchObject({ name: "AES-GCM", length: 256 });
    await expect(conversationKey(new Uint8Array(16))).rejects.toBeInstanceOf(RangeError);
  });
});

describe("fingerprint", () => {
  it("gives six groups of four upper-case hex digits, the same every time", async () => {
    const fp = await fingerprint(account.record.publicKey);
    expect(fp).toHaveLength(29);
    expect(fp).toMatch(/^[0-9A-F]{4}( [0-9A-F]{4}){5}$/);
    expect(await fingerprint(account.record.publicKey)).toBe(fp);
    const other = await createAccount("a different passphrase here");
    expect(await fingerprint(other.record.publicKey)).not.toBe(fp);
  });

  it("fails with the platform's error on a text that is not base64", async () => {
    await expect(fingerprint("not base64 at all!")).rejects.toThrow();
  });
});
