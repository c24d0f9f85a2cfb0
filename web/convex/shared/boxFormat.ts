// Sizes of the sealed formats: the devices write them, the server checks them.
// Changing one breaks every stored box and backup.

/** AES-GCM IV of every box. */
export const IV_BYTES = 12;
/** AES-GCM tag at the end of every ciphertext. */
export const TAG_BYTES = 16;
/** PBKDF2 salt of the passphrase backup. */
export const SALT_BYTES = 16;
/** Vault and space key secrets. */
export const SECRET_BYTES = 32;
/** PBKDF2 count of every backup made, and the least one accepted. */
export const BACKUP_ITERATIONS = 600_000;
/** Above this an unlock would hold the device for minutes: refused as damaged. */
export const MAX_BACKUP_ITERATIONS = 10_000_000;
