"use client";

// The `keys` module's calls. The key lifecycle also calls them outside render
// (set-up, first keys, grants): those come together from `useKeysBackend`.
import { useMemo } from "react";
import { useConvex, useQuery, type ConvexReactClient } from "convex/react";
import type { FunctionArgs } from "convex/server";
import { api } from "@/convex/_generated/api";
import type { Id } from "@/convex/_generated/dataModel";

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

type Grant = { userId: string; keyId: string; sealed: { epk: string; iv: string; ct: string } };

function keysBackend(client: ConvexReactClient) {
  const spaceId = (id: string) => id as Id<"spaces">;
  const grants = (list: Grant[]) => list.map((g) => ({ ...g, userId: g.userId as Id<"users"> }));
  return {
    setup: (args: FunctionArgs<typeof api.keys.setup>) => client.mutation(api.keys.setup, args),
    space: (id: string) => client.query(api.keys.space, { spaceId: spaceId(id) }),
    initSpace: (args: { spaceId: string; grants: Grant[] }) =>
      client.mutation(api.keys.initSpace, { spaceId: spaceId(args.spaceId), grants: grants(args.grants) }),
    grant: (args: { spaceId: string; version: number; grants: Grant[] }) =>
      client.mutation(api.keys.grant, { spaceId: spaceId(args.spaceId), version: args.version, grants: grants(args.grants) }),
  };
}

export type KeysCalls = ReturnType<typeof keysBackend>;

/** `keys.setup`, `keys.space`, `keys.initSpace` and `keys.grant`, for calls made outside render. */
export function useKeysBackend(): KeysCalls {
  const client = useConvex();
  return useMemo(() => keysBackend(client), [client]);
}
