"use client";

// One hook per server call of the sealing, as in every subsystem's api.ts. The
// key lifecycle also calls the keys module outside render (set-up, first keys,
// grants): those calls come together as one `KeysBackend` from `useKeysBackend`.
import { useMemo } from "react";
import { useConvex, useQuery, type ConvexReactClient } from "convex/react";
import { api } from "@/convex/_generated/api";
import type { Id } from "@/convex/_generated/dataModel";
import type { KeysBackend } from "./keyLifecycle";

/** `keys.status`: the caller's account key record; skipped while signed out. */
export function useKeyStatus(signedIn: boolean) {
  return useQuery(api.keys.status, signedIn ? {} : "skip");
}

/** `keys.mine`: the space keys sealed to the caller; skipped while signed out. */
export function useMyGrants(signedIn: boolean) {
  return useQuery(api.keys.mine, signedIn ? {} : "skip");
}

/** `keys.space`: a space's key version and who still needs it; `null` skips it. */
export function useSpaceKeys(spaceId: string | null) {
  return useQuery(api.keys.space, spaceId === null ? "skip" : { spaceId: spaceId as Id<"spaces"> });
}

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

/** `keys.setup`, `keys.space`, `keys.initSpace` and `keys.grant`, for calls made outside render. */
export function useKeysBackend(): KeysBackend {
  const client = useConvex();
  return useMemo(() => keysBackend(client), [client]);
}
