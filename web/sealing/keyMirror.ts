// The native key mirror: in the app build every opened space secret is handed to the
// native `KivoKeys` plugin. The desktop web view has no native side, so there every call is
// rejected; callers never wait for it and every failure is swallowed here.

import { type PluginListenerHandle, registerPlugin } from "@capacitor/core";
import { IS_APP } from "../frame/flags";
import { toB64 } from "./bytes";

/** A tapped message notification. */
export type MessageTap = { spaceId: string; messageId: string };

export interface KivoKeysPlugin {
  /** `key`: standard base64 of the 32-byte space secret. */
  saveKey(options: { spaceId: string; version: number; key: string }): Promise<void>;
  /** Forget every mirrored key. */
  clearKeys(): Promise<void>;
  /** Clear the app's message badge. */
  clearBadge(): Promise<void>;
  addListener(eventName: "messageTap", listener: (tap: MessageTap) => void): Promise<PluginListenerHandle>;
}

// Registered with no implementation for any platform, the web included.
export const KivoKeys = registerPlugin<KivoKeysPlugin>("KivoKeys");

export type KeyMirror = {
  mirrorKey(spaceId: string, version: number, secret: Uint8Array): void;
  forgetMirroredKeys(): void;
  clearMessageBadge(): void;
};

export function createKeyMirror(plugin: KivoKeysPlugin, enabled: boolean): KeyMirror {
  const send = (call: () => Promise<unknown>) => {
    if (!enabled) return;
    try {
      call().catch(() => {});
    } catch {
      // A bridge that throws instead of rejecting is ignored the same way.
    }
  };
  return {
    mirrorKey(spaceId, version, secret) {
      const key = toB64(secret);
      send(() => plugin.saveKey({ spaceId, version, key }));
    },
    forgetMirroredKeys() {
      send(() => plugin.clearKeys());
    },
    clearMessageBadge() {
      send(() => plugin.clearBadge());
    },
  };
}

const mirror = createKeyMirror(KivoKeys, IS_APP);

/** Hands an opened space secret to the native side (app build only); returns at once. */
export const mirrorKey = mirror.mirrorKey;
/** Asks the native side to forget every mirrored key (app build only); returns at once. */
export const forgetMirroredKeys = mirror.forgetMirroredKeys;
/** Asks the native side to clear the message badge (app build only); returns at once. */
export const clearMessageBadge = mirror.clearMessageBadge;
