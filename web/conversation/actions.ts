import { ConvexError } from "convex/values";
import { errorText } from "@/frame/errorText";
import type { SpaceBox } from "@/sealing/primitives";
import { mentionHandles } from "./mentions";

// The message actions of a conversation with their failure texts. Each takes
// what it calls and reports through `toast`; the view owns the state.

export const DELETE_SHATTER_MS = 380;

export function isCode(error: unknown, code: string): boolean {
  return error instanceof ConvexError && (error.data as { code?: string } | null)?.code === code;
}

type Toast = (text: string) => void;

/** Saves an edit; on failure the editor opens again with the typed text. */
export async function saveEdit(
  d: {
    seal(text: string): Promise<SpaceBox>;
    edit(args: { enc: SpaceBox; mentionHandles: string[] }): Promise<unknown>;
    leaveEdit(): void;
    reopen(text: string): void;
    toast: Toast;
  },
  typed: string,
) {
  d.leaveEdit();
  const text = typed.trim();
  try {
    await d.edit({ enc: await d.seal(text), mentionHandles: mentionHandles(text) });
  } catch (error) {
    d.reopen(typed);
    d.toast(errorText(error, "That edit didn't save."));
  }
}

export type UndoOffer = { messageId: string; stored: boolean };

/**
 * Deletes a message and offers Undo. Undo is offered only once the delete is
 * stored, so a restore can never overtake the delete it undoes.
 */
export async function deleteMessage(d: {
  messageId: string;
  editing: boolean;
  leaveEdit(): void;
  reducedMotion: boolean;
  wait(ms: number): Promise<void>;
  offer(undo: UndoOffer | null): void;
  remove(): Promise<unknown>;
  toast: Toast;
}) {
  if (d.editing) d.leaveEdit();
  if (!d.reducedMotion) await d.wait(DELETE_SHATTER_MS);
  d.offer({ messageId: d.messageId, stored: false });
  try {
    await d.remove();
    d.offer({ messageId: d.messageId, stored: true });
  } catch {
    d.offer(null);
    d.toast("That message couldn't be deleted.");
  }
}

/** Brings a deleted message back; "too late" only when the deadline really passed. */
export async function undoDelete(d: { offer(undo: UndoOffer | null): void; restore(): Promise<unknown>; toast: Toast }) {
  d.offer(null);
  try {
    await d.restore();
  } catch (error) {
    d.toast(isCode(error, "tooLate") ? "Too late to undo that one." : errorText(error, "That message couldn't be brought back."));
  }
}

/** Puts the message on the table, or takes it off when it is the one there. */
export async function toggleTable(d: { onTable: boolean; set(messageId?: string): Promise<unknown>; messageId: string; toast: Toast }) {
  try {
    await (d.onTable ? d.set() : d.set(d.messageId));
  } catch (error) {
    d.toast(errorText(error, "Couldn't change what's on the table."));
  }
}

export async function clearTable(d: { set(): Promise<unknown>; toast: Toast }) {
  try {
    await d.set();
  } catch (error) {
    d.toast(errorText(error, "Couldn't take that off the table."));
  }
}

/** Opens (or makes) the duet with a person and goes there; nothing for oneself. */
export async function messagePerson(d: {
  userId: string;
  me: string | null;
  companyId: string | null;
  open(companyId: string, withUserId: string): Promise<string>;
  go(spaceId: string): void;
  toast: Toast;
}) {
  if (d.companyId === null || d.userId === d.me) return;
  try {
    d.go(await d.open(d.companyId, d.userId));
  } catch (error) {
    d.toast(errorText(error, "Couldn't open that duet."));
  }
}
