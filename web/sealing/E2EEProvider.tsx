"use client";

import { createContext, useContext, useEffect, useMemo, useState, type ReactNode } from "react";
import { useConvex, useConvexAuth, useQuery } from "convex/react";
import type { ConvexReactClient } from "convex/react";
import { api } from "@/convex/_generated/api";
import type { Id } from "@/convex/_generated/dataModel";
import { DeviceKeyStore } from "./deviceStore";
import { forgetMirroredKeys, mirrorKey } from "./keyMirror";
import { decryptionCache, type DecryptItem } from "./decryptionCache";
import { decidePhase, KeyLifecycle, type DeviceState, type KeysBackend, type Phase, type SpaceKeyState } from "./keyLifecycle";
import type { Box, SpaceBox } from "./primitives";

export { NoKey } from "./errors";
export { PERSONAL } from "./decryptionCache";
export type { Phase, SpaceKeyState } from "./keyLifecycle";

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

function keysBackend(client: ConvexReactClient): KeysBackend {
  const spaceId = (id: string) => id as Id<"spaces">;
  const userId = (id: string) => id as Id<"users">;
  const grants = (list: { userId: string; keyId: string; sealed: { epk: string; iv: string; ct: string } }[]) =>
    list.map((g) => ({ ...g, userId: userId(g.userId) }));
  return {
    setup: (args) => client.mutation(api.keys.setup, args),
    space: (id) => client.query(api.keys.space, { spaceId: spaceId(id) }),
    initSpace: (args) => client.mutation(api.keys.initSpace, { spaceId: spaceId(args.spaceId), grants: grants(args.grants) }),
    grant: (args) =>
      client.mutation(api.keys.grant, { spaceId: spaceId(args.spaceId), version: args.version, grants: grants(args.grants) }),
  };
}

/** Owns this device's keys for the signed-in account, for the life of the page. */
export function E2EEProvider({ children }: { children: ReactNode }) {
  const client = useConvex();
  const { isLoading, isAuthenticated } = useConvexAuth();
  const status = useQuery(api.keys.status, isAuthenticated ? {} : "skip");
  const grants = useQuery(api.keys.mine, isAuthenticated ? {} : "skip");
  const [device, setDevice] = useState<DeviceState | null>(null);
  const [life] = useState(
    () => new KeyLifecycle({ store: DeviceKeyStore, cache: decryptionCache, mirrorKey, forgetMirroredKeys, setDevice }),
  );
  const backend = useMemo(() => keysBackend(client), [client]);

  const answered = isAuthenticated ? status : undefined;
  const userId = answered?.userId ?? null;
  const phase = decidePhase({ authLoading: isLoading, authenticated: isAuthenticated, status: answered, device });
  const deviceKeys = device !== null && device.userId === userId ? device.keys : null;

  // Read this device's record whenever the account changes; a late read for an
  // account no longer current, or one overtaken by a set-up or unlock, is dropped.
  useEffect(() => {
    if (userId === null) return;
    let current = true;
    void DeviceKeyStore.load(userId).then((keys) => {
      if (current) setDevice((prev) => (prev !== null && prev.userId === userId ? prev : { userId, keys }));
    });
    return () => {
      current = false;
    };
  }, [userId]);

  // After every render: operations read the committed state, and parked ones resume.
  useEffect(() => {
    life.connect(backend);
    life.commit({ phase, userId, device, serverKey: answered?.key ?? null, grants: isAuthenticated ? grants : undefined });
  });

  const value = useMemo<E2EEValue>(
    () => ({
      phase,
      publicKey: deviceKeys?.publicKey ?? null,
      setup: (passphrase, options) => life.setup(passphrase, options),
      unlock: (passphrase) => life.unlock(passphrase),
      lock: () => life.lock(),
      encryptFor: (spaceId, text) => life.encryptFor(spaceId, text),
      ensureKey: (spaceId) => life.ensureKey(spaceId),
      share: (spaceId, state) => life.share(spaceId, state),
      sealPersonal: (text) => life.sealPersonal(text),
      encryptFileFor: (spaceId, bytes, meta) => life.encryptFileFor(spaceId, bytes, meta),
      decryptFile: (spaceId, version, blobIv, bytes) => life.decryptFile(spaceId, version, blobIv, bytes),
      decrypt: (item) => life.decrypt(item),
    }),
    // Rebuilt on the phase, the device keys and the client; the rest is read from the snapshot.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [phase, deviceKeys, client, life],
  );
  return <E2EEContext.Provider value={value}>{children}</E2EEContext.Provider>;
}

export function useE2EE(): E2EEValue {
  const value = useContext(E2EEContext);
  if (value === null) throw new Error("useE2EE must be used inside <E2EEProvider>.");
  return value;
}
