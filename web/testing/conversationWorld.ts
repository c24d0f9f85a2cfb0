import { api } from "../convex/_generated/api";
import type { Id } from "../convex/_generated/dataModel";
import { fourPeople, type Backend } from "./backendFixture";

// Ada and Bo share a loop with one key version; Cy is in their company but not
// the loop; Eve runs another company. Boxes are opaque to the server, so any
// well-formed bytes stand in for sealed texts.

let n = 0;
/** A well-formed box of `bytes` bytes under key version `v`; each one distinct. */
export function box(v = 1, bytes = 40) {
  n += 1;
  const iv = btoa(String.fromCharCode(...new Uint8Array(12).fill(n % 256)));
  const ct = btoa(String.fromCharCode(...new Uint8Array(bytes).fill(7)));
  return { v, iv, ct };
}

export async function addKey(t: Backend, spaceId: Id<"spaces">, createdBy: Id<"users">, version = 1) {
  await t.run(async (ctx) => {
    await ctx.db.insert("spaceKeys", { spaceId, version, createdBy });
  });
}

export async function conversationWorld() {
  const { t, ada, bo, cy, eve, companyId } = await fourPeople();
  const spaceId = await ada.as.mutation(api.spaces.create, { companyId, kind: "loop", name: "Desk", memberIds: [bo.userId] });
  await addKey(t, spaceId, ada.userId);
  return { t, ada, bo, cy, eve, companyId, spaceId };
}
export type World = Awaited<ReturnType<typeof conversationWorld>>;

/** Ada sends a text into the loop; its id. */
export async function adaSays(w: World, mentionHandles: string[] = []) {
  return await w.ada.as.mutation(api.messages.send, { spaceId: w.spaceId, enc: box(), mentionHandles });
}
