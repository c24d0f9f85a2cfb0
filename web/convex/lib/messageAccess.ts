import { v, type GenericValidator, type Infer, type ObjectType, type PropertyValidators, type VString } from "convex/values";
import { mutation, query, type MutationCtx, type QueryCtx } from "../_generated/server";
import type { Doc, Id } from "../_generated/dataModel";
import { currentUserId, fail, requireUserId } from "./access";
import { spaceAccess, type SpaceCtx } from "./spaceAccess";

// Who may touch one message, decided once here: a member of its space, and for
// changes to the message itself (or reading who has seen it) its author.

export type MessageCtx<Ctx> = SpaceCtx<Ctx> & { message: Doc<"messages"> };

type Rules = {
  /** Only the message's author. */
  author?: boolean;
  /** Not a deleted message. */
  live?: boolean;
};

type Refusal = "gone" | "notAuthor" | "deleted";

/** The message with its space and the caller's membership, or why the caller may not have it. */
async function messageFor(
  ctx: QueryCtx,
  messageId: Id<"messages"> | null,
  userId: Id<"users">,
  rules: Rules,
): Promise<{ ok: true; found: Omit<MessageCtx<object>, "userId"> } | { ok: false; why: Refusal }> {
  const message = messageId === null ? null : await ctx.db.get("messages", messageId);
  // A message in a space the caller is not in reads as gone, like one that does not exist.
  const access = message === null ? null : await spaceAccess(ctx, message.spaceId, userId);
  if (message === null || access === null) return { ok: false, why: "gone" };
  if (rules.author && message.authorId !== userId) return { ok: false, why: "notAuthor" };
  if (rules.live && message.deletedAt !== undefined) return { ok: false, why: "deleted" };
  return { ok: true, found: { ...access, companyId: access.space.companyId, message } };
}

const REFUSALS: Record<Refusal, string> = {
  gone: "That message is gone.",
  notAuthor: "Only its author can change that message.",
  deleted: "That message was deleted.",
};

const messageArg = { messageId: v.id("messages") };
type WithMessage<A extends PropertyValidators> = A & typeof messageArg;

/**
 * A mutation on one message (`messageId` is added to the arguments).
 * `author` limits it to the message's author; `live` refuses deleted messages.
 */
export function messageMutation<A extends PropertyValidators, R extends GenericValidator>(
  def: Rules & {
    args: A;
    returns: R;
    handler: (ctx: MessageCtx<MutationCtx>, args: ObjectType<WithMessage<A>>) => Promise<Infer<R>>;
  },
) {
  const args = { ...def.args, ...messageArg } as WithMessage<A>;
  return mutation({
    args,
    returns: def.returns,
    handler: async (ctx: MutationCtx, a: ObjectType<WithMessage<A>>): Promise<Infer<R>> => {
      const userId = await requireUserId(ctx);
      const messageId = (a as unknown as { messageId: Id<"messages"> }).messageId;
      const r = await messageFor(ctx, messageId, userId, def);
      if (!r.ok) fail(r.why, REFUSALS[r.why]);
      return await def.handler({ ...ctx, userId, ...r.found }, a);
    },
  });
}

type WithId<K extends string, A extends PropertyValidators> = A & Record<K, VString>;

/**
 * A live query about one message, named by the argument `idArg` (added to the
 * arguments). It never throws: signed out, for a message the caller may not have
 * under the rules, or for any text that names no message, it answers `outsider`.
 */
export function messageQuery<K extends string, A extends PropertyValidators, R extends GenericValidator>(
  def: Rules & {
    idArg: K;
    args: A;
    returns: R;
    outsider: Infer<R>;
    handler: (ctx: MessageCtx<QueryCtx>, args: ObjectType<WithId<K, A>>) => Promise<Infer<R>>;
  },
) {
  const args = { ...def.args, [def.idArg]: v.string() } as WithId<K, A>;
  return query({
    args,
    returns: def.returns,
    handler: async (ctx: QueryCtx, a: ObjectType<WithId<K, A>>): Promise<Infer<R>> => {
      const userId = await currentUserId(ctx);
      if (userId === null) return def.outsider;
      const raw = (a as unknown as Record<K, string>)[def.idArg];
      const r = await messageFor(ctx, ctx.db.normalizeId("messages", raw), userId, def);
      if (!r.ok) return def.outsider;
      return await def.handler({ ...ctx, userId, ...r.found }, a);
    },
  });
}
