import { v, type GenericValidator, type Infer, type ObjectType, type PropertyValidators } from "convex/values";
import { mutation, type MutationCtx } from "../_generated/server";
import type { Doc, Id } from "../_generated/dataModel";
import { fail, requireUserId } from "./access";
import { spaceAccess, type SpaceCtx } from "./spaceAccess";

// Who may touch one message, decided once here: a member of its space, and for
// changes to the message itself its author.

export type MessageCtx<Ctx> = SpaceCtx<Ctx> & { message: Doc<"messages"> };

const messageArg = { messageId: v.id("messages") };
type WithMessage<A extends PropertyValidators> = A & typeof messageArg;

const GONE = "That message is gone.";

/**
 * A mutation on one message (`messageId` is added to the arguments). A message in a
 * space the caller is not in reads as gone, like one that does not exist.
 * `author` limits it to the message's author; `live` refuses deleted messages.
 */
export function messageMutation<A extends PropertyValidators, R extends GenericValidator>(def: {
  args: A;
  returns: R;
  author?: boolean;
  live?: boolean;
  handler: (ctx: MessageCtx<MutationCtx>, args: ObjectType<WithMessage<A>>) => Promise<Infer<R>>;
}) {
  const args = { ...def.args, ...messageArg } as WithMessage<A>;
  return mutation({
    args,
    returns: def.returns,
    handler: async (ctx: MutationCtx, a: ObjectType<WithMessage<A>>): Promise<Infer<R>> => {
      const userId = await requireUserId(ctx);
      const message = await ctx.db.get((a as unknown as { messageId: Id<"messages"> }).messageId);
      const found = message === null ? null : await spaceAccess(ctx, message.spaceId, userId);
      if (message === null || found === null) fail("gone", GONE);
      if (def.author && message.authorId !== userId) fail("notAuthor", "Only its author can change that message.");
      if (def.live && message.deletedAt !== undefined) fail("deleted", "That message was deleted.");
      return await def.handler({ ...ctx, userId, ...found, companyId: found.space.companyId, message }, a);
    },
  });
}
