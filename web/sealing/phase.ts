// The device's sealing phase and the shapes it is decided from. Kept apart from the
// lifecycle so the signed-out page can decide it without loading any sealing code.

import type { AccountKeys, SealedBox } from "./primitives";
import type { DeviceKeys } from "./deviceStore";

export type Phase = "signed-out" | "loading" | "setup" | "unlock" | "ready";

export type ServerKey = AccountKeys & { keyId: string };
export type KeyStatus = { userId: string; key: ServerKey | null };
/** `retired`: the version opens what it sealed, but seals nothing new (someone left the space). */
export type SpaceGrant = { spaceId: string; version: number; sealed: SealedBox; retired?: boolean };
export type KeyNeed = { userId: string; keyId: string; publicKey: string };
export type SpaceKeyState = { version: number | null; needs: KeyNeed[]; iHaveIt: boolean; withoutKeys: number };
export type MemberGrant = { userId: string; keyId: string; sealed: SealedBox };
/** Whose device record was read, and what it held. */
export type DeviceState = { userId: string; keys: DeviceKeys | null };

/**
 * The sealing phase, by five tests in order. `status` is undefined until `keys.status`
 * answers (null when the backend no longer knows the session).
 */
export function decidePhase(input: {
  authLoading: boolean;
  authenticated: boolean;
  status: KeyStatus | null | undefined;
  device: DeviceState | null;
}): Phase {
  const { authLoading, authenticated, status, device } = input;
  if (!authLoading && !authenticated) return "signed-out";
  if (!authenticated || !status || device === null || device.userId !== status.userId) return "loading";
  if (status.key === null) return "setup";
  if (device.keys !== null && device.keys.keyId === status.key.keyId) return "ready";
  return "unlock";
}

