// Error classes of the sealing layer. Callers tell them apart by class (or `name`), never by
// message; the messages are the fixed sentences users see.

/** The key backup did not open under the passphrase given. */
export class WrongPassphrase extends Error {
  constructor() {
    super("That passphrase doesn't match.");
    this.name = "WrongPassphrase";
  }
}

/** A box, sealed box or file did not open: damaged, moved to another space, or the wrong key. */
export class CannotDecrypt extends Error {
  constructor() {
    super("This couldn't be decrypted.");
    this.name = "CannotDecrypt";
  }
}

/** This device holds no key for what it must seal or open (no device keys or no grant). */
export class NoKey extends Error {
  constructor() {
    super("You don't have the key to this conversation yet.");
    this.name = "NoKey";
  }
}
