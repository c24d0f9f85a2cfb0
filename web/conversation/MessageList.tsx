import { Fragment, memo } from "react";
import equal from "fast-deep-equal";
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
 * its own row (and the neighbours whose joins or receipt it changes), not the list;
 * a render of the view for anything else (someone typing, a read mark) walks no row.
 */
export function MessageList({ spaceId, rows, from, space, window, openedAt, dividerId, myHandle, opened, actions: a, onOpenThread, onOpenReceipt, noted, onNote }: MessageListProps) {
  const still = useReducedMotion();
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
    <Rows
      spaceId={spaceId}
      rows={rows}
      from={from}
      duet={duet}
      tableId={tableId}
      readers={space.readers}
      window={window}
      openedAt={still ? null : openedAt}
      dividerId={dividerId}
      myHandle={myHandle}
      opened={opened}
      editingId={a.editing?.messageId ?? null}
      draft={a.editing?.draft}
      on={on}
      onStartEdit={a.startEdit}
      onCancelEdit={a.cancelEdit}
      onOpenThread={onOpenThread}
      onOpenReceipt={onOpenReceipt}
      noted={noted}
      onNote={onNote}
    />
  );
}

type RowsProps = Pick<MessageListProps, "spaceId" | "rows" | "from" | "window" | "dividerId" | "myHandle" | "opened" | "onOpenThread" | "onOpenReceipt" | "noted" | "onNote"> & {
  duet: boolean;
  tableId: string | undefined;
  readers: SpaceView["readers"];
  /** When the view opened; null: no motion. */
  openedAt: number | null;
  editingId: string | null;
  draft: string | undefined;
  on: { pin(id: string): void; messagePerson(userId: string): void; react(id: string, emoji: string): void; saveEdit(id: string, text: string): void; remove(msg: Readable<Message>): void };
  onStartEdit(id: string): void;
  onCancelEdit(): void;
};

/** Every row's props, from values that change only when the list does (the readers are compared by what they say). */
const sameRowsProps = (a: RowsProps, b: RowsProps) => {
  for (const key in a) {
    const name = key as keyof RowsProps;
    if (!(name === "readers" ? equal(a.readers, b.readers) : Object.is(a[name], b[name]))) return false;
  }
  return true;
};

const Rows = memo(function Rows({ spaceId, rows, from, duet, tableId, readers, window, openedAt, dividerId, myHandle, opened, editingId, draft, on, onStartEdit, onCancelEdit, onOpenThread, onOpenReceipt, noted, onNote }: RowsProps) {
  const receiptOn = latestMine(rows);
  return (
    <>
      {rows.map((m, i) => {
        if (i < from) return null;
        const prev = rows[i - 1];
        const next = rows[i + 1];
        const editing = editingId === m._id;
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
              fresh={openedAt !== null && isFresh(m, openedAt)}
              sentNow={openedAt !== null && isSentNow(m, openedAt)}
              myHandle={myHandle}
              editing={editing}
              draft={editing ? draft : undefined}
              threadNew={chipIsNew(window, m, opened)}
              receipt={m === receiptOn ? { duet, readers: readersOf(readers, m._creationTime) } : undefined}
              onTable={tableId === m._id}
              noted={noted.has(m._id)}
              canPin={!duet}
              onMessagePerson={duet ? undefined : on.messagePerson}
              onReact={on.react}
              onOpenThread={onOpenThread}
              onPin={on.pin}
              onNote={onNote}
              onOpenReceipt={onOpenReceipt}
              onStartEdit={onStartEdit}
              onSaveEdit={on.saveEdit}
              onCancelEdit={onCancelEdit}
              onDelete={on.remove}
            />
          </Fragment>
        );
      })}
    </>
  );
}, sameRowsProps);
