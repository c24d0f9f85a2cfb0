import { Fragment } from "react";
import { useReducedMotion } from "@/frame/useNow";
import { useStableHandlers } from "@/frame/useStableHandlers";
import type { Readable } from "@/sealing/useDecryption";
import type { Message } from "@/data/messages";
import type { SpaceView } from "@/data/spaces";
import { MessageRow } from "./MessageRow";
import type { useMessageActions } from "./useMessageActions";
import { chipIsNew, isFresh, isSentNow, joinsWith, latestMine, readersOf, type NewSinceWindow } from "./viewLogic";

export type MessageListProps = {
  spaceId: string;
  rows: readonly Readable<Message>[];
  /** The first row shown; those before it come a moment later. */
  from: number;
  space: SpaceView;
  window: NewSinceWindow | null;
  openedAt: number;
  dividerId: string | null;
  myHandle?: string;
  opened: ReadonlySet<string>;
  actions: ReturnType<typeof useMessageActions>;
  onOpenThread(id: string): void;
  onOpenReceipt(id: string): void;
  /** Ids of the messages the user has noted. */
  noted: ReadonlySet<string>;
  onNote(id: string): void;
};

/**
 * The rows in order, with the divider before the first new one. Every prop a row
 * gets is a plain value or a stable handler, so a new or changed message renders
 * its own row (and the neighbours whose joins or receipt it changes), not the list.
 */
export function MessageList({ spaceId, rows, from, space, window, openedAt, dividerId, myHandle, opened, actions: a, onOpenThread, onOpenReceipt, noted, onNote }: MessageListProps) {
  const still = useReducedMotion();
  const receiptOn = latestMine(rows);
  const duet = space.kind === "duet";
  const tableId = space.onTheTable?.messageId;
  const on = useStableHandlers({
    pin: (id: string) => void a.toggleTable(id, tableId === id),
    messagePerson: (userId: string) => void a.messagePerson(userId),
    react: (id: string, emoji: string) => void a.react(id, emoji),
    saveEdit: (id: string, text: string) => void a.saveEdit(id, text),
    remove: (msg: Readable<Message>) => void a.remove(msg._id),
  });
  return (
    <>
      {rows.map((m, i) => {
        if (i < from) return null;
        const prev = rows[i - 1];
        const next = rows[i + 1];
        const editing = a.editing?.messageId === m._id;
        return (
          <Fragment key={m._id}>
            {m._id === dividerId ? (
              <div className="new-divider" role="separator">
                New since you were here
              </div>
            ) : null}
            <MessageRow
              m={m}
              spaceId={spaceId}
              joinPrev={m._id !== dividerId && joinsWith(prev, m)}
              joinNext={next !== undefined && next._id !== dividerId && joinsWith(m, next)}
              fresh={!still && isFresh(m, openedAt)}
              sentNow={!still && isSentNow(m, openedAt)}
              myHandle={myHandle}
              editing={editing}
              draft={editing ? a.editing?.draft : undefined}
              threadNew={chipIsNew(window, m, opened)}
              receipt={m === receiptOn ? { duet, readers: readersOf(space.readers, m._creationTime) } : undefined}
              onTable={tableId === m._id}
              noted={noted.has(m._id)}
              canPin={!duet}
              onMessagePerson={duet ? undefined : on.messagePerson}
              onReact={on.react}
              onOpenThread={onOpenThread}
              onPin={on.pin}
              onNote={onNote}
              onOpenReceipt={onOpenReceipt}
              onStartEdit={a.startEdit}
              onSaveEdit={on.saveEdit}
              onCancelEdit={a.cancelEdit}
              onDelete={on.remove}
            />
          </Fragment>
        );
      })}
    </>
  );
}
