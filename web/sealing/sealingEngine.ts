// Everything a signed-in page seals and opens with, loaded only once someone is signed in:
// the sign-in page neither downloads nor runs it.

import { DeviceKeyStore } from "./deviceStore";
import { forgetMirroredKeys, mirrorKey } from "./keyMirror";
import { decryptionCache } from "./decryptionCache";
import { KeyLifecycle, type DeviceState } from "./keyLifecycle";

/** Named in the page's performance timeline when this module first runs. */
performance.mark("kivo:sealing-loaded");

export type SealingEngine = { life: KeyLifecycle; store: typeof DeviceKeyStore };

export function createSealingEngine(setDevice: (state: DeviceState) => void): SealingEngine {
  const life = new KeyLifecycle({ store: DeviceKeyStore, cache: decryptionCache, mirrorKey, forgetMirroredKeys, setDevice });
  return { life, store: DeviceKeyStore };
}
