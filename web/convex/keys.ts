import { v, type Infer } from "convex/values";
import { internal } from "./_generated/api";
import { internalQuery, type QueryCtx } from "./_generated/server";
import type { Doc, Id } from "./_generated/dataModel";
import { fail, tokenIds, userMutation, userQuery } from "./lib/access";
import { keyBackup, sealedBox } from "./lib/keyTables";
import { checkBackup, checkKeyId, checkPublicKey, checkSealedSecret } from "./lib/keyRules";
import { MAX_MEMBERS } from "./lib/members";
import { requireSpaceMember, spaceMemberIds } from "./lib/spaceAccess";
import { newestSpaceKey } from "./lib/keyRetirement";

// Account keys and the grants of space keys. Everything stored here is either
// public or sealed; the functions only decide who may store and read which box.

const accountKey = v.object({ keyId: v.string(), publicKey: v.string(), backup: keyBackup, vault: sealedBox });
const memberGrant = v.object({ userId: v.id("users"), keyId: v.string(), sealed: sealedBox });
const keyNeed = v.object({ userId: v.id("users"), keyId: v.string(), publicKey: v.string() });
const spaceKeyState = v.object({
  version: v.union(v.number(), v.null()),
  needs: v.array(keyNeed),
  iHaveIt: v.boolean(),
  withoutKeys: v.number(),
});

// One user's grants across all their spaces and versions; far above real use.
const MAX_GRANTS = 8000;

async function accountKeyOf(ctx: QueryCtx, userId: Id<"users">): Promise<Doc<"accountKeys"> | null> {
  return await ctx.db
    .query("accountKeys")
    .withIndex("by_user", (q) => q.eq("userId", userId))
    .unique();
}

async function hasGrant(ctx: QueryCtx, spaceId: Id<"spaces">, version: number, userId: Id<"users">, keyId: string) {
  const grant = await ctx.db
    .query("spaceGrants")
    .withIndex("by_space_version_user_key", (q) =>
      q.eq("spaceId", spaceId).eq("version", version).eq("userId", userId).eq("keyId", keyId),
    )
    .first();
  return grant !== null;
}

type Member = { userId: Id<"users">; key: Doc<"accountKeys"> | null };

type KeyState = {
  /** The current key version, or null while no current member can open the newest one. */
  version: number | null;
  /** The newest version ever made, live or not: the next one is numbered after it. */
  newest: number;
  members: Map<Id<"users">, Member>;
  needs: { userId: Id<"users">; keyId: string; publicKey: string }[];
  holders: Set<Id<"users">>;
  withoutKeys: number;
};

/**
 * Where a space's key stands, judged by each member's current account key only: a
 * grant sealed to a replaced key opens nothing any more, so it does not count.
 */
async function keyState(ctx: QueryCtx, space: Doc<"spaces">, ids?: Id<"users">[]): Promise<KeyState> {
  ids ??= await spaceMemberIds(ctx, space);
  const members = new Map<Id<"users">, Member>();
  for (const userId of ids) members.set(userId, { userId, key: await accountKeyOf(ctx, userId) });

  const newestRow = await newestSpaceKey(ctx, space._id);
  const newest = newestRow?.version ?? 0;

  const holders = new Set<Id<"users">>();
  if (newestRow !== null && newestRow.retiredAt === undefined) {
    for (const m of members.values()) {
      if (m.key !== null && (await hasGrant(ctx, space._id, newest, m.userId, m.key.keyId))) holders.add(m.userId);
    }
  }
  // Nobody left who can open the newest version, or it was retired when someone
  // left: the space is keyless again, and the next key made gets the next number.
  const version = holders.size > 0 ? newest : null;

  const needs: KeyState["needs"] = [];
  let withoutKeys = 0;
  for (const m of members.values()) {
    if (m.key === null) withoutKeys++;
    else if (!holders.has(m.userId)) needs.push({ userId: m.userId, keyId: m.key.keyId, publicKey: m.key.publicKey });
  }
  return { version, newest, members, needs, holders, withoutKeys };
}

type Grant = { userId: Id<"users">; keyId: string; sealed: { epk: string; iv: string; ct: string } };

/**
 * The grants worth storing: each must name a member of the space who has an account
 * key. A grant for a key the member has since replaced is dropped (it would open
 * nothing; they show up in `needs` again instead).
 */
function acceptedGrants(state: KeyState, grants: Grant[]): Grant[] {
  if (grants.length > MAX_MEMBERS) fail("tooMany", "Too many grants at once.");
  const seen = new Set<string>();
  const kept: Grant[] = [];
  for (const grant of grants) {
    if (seen.has(grant.userId)) fail("duplicate", "Each person can get only one grant at a time.");
    seen.add(grant.userId);
    checkKeyId(grant.keyId);
    checkSealedSecret(grant.sealed);
    const member = state.members.get(grant.userId);
    if (member === undefined) fail("notInSpace", "A key can only be shared with people in the conversation.");
    if (member.key === null) fail("noAccountKey", "That person hasn't turned on encryption yet.");
    if (member.key.keyId === grant.keyId) kept.push(grant);
  }
  return kept;
}

/** The caller's own key record, with their user id. Null when signed out. */
export const status = userQuery({
  args: {},
  returns: v.union(v.object({ userId: v.id("users"), key: v.union(accountKey, v.null()) }), v.null()),
  signedOut: null,
  handler: async (ctx) => {
    const key = await accountKeyOf(ctx, ctx.userId);
    return {
      userId: ctx.userId,
      key: key === null ? null : { keyId: key.keyId, publicKey: key.publicKey, backup: key.backup, vault: key.vault },
    };
  },
});

/**
 * The caller's grants, only those sealed to their current account key. A retired
 * version is marked: it opens older boxes but seals nothing new.
 */
export const mine = userQuery({
  args: {},
  returns: v.array(
    v.object({ spaceId: v.id("spaces"), version: v.number(), sealed: sealedBox, retired: v.optional(v.boolean()) }),
  ),
  signedOut: [],
  handler: async (ctx) => {
    const key = await accountKeyOf(ctx, ctx.userId);
    if (key === null) return [];
    const grants = await ctx.db
      .query("spaceGrants")
      .withIndex("by_user_and_key", (q) => q.eq("userId", ctx.userId).eq("keyId", key.keyId))
      .take(MAX_GRANTS);
    return grants.map((g) => ({
      spaceId: g.spaceId,
      version: g.version,
      sealed: g.sealed,
      ...(g.retired === true ? { retired: true } : {}),
    }));
  },
});

/**
 * Turns encryption on for the caller, or with `replace` swaps their account key for
 * a new one. Without `replace` an existing key is never overwritten.
 */
export const setup = userMutation({
  args: { keyId: v.string(), publicKey: v.string(), backup: keyBackup, vault: sealedBox, replace: v.boolean() },
  returns: v.null(),
  handler: async (ctx, args) => {
    checkKeyId(args.keyId);
    checkPublicKey(args.publicKey);
    checkBackup(args.backup);
    checkSealedSecret(args.vault);
    const record = { keyId: args.keyId, publicKey: args.publicKey, backup: args.backup, vault: args.vault };
    const existing = await accountKeyOf(ctx, ctx.userId);
    if (existing === null) {
      await ctx.db.insert("accountKeys", { userId: ctx.userId, ...record });
      return null;
    }
    if (!args.replace) {
      fail("keyExists", "Encryption is already turned on for this account. Unlock it with your passphrase instead.");
    }
    // A new key must have a new id, or grants sealed to the old key would count for it.
    if (existing.keyId === args.keyId) fail("sameKey", "That key id is already in use.");
    await ctx.db.replace("accountKeys", existing._id, { userId: ctx.userId, ...record });
    return null;
  },
});

/** Where a space's key stands for the caller; null when they are not in the space. */
type SpaceKeyState = Infer<typeof spaceKeyState>;

const sharedKeyState = v.object({
  version: v.union(v.number(), v.null()),
  needs: v.array(keyNeed),
  holders: v.array(v.id("users")),
  withoutKeys: v.number(),
});
type SharedKeyState = Infer<typeof sharedKeyState>;

/**
 * Who is in a space, for its key state; null when the space is gone. In a loop the rows
 * it reads also hold everyone's read mark, so every mark computes it again: it is kept
 * apart from the key state, which then reads none of those rows and stays as it was.
 */
export const spaceMembers = internalQuery({
  args: { spaceId: v.id("spaces") },
  returns: v.union(v.array(v.id("users")), v.null()),
  handler: async (ctx, { spaceId }): Promise<Id<"users">[] | null> => {
    const space = await ctx.db.get("spaces", spaceId);
    return space === null ? null : await spaceMemberIds(ctx, space);
  },
});

/**
 * A space's key state as every member sees it, read once for all of them; null when
 * the space is gone. The caller's access was checked there; `memberIds` are from `spaceMembers`.
 */
export const spaceState = internalQuery({
  args: { spaceId: v.id("spaces"), memberIds: v.array(v.id("users")) },
  returns: v.union(sharedKeyState, v.null()),
  handler: async (ctx, { spaceId, memberIds }): Promise<SharedKeyState | null> => {
    const space = await ctx.db.get("spaces", spaceId);
    if (space === null) return null;
    const { version, needs, holders, withoutKeys } = await keyState(ctx, space, memberIds);
    return { version, needs, holders: [...holders], withoutKeys };
  },
});

export const space = userQuery({
  args: { spaceId: v.id("spaces") },
  returns: v.union(spaceKeyState, v.null()),
  signedOut: null,
  // Typed by hand: inferred, it would depend on the generated api, which depends on this module.
  handler: async (ctx, { spaceId }): Promise<SpaceKeyState | null> => {
    // The parts are kept between runs (the caller's access, who is in the space, its key
    // state): the read marks that share their rows move with every message and change none.
    const token = await tokenIds(ctx);
    const found: unknown = token === null ? null : await ctx.runQuery(internal.callers.inSpace, { ...token, spaceId });
    if (found === null) return null;
    const memberIds: Id<"users">[] | null = await ctx.runQuery(internal.keys.spaceMembers, { spaceId });
    if (memberIds === null) return null;
    const state: SharedKeyState | null = await ctx.runQuery(internal.keys.spaceState, { spaceId, memberIds });
    if (state === null) return null;
    return {
      version: state.version,
      needs: state.needs,
      iHaveIt: state.holders.includes(ctx.userId),
      withoutKeys: state.withoutKeys,
    };
  },
});

/**
 * Stores a space's first key (or its next, when nobody left can open the newest).
 * Of two members racing, the first one wins; the other gets `created` false.
 */
export const initSpace = userMutation({
  args: { spaceId: v.id("spaces"), grants: v.array(memberGrant) },
  returns: v.object({ created: v.boolean(), version: v.number() }),
  handler: async (ctx, { spaceId, grants }) => {
    const found = await requireSpaceMember(ctx, spaceId, ctx.userId);
    const state = await keyState(ctx, found);
    if (state.version !== null) return { created: false, version: state.version };
    const own = state.members.get(ctx.userId)?.key ?? null;
    if (own === null) fail("noAccountKey", "Turn on encryption first.");
    const kept = acceptedGrants(state, grants);
    // Without a grant of its own the maker could not use the key it just made.
    if (!kept.some((g) => g.userId === ctx.userId && g.keyId === own.keyId)) {
      fail("noOwnGrant", "A new conversation key must include your own copy.");
    }
    const version = state.newest + 1;
    await ctx.db.insert("spaceKeys", { spaceId, version, createdBy: ctx.userId });
    for (const g of kept) await ctx.db.insert("spaceGrants", { spaceId, version, ...g });
    return { created: true, version };
  },
});

/** Passes the space's current key on to members who lack it; only a holder may. */
export const grant = userMutation({
  args: { spaceId: v.id("spaces"), version: v.number(), grants: v.array(memberGrant) },
  returns: v.null(),
  handler: async (ctx, { spaceId, version, grants }) => {
    const found = await requireSpaceMember(ctx, spaceId, ctx.userId);
    const state = await keyState(ctx, found);
    if (state.version === null || state.version !== version) {
      fail("notCurrent", "That isn't the conversation's current key.");
    }
    if (!state.holders.has(ctx.userId)) fail("noKey", "You don't hold that key.");
    for (const g of acceptedGrants(state, grants)) {
      // Never overwrite: a grant already there stays exactly as it was.
      if (await hasGrant(ctx, spaceId, version, g.userId, g.keyId)) continue;
      await ctx.db.insert("spaceGrants", { spaceId, version, ...g });
    }
    return null;
  },
});
