"use client";

import { useCallback, useEffect, useState } from "react";
import { useStableHandlers } from "@/frame/useStableHandlers";
import type { Id } from "@/convex/_generated/dataModel";
import { useE2EE } from "@/sealing/E2EEProvider";
import { useEditMessage, useReact, useRemoveMessage, useRestoreMessage } from "@/data/messages";
import { useOpenDuet, useSetOnTheTable } from "@/data/spaces";
import { reducedMotion } from "./motion";
import { clearTable, deleteMessage, messagePerson, saveEdit, toggleTable, undoDelete, type UndoOffer } from "./actions";

// The message actions of one open conversation, with the state they drive: the
// message being edited, the undo offer of the last delete, and one toast.

export const TOAST_MS = 4_000;
export const UNDO_MS = 8_000;

const wait = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/** The message being edited; `draft` is the text of a save that failed, to edit on from. */
export type Editing = { messageId: string; draft?: string } | null;

export function useMessageActions(o: {
  spaceId: string;
  companyId: Id<"companies"> | null;
  me: string | null;
  go(spaceId: string): void;
}) {
  const { encryptFor } = useE2EE();
  const edit = useEditMessage();
  const remove = useRemoveMessage();
  const restore = useRestoreMessage();
  const react = useReact();
  const setTable = useSetOnTheTable(o.companyId);
  const openDuet = useOpenDuet();

  const [editing, setEditing] = useState<Editing>(null);
  const [undo, setUndo] = useState<UndoOffer | null>(null);
  const [toast, setToast] = useState<string | null>(null);

  // The toast and the undo offer share one slot and each has its own time.
  useEffect(() => {
    if (toast === null) return;
    const timer = setTimeout(() => setToast(null), TOAST_MS);
    return () => clearTimeout(timer);
  }, [toast]);
  useEffect(() => {
    if (undo === null) return;
    const timer = setTimeout(() => setUndo((u) => (u?.messageId === undo.messageId ? null : u)), UNDO_MS);
    return () => clearTimeout(timer);
  }, [undo?.messageId]); // eslint-disable-line react-hooks/exhaustive-deps

  const spaceId = o.spaceId;
  const messageId = (id: string) => id as Id<"messages">;

  // Stable, so that the rows they are handed to render only when their message changes.
  const handlers = useStableHandlers({
    saveEdit: (id: string, typed: string) =>
      saveEdit(
        {
          seal: (text) => encryptFor(spaceId, text),
          edit: (args) => edit({ messageId: messageId(id), ...args }),
          leaveEdit: () => setEditing(null),
          reopen: (text) => setEditing({ messageId: id, draft: text }),
          toast: setToast,
        },
        typed,
      ),
    remove: (id: string) =>
      deleteMessage({
        messageId: id,
        editing: editing?.messageId === id,
        leaveEdit: () => setEditing(null),
        reducedMotion: reducedMotion(),
        wait,
        offer: setUndo,
        remove: () => remove({ messageId: messageId(id) }),
        toast: setToast,
      }),
    undoDelete: () => {
      if (undo === null || !undo.stored) return;
      const id = undo.messageId;
      void undoDelete({ offer: setUndo, restore: () => restore({ messageId: messageId(id) }), toast: setToast });
    },
    // A failed reaction only loses its local change.
    react: (id: string, emoji: string) => react({ messageId: messageId(id), emoji }).catch(() => {}),
    toggleTable: (id: string, onTable: boolean) =>
      toggleTable({
        onTable,
        messageId: id,
        set: (m) => setTable(m === undefined ? { spaceId } : { spaceId, messageId: messageId(m) }),
        toast: setToast,
      }),
    clearTable: () => clearTable({ set: () => setTable({ spaceId }), toast: setToast }),
    messagePerson: (userId: string) =>
      messagePerson({
        userId,
        me: o.me,
        companyId: o.companyId,
        open: (companyId, withUserId) =>
          openDuet({ companyId: companyId as Id<"companies">, withUserId: withUserId as Id<"users"> }),
        go: o.go,
        toast: setToast,
      }),
  });

  return {
    editing,
    undoOffer: undo,
    toast,
    showToast: setToast,
    startEdit: useCallback((id: string) => setEditing({ messageId: id }), []),
    cancelEdit: useCallback(() => setEditing(null), []),
    ...handlers,
  };
}
