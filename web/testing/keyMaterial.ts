import { generateKeyPairSync, randomBytes, randomUUID } from "node:crypto";
import type { Id } from "../convex/_generated/dataModel";

// Key material of the right shapes for server tests. The backend never opens any
// of it, so random bytes stand in for the sealed parts; public keys are real P-256 keys.

export const b64 = (n: number) => randomBytes(n).toString("base64");
export const spki = () =>
  generateKeyPairSync("ec", { namedCurve: "P-256" }).publicKey.export({ type: "spki", format: "der" }).toString("base64");
export const sealed = () => ({ epk: spki(), iv: b64(12), ct: b64(48) });

/** The arguments of `keys.setup` for a new account key. */
export function accountKey(overrides: Record<string, unknown> = {}) {
  return {
    keyId: randomUUID(),
    publicKey: spki(),
    backup: { iv: b64(12), ct: b64(154), salt: b64(16), iterations: 600000 },
    vault: sealed(),
    replace: false,
    ...overrides,
  };
}

/** Grants for every entry of `needs`, as a client would seal them. */
export const grantsFor = (needs: { userId: Id<"users">; keyId: string }[]) =>
  needs.map((n) => ({ userId: n.userId, keyId: n.keyId, sealed: sealed() }));
