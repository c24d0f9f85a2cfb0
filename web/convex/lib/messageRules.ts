import type { QueryCtx } from "../_generated/server";
import type { Id } from "../_generated/dataModel";
import { fail } from "./access";
import { b64Length } from "./keyRules";
import { IV_BYTES, TAG_BYTES } from "../shared/boxFormat";

// Limits and shapes of what people send into a conversation. Texts and files
// arrive sealed, so only sizes, encodings and key versions can be checked.

/** How many of a space's newest top-level messages `messages.list` answers. */
export const LIST_LIMIT = 200;

/** How many of a thread's newest replies `messages.thread` answers. */
export const THREAD_LIMIT = 200;

/** A deleted message can be brought back this long after; the page offers 8 s. */
export const RESTORE_WINDOW_MS = 60_000;

/** A typing signal counts this long; the page sends one at most every 2.5 s. */
export const TYPING_WINDOW_MS = 6_000;

/** Largest sealed file: 50 MB of content plus the 16-byte tag. */
export const MAX_FILE_BYTES = 52_428_800 + 16;

/** An upload address is good for this long. */
export const UPLOAD_TICKET_MS = 10 * 60_000;

/** Open upload tickets one person may hold at once. */
export const MAX_OPEN_UPLOADS = 20;

// About 48 KB of text once opened: far above any message people type.
const MAX_BOX_BYTES = 64 * 1024;
const MAX_MENTIONS = 50;
const HANDLE = /^[a-z0-9_]{1,40}$/;
// One emoji: a pictograph with its modifiers and joins, a flag, or a keycap.
const EMOJI =
  /^(?:(?:\p{Extended_Pictographic}|\p{Emoji_Modifier_Base})(?:\uFE0F|\p{Emoji_Modifier}|[\u{E0020}-\u{E007F}])*(?:\u200D(?:\p{Extended_Pictographic}|\p{Emoji_Modifier_Base})(?:\uFE0F|\p{Emoji_Modifier})*)*|\p{Regional_Indicator}{2}|[#*0-9]\uFE0F?\u20E3)$/u;
const MAX_EMOJI_LENGTH = 32;

export type SpaceBox = { v: number; iv: string; ct: string };

/** A box sealed with a key version this space has and still seals with, within the size limit. */
export async function checkSpaceBox(ctx: QueryCtx, spaceId: Id<"spaces">, box: SpaceBox, what = "message"): Promise<void> {
  if (b64Length(box.iv) !== IV_BYTES) fail("badBox", `The ${what} is malformed.`);
  const n = b64Length(box.ct);
  if (n < TAG_BYTES || n > MAX_BOX_BYTES) fail("badBox", `The ${what} is malformed or too long.`);
  const key = Number.isInteger(box.v)
    ? await ctx.db
        .query("spaceKeys")
        .withIndex("by_space_and_version", (q) => q.eq("spaceId", spaceId).eq("version", box.v))
        .first()
    : null;
  if (key === null) fail("badKeyVersion", "That message was sealed with a key this conversation doesn't have.");
  // Someone left since: what is sealed now must use a key they never held.
  if (key.retiredAt !== undefined) fail("retiredKey", "This conversation's key has just changed. Try again.");
}

/** The IV of sealed file bytes: base64 of 12 bytes. */
export function checkBlobIv(blobIv: string): void {
  if (b64Length(blobIv) !== IV_BYTES) fail("badBox", "The file is malformed.");
}

/** Distinct lower-case handles, each of the mention pattern. */
export function checkHandles(handles: string[]): string[] {
  if (handles.length > MAX_MENTIONS) fail("tooMany", `A message can mention at most ${MAX_MENTIONS} people.`);
  const distinct = [...new Set(handles)];
  for (const h of distinct) if (!HANDLE.test(h)) fail("badHandle", "A mention is malformed.");
  return distinct;
}

/** A reaction travels in the clear and becomes a path on the page: one emoji only. */
export function checkEmoji(emoji: string): void {
  if (emoji.length === 0 || emoji.length > MAX_EMOJI_LENGTH || !EMOJI.test(emoji)) {
    fail("badEmoji", "A reaction must be a single emoji.");
  }
}
