// Writes known-answer.json: fixed boxes made by nodeSealing.mjs (Node's classic crypto),
// which the tests open with our Web Crypto code. Run once: `node generate.mjs`.
// Every run makes new random vectors, so it refuses to replace the file unless given
// --force: the stored vectors pin the format and must keep opening.
import { existsSync, writeFileSync } from "node:fs";
import { randomBytes } from "node:crypto";
import { b64, boxSeal, fingerprintOf, gcmSeal, label, makeBackup, newKeyPair, sealTo } from "./nodeSealing.mjs";

// Typed in full-width forms with a ligature; NFKC makes it "coral-harbour-five-oaks".
const passphrase = "ｃｏｒａｌ－ｈａｒｂｏｕｒ－ﬁｖｅ－ｏａｋｓ";
const account = newKeyPair();
const vaultSecret = randomBytes(32);
const record = {
  publicKey: account.publicKey,
  backup: makeBackup(passphrase, account.pkcs8),
  vault: sealTo(account.publicKey, vaultSecret),
};

const spaceId = "k57a3hx2m9r8f1c6d0qwe4tyzn7vbs2p";
const version = 3;
const spaceSecret = randomBytes(32);
const text = "Grüße aus Köln — the release moves to Friday 🚀 (see thread)";
const meta = JSON.stringify({ name: "Q3 plan (final).pdf", mime: "application/pdf", size: 482113 });
const fileBytes = randomBytes(300);
const blob = gcmSeal(spaceSecret, fileBytes, label("blob", spaceId));
const remark = "Ask Mira about the ünïcode table ✅";
// A byte-order mark, then "hi", then a byte that is not UTF-8.
const lenient = Buffer.from([0xef, 0xbb, 0xbf, 0x68, 0x69, 0xff]);

const vectors = {
  account: {
    passphrase,
    passphraseNfkc: passphrase.normalize("NFKC"),
    record,
    pkcs8: b64(account.pkcs8),
    vaultSecret: b64(vaultSecret),
    fingerprint: fingerprintOf(account.publicKey),
  },
  grant: { spaceId, version, secret: b64(spaceSecret), sealed: sealTo(account.publicKey, spaceSecret) },
  spaceText: { spaceId, text, box: { v: version, ...boxSeal(spaceSecret, Buffer.from(text), label("msg", spaceId)) } },
  emptyText: { spaceId, box: { v: version, ...boxSeal(spaceSecret, Buffer.alloc(0), label("msg", spaceId)) } },
  fileMeta: { spaceId, json: meta, box: { v: version, ...boxSeal(spaceSecret, Buffer.from(meta), label("filemeta", spaceId)) } },
  blob: { spaceId, iv: b64(blob.iv), data: b64(blob.ct), plaintext: b64(fileBytes) },
  personal: { text: remark, box: boxSeal(vaultSecret, Buffer.from(remark), "korvel/personal/v1") },
  personalLenient: { expected: "hi\uFFFD", box: boxSeal(vaultSecret, lenient, "korvel/personal/v1") },
};

const out = new URL("./known-answer.json", import.meta.url);
if (existsSync(out) && !process.argv.includes("--force")) {
  console.error("known-answer.json exists; add new entries instead, or pass --force to replace it");
  process.exit(1);
}
writeFileSync(out, JSON.stringify(vectors, null, 2) + "\n");
console.log("wrote known-answer.json");
