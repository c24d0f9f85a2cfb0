// Errors of the sealing layer. Each carries a code; callers tell them apart by code (or
// class), never by message, and screens choose their words by code. The messages are
// the plain sentences of `SEALING_SENTENCES`.

/** What went wrong in the sealing layer. */
export type SealingCode =
  /** The key backup did not open under the passphrase given. */
  | "WrongPassphrase"
  /** A box, sealed box or file did not open: damaged, moved to another space, or the wrong key. */
  | "CannotDecrypt"
  /** This device holds no key for what it must seal or open (no device keys or no grant). */
  | "NoKey"
  /** A sealed box without the key version it was sealed under. */
  | "MissingKeyVersion"
  /** A new passphrase shorter than the minimum. */
  | "PassphraseTooShort"
  /** A stored key backup whose iteration count is not a whole number. */
  | "BackupDamaged"
  /** A stored key backup derived with fewer iterations than we accept. */
  | "BackupTooWeak"
  /** A stored key backup asking for more iterations than a device should spend. */
  | "BackupTooCostly"
  /** This browser has no IndexedDB for the device key store. */
  | "NoKeyStore"
  /** A device key store transaction was aborted without an error of its own. */
  | "KeyStoreAborted"
  /** A sealed file's download answered with an error status. */
  | "DownloadFailed"
  /** A key operation ran before the backend client was attached. */
  | "NotConnected"
  /** Keys were set up with nobody signed in. */
  | "NotSignedIn"
  /** An unlock was asked of an account that has no key backup. */
  | "NotSetUp";

export const SEALING_SENTENCES: Record<SealingCode, string> = {
  WrongPassphrase: "That passphrase doesn't match.",
  CannotDecrypt: "This couldn't be decrypted.",
  NoKey: "You don't have the key to this conversation yet.",
  MissingKeyVersion: "Missing key version.",
  PassphraseTooShort: "Use at least 12 characters.",
  BackupDamaged: "This key backup is damaged: its iteration count is not a whole number.",
  BackupTooWeak: "This key backup is not protected strongly enough.",
  BackupTooCostly: "This key backup asks for more than 10,000,000 iterations and can't be unlocked.",
  NoKeyStore: "IndexedDB is not available.",
  KeyStoreAborted: "The device key store transaction was aborted.",
  DownloadFailed: "Download failed",
  NotConnected: "Not connected to the backend.",
  NotSignedIn: "Not signed in.",
  NotSetUp: "Encryption isn't set up for this account.",
};

export class SealingError extends Error {
  constructor(
    readonly code: SealingCode,
    message: string = SEALING_SENTENCES[code],
  ) {
    super(message);
    this.name = code;
  }

  /** Whether `error` is a sealing error (of `code`, when given). */
  static is(error: unknown, code?: SealingCode): error is SealingError {
    return error instanceof SealingError && (code === undefined || error.code === code);
  }
}

export class WrongPassphrase extends SealingError {
  constructor() {
    super("WrongPassphrase");
  }
}

export class CannotDecrypt extends SealingError {
  constructor() {
    super("CannotDecrypt");
  }
}

export class NoKey extends SealingError {
  constructor() {
    super("NoKey");
  }
}
