"use client";

import { createContext, useContext, useEffect, useMemo, useState, type ReactNode } from "react";
import { useConvexAuth } from "convex/react";
import { useKeysBackend, useKeyStatus, useMyGrants } from "@/data/keys";
import type { DecryptItem } from "./decryptionCache";
import { decidePhase, type DeviceState, type Phase, type SpaceKeyState } from "./phase";
import type { Box, SpaceBox } from "./primitives";
import type { KeyLifecycle } from "./keyLifecycle";
import type { SealingEngine } from "./sealingEngine";

export { NoKey } from "./errors";
export { PERSONAL } from "./decryptionCache";
export type { Phase, SpaceKeyState } from "./phase";

/** The sealing context: the device's phase and every way the app seals and opens. */
export type E2EEValue = {
  phase: Phase;
  publicKey: string | null;
  setup(passphrase: string, options: { replace: boolean }): Promise<void>;
  unlock(passphrase: string): Promise<void>;
  lock(): Promise<void>;
  encryptFor(spaceId: string, text: string): Promise<SpaceBox>;
  ensureKey(spaceId: string): Promise<void>;
  share(spaceId: string, state: SpaceKeyState): Promise<void>;
  sealPersonal(text: string): Promise<Box>;
  encryptFileFor(spaceId: string, bytes: Uint8Array, meta: object): Promise<{ iv: string; data: Uint8Array; meta: SpaceBox }>;
  decryptFile(spaceId: string, version: number, blobIv: string, bytes: Uint8Array): Promise<Uint8Array>;
  decrypt(item: DecryptItem): Promise<string>;
};

const E2EEContext = createContext<E2EEValue | null>(null);

/** Owns this device's keys for the signed-in account, for the life of the page. */
export function E2EEProvider({ children }: { children: ReactNode }) {
  const { isLoading, isAuthenticated } = useConvexAuth();
  const status = useKeyStatus(isAuthenticated);
  const grants = useMyGrants(isAuthenticated);
  const backend = useKeysBackend();
  const [device, setDevice] = useState<DeviceState | null>(null);
  // The sealing code loads once someone is signed in; until then no phase needs it.
  const [engine] = useState(() => lazyEngine(setDevice));
  const [life, setLife] = useState<KeyLifecycle | null>(null);
  useEffect(() => {
    if (isAuthenticated) void engine().then(({ life }) => setLife(life));
  }, [isAuthenticated, engine]);

  const answered = isAuthenticated ? status : undefined;
  const userId = answered?.userId ?? null;
  const phase = decidePhase({ authLoading: isLoading, authenticated: isAuthenticated, status: answered, device });
  const deviceKeys = device !== null && device.userId === userId ? device.keys : null;

  // Read this device's record whenever the account changes; a late read for an
  // account no longer current, or one overtaken by a set-up or unlock, is dropped.
  useEffect(() => {
    if (userId === null) return;
    let current = true;
    void engine()
      .then(({ store }) => store.load(userId))
      .then((keys) => {
        if (current) setDevice((prev) => (prev !== null && prev.userId === userId ? prev : { userId, keys }));
      });
    return () => {
      current = false;
    };
  }, [userId, engine]);

  // After every render: operations read the committed state, and parked ones resume.
  useEffect(() => {
    if (life === null) return;
    life.connect(backend);
    life.commit({ phase, userId, device, serverKey: answered?.key ?? null, grants: isAuthenticated ? grants : undefined });
  });

  // Every operation is reached in a phase that already needed the engine, so this rarely waits.
  const withLife = <T,>(run: (l: KeyLifecycle) => Promise<T>) => engine().then(({ life }) => run(life));
  const value = useMemo<E2EEValue>(
    () => ({
      phase,
      publicKey: deviceKeys?.publicKey ?? null,
      setup: (passphrase, options) => withLife((l) => l.setup(passphrase, options)),
      unlock: (passphrase) => withLife((l) => l.unlock(passphrase)),
      lock: () => withLife((l) => l.lock()),
      encryptFor: (spaceId, text) => withLife((l) => l.encryptFor(spaceId, text)),
      ensureKey: (spaceId) => withLife((l) => l.ensureKey(spaceId)),
      share: (spaceId, state) => withLife((l) => l.share(spaceId, state)),
      sealPersonal: (text) => withLife((l) => l.sealPersonal(text)),
      encryptFileFor: (spaceId, bytes, meta) => withLife((l) => l.encryptFileFor(spaceId, bytes, meta)),
      decryptFile: (spaceId, version, blobIv, bytes) => withLife((l) => l.decryptFile(spaceId, version, blobIv, bytes)),
      decrypt: (item) => withLife((l) => l.decrypt(item)),
    }),
    // Rebuilt on the phase, the device keys and the backend; the rest is read from the snapshot.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [phase, deviceKeys, backend, engine],
  );
  return <E2EEContext.Provider value={value}>{children}</E2EEContext.Provider>;
}

/** Loads the sealing engine on first call; every later call gets the same one. */
function lazyEngine(setDevice: (state: DeviceState) => void): () => Promise<SealingEngine> {
  let loading: Promise<SealingEngine> | null = null;
  return () => (loading ??= import("./sealingEngine").then((m) => m.createSealingEngine(setDevice)));
}

export function useE2EE(): E2EEValue {
  const value = useContext(E2EEContext);
  if (value === null) throw new Error("useE2EE must be used inside <E2EEProvider>.");
  return value;
}
