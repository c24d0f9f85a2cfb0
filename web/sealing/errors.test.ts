import { ConvexError } from "convex/values";
import { beforeAll, describe, expect, it } from "vitest";
import { createDeviceKeyStore } from "./deviceStore";
import { CannotDecrypt, NoKey, SEALING_SENTENCES, SealingError, WrongPassphrase, type SealingCode } from "./errors";
import { createAccount, unlockAccount, type AccountKeys } from "./primitives";
import { setupErrorText } from "./setupErrorText";

const PASS = "the sealing errors passphrase";

let account: Awaited<ReturnType<typeof createAccount>>;
let record: AccountKeys;
beforeAll(async () => {
  account = await createAccount(PASS);
  record = account.record;
});

const withIterations = (iterations: unknown) => ({ ...record, backup: { ...record.backup, iterations: iterations as number } });

describe("sealing failures carry their code", () => {
  it.each<[string, () => Promise<unknown>, SealingCode]>([
    ["a passphrase of 11 characters", () => createAccount("a".repeat(11)), "PassphraseTooShort"],
    ["the wrong passphrase", () => unlockAccount(record, "not the passphrase at all"), "WrongPassphrase"],
    ["a fractional iteration count", () => unlockAccount(withIterations(600000.5), PASS), "BackupDamaged"],
    ["a missing iteration count", () => unlockAccount(withIterations(undefined), PASS), "BackupDamaged"],
    ["too few iterations", () => unlockAccount(withIterations(1000), PASS), "BackupTooWeak"],
    ["too many iterations", () => unlockAccount(withIterations(10_000_001), PASS), "BackupTooCostly"],
    [
      "a save where there is no IndexedDB",
      () => {
        const { privateKey, vaultKey } = account;
        return createDeviceKeyStore(() => undefined).save({ userId: "u1", keyId: "k1", publicKey: record.publicKey, privateKey, vaultKey });
      },
      "NoKeyStore",
    ],
  ])("%s", async (_label, run, code) => {
    const error = await run().then(
      () => null,
      (e: unknown) => e,
    );
    expect(SealingError.is(error, code)).toBe(true);
    expect((error as SealingError).message).toBe(SEALING_SENTENCES[code]);
  });

  it("tells codes and classes apart", () => {
    const cases: [SealingError, SealingCode][] = [
      [new WrongPassphrase(), "WrongPassphrase"],
      [new CannotDecrypt(), "CannotDecrypt"],
      [new NoKey(), "NoKey"],
      [new SealingError("DownloadFailed", "Download failed (404)"), "DownloadFailed"],
    ];
    for (const [error, code] of cases) {
      expect(error.code).toBe(code);
      expect(error.name).toBe(code);
      expect(SealingError.is(error)).toBe(true);
      expect(SealingError.is(error, code)).toBe(true);
      expect(SealingError.is(error, code === "NoKey" ? "CannotDecrypt" : "NoKey")).toBe(false);
    }
    expect(SealingError.is(new Error(SEALING_SENTENCES.NoKey))).toBe(false);
    expect(SealingError.is({ code: "NoKey", message: SEALING_SENTENCES.NoKey })).toBe(false);
  });
});

describe("setupErrorText", () => {
  it.each<[string, unknown, string]>([
    ["the wrong passphrase", new WrongPassphrase(), "That passphrase doesn't match. Check for typos — it's case-sensitive."],
    ["a short passphrase", new SealingError("PassphraseTooShort"), "Use at least 12 characters."],
    // Chosen by code: a message reworded for the log does not reach the screen.
    ["a reworded message", new SealingError("NotSetUp", "unlock: no backup on the server"), "Encryption isn't set up for this account."],
    ["an expected server failure", new ConvexError({ code: "NotMember", message: "You're not in that company." }), "You're not in that company."],
    ["a backend error", new Error("[CONVEX M(keys:setup)] Server Error Uncaught Error: Key id taken"), "Key id taken"],
    ["something that is not an error", "boom", "Something went wrong. Try again."],
  ])("%s", (_label, error, text) => {
    expect(setupErrorText(error)).toBe(text);
  });
});
