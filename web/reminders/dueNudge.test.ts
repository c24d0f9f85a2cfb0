import { describe, expect, it } from "vitest";
import { notificationBody, nudgeFrom, nudgeLine, type NudgeReminder } from "./dueNudge";

const base: NudgeReminder = {
  _id: "n1",
  companyId: "k1",
  spaceId: "s1",
  messageId: "m1",
  status: "ok",
  space: { kind: "loop", name: "Launch" },
  author: null,
  remindAt: 0,
  sealed: true,
  text: null,
  remark: null,
  ready: false,
};
const me = { name: "Ada Lind", avatarColor: 1, photo: null, isMe: true };
const bo = { name: "Bo Berg", avatarColor: 2, photo: null, isMe: false };

describe("the banner's lines", () => {
  it.each<[string, Partial<NudgeReminder>, string]>([
    ["my message in a loop", { author: me }, "You in Launch"],
    ["someone's in a loop", { author: bo }, "Bo Berg in Launch"],
    ["no author in a loop", {}, "Launch"],
    ["my message in a duet", { author: me, space: { kind: "duet", name: "Bo Berg" } }, "You · duet with Bo Berg"],
    ["the partner's in a duet", { author: bo, space: { kind: "duet", name: "Bo Berg" } }, "Bo Berg · your duet"],
    ["no author in a duet", { space: { kind: "duet", name: "Bo Berg" } }, "Your duet with Bo Berg"],
  ])("from: %s", (_, over, want) => {
    expect(nudgeFrom({ ...base, ...over })).toBe(want);
  });

  it.each<[string, Partial<NudgeReminder>, string]>([
    ["a deleted message", { status: "deleted", text: "x" }, "The message is no longer available"],
    ["an opened text", { text: "hello" }, "hello"],
    ["a sealed text not (yet) opened", {}, "Decrypting…"],
    ["a file without text", { sealed: false }, "A file you noted"],
  ])("line: %s", (_, over, want) => {
    expect(nudgeLine({ ...base, ...over })).toBe(want);
  });

  it.each<[Partial<NudgeReminder>, string]>([
    [{ remark: "why", text: "what" }, "why"],
    [{ remark: "", text: "what" }, "what"],
    [{ remark: null, text: "" }, "A message you noted"],
  ])("notification body %#", (over, want) => {
    expect(notificationBody({ ...base, ...over })).toBe(want);
  });
});
