// One conversation message as the server lists it, for component tests: a plain
// text by someone else, with whatever a test overrides.

export const OTHER_AUTHOR = { name: "Bo Renner", handle: "bo", avatarColor: 3, photo: null };

export function messageRecord(over: Record<string, unknown> = {}) {
  return {
    _id: "m1",
    _creationTime: Date.UTC(2026, 0, 5, 9, 30),
    kind: "text",
    body: "hello",
    authorId: "u2",
    author: OTHER_AUTHOR,
    mine: false,
    reactions: [],
    replyCount: 0,
    repliers: [],
    mentionsMe: false,
    ...over,
  };
}
