import { describe, expect, test } from "vitest";
import { api } from "./_generated/api";
import type { Id } from "./_generated/dataModel";
import { addKey, box } from "../testing/conversationWorld";
import { fourPeople } from "../testing/backendFixture";

// Readers with nothing of their own in a page all get one list made for them; everyone
// else still gets their own fields. Each case sets up a space of Ada, Bo and Cy and
// names each reader's own fields per message; every field the readers share must be
// the same for all of them.

type World = Awaited<ReturnType<typeof fourPeople>> & { spaceId: Id<"spaces"> };
type Who = "ada" | "bo" | "cy";
const readers: Who[] = ["ada", "bo", "cy"];

async function spaceOf(kind: "commons" | "loop" | "duet"): Promise<World> {
  const w = await fourPeople();
  const spaceId =
    kind === "duet"
      ? await w.ada.as.mutation(api.spaces.openDuet, { companyId: w.companyId, withUserId: w.bo.userId })
      : await w.ada.as.mutation(api.spaces.create, { companyId: w.companyId, kind, name: "Desk", memberIds: kind === "loop" ? [w.bo.userId, w.cy.userId] : undefined });
  await addKey(w.t, spaceId, w.ada.userId);
  return { ...w, spaceId };
}

const say = async (w: World, who: Who, mentionHandles: string[] = [], parentId?: Id<"messages">) =>
  await w[who].as.mutation(api.messages.send, { spaceId: w.spaceId, enc: box(), mentionHandles, parentId });

/** A reader's own fields of each message: mine, mentioned, reacted (per emoji), last replier. */
const ownOf = (m: { mine: boolean; mentionsMe: boolean; reactions: { mine: boolean }[]; lastReplyByMe?: boolean }) =>
  `${m.mine ? "M" : "-"}${m.mentionsMe ? "@" : "-"}${m.reactions.map((r) => (r.mine ? "R" : "r")).join("")}${m.lastReplyByMe ? "L" : ""}`;

const cases: [string, "commons" | "loop" | "duet", (w: World) => Promise<void>, Record<Who, string[] | null>][] = [
  ["an empty space", "commons", async () => {}, { ada: [], bo: [], cy: [] }],
  ["a message of one's own", "commons", async (w) => void (await say(w, "bo")), { ada: ["--"], bo: ["M-"], cy: ["--"] }],
  [
    "a reaction",
    "commons",
    async (w) => {
      const id = await say(w, "ada");
      await w.cy.as.mutation(api.messages.react, { messageId: id, emoji: "👍" });
    },
    { ada: ["M-r"], bo: ["--r"], cy: ["--R"] },
  ],
  ["a mention", "commons", async (w) => void (await say(w, "ada", ["cy"])), { ada: ["M-"], bo: ["--"], cy: ["-@"] }],
  [
    "a mention in a deleted message",
    "commons",
    async (w) => {
      const id = await say(w, "ada", ["cy"]);
      await w.ada.as.mutation(api.messages.remove, { messageId: id });
    },
    { ada: ["M-"], bo: ["--"], cy: ["--"] },
  ],
  [
    "the last reply",
    "loop",
    async (w) => {
      const id = await say(w, "ada");
      await say(w, "bo", [], id);
      await say(w, "cy", [], id);
    },
    { ada: ["M-"], bo: ["--"], cy: ["--L"] },
  ],
  [
    "a read mark",
    "loop",
    async (w) => {
      await say(w, "ada");
      await say(w, "bo");
      await w.cy.as.mutation(api.spaces.markRead, { spaceId: w.spaceId });
    },
    { ada: ["M-", "--"], bo: ["--", "M-"], cy: ["--", "--"] },
  ],
  [
    "a member removed from the company",
    "commons",
    async (w) => {
      await say(w, "cy");
      await say(w, "bo", ["cy"]);
      await w.ada.as.mutation(api.companies.removeMember, { companyId: w.companyId, userId: w.cy.userId });
    },
    { ada: ["--", "--"], bo: ["--", "M-"], cy: null },
  ],
  ["a duet", "duet", async (w) => void (await say(w, "bo")), { ada: ["--"], bo: ["M-"], cy: null }],
];

describe("messages.list as each reader sees it", () => {
  test.each(cases)("%s", async (_what, kind, act, expected) => {
    const w = await spaceOf(kind);
    await act(w);
    const lists = new Map<Who, Awaited<ReturnType<typeof list>>>();
    const list = async (who: Who) => await w[who].as.query(api.messages.list, { spaceId: w.spaceId });
    for (const who of readers) lists.set(who, await list(who));
    // A reader outside the space (null) gets an empty list.
    const own = Object.fromEntries(readers.map((who) => [who, expected[who] === null ? lists.get(who) : lists.get(who)!.map(ownOf)]));
    expect(own).toEqual(Object.fromEntries(readers.map((who) => [who, expected[who] ?? []])));
    // What is not a reader's own is the same for every reader who may look.
    const shared = (who: Who) =>
      lists.get(who)!.map(({ mine: _m, mentionsMe: _a, lastReplyByMe: _l, reactions, ...rest }) => ({ ...rest, reactions: reactions.map(({ mine: _r, ...r }) => r) }));
    const inside = readers.filter((who) => expected[who] !== null);
    for (const who of inside) expect(shared(who)).toEqual(shared(inside[0]));
  });
});
