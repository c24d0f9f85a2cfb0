import { Fragment } from "react";
import { useReducedMotion } from "@/frame/useNow";
import type { Readable } from "@/sealing/useDecryption";
import type { Message, SpaceView } from "./api";
import { MessageRow } from "./MessageRow";
import type { useMessageActions } from "./useMessageActions";
import { chipIsNew, isFresh, isSentNow, joinsWith, latestMine, readersOf, type NewSinceWindow } from "./viewLogic";

export type MessageListProps = {
  spaceId: string;
  rows: readonly Readable<Message>[];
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

/** The rows in order, with the divider before the first new one. */
export function MessageList({ spaceId, rows, space, window, openedAt, dividerId, myHandle, opened, actions: a, onOpenThread, onOpenReceipt, noted, onNote }: MessageListProps) {
  const still = useReducedMotion();
  const receiptOn = latestMine(rows)?._id;
  const duet = space.kind === "duet";
  const tableId = space.onTheTable?.messageId;
  return (
    <>
      {rows.map((m, i) => {
        const prev = rows[i - 1];
        const next = rows[i + 1];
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
              editing={a.editing?.messageId === m._id}
              threadNew={chipIsNew(window, m, opened)}
              receipt={m._id === receiptOn ? { duet, readers: readersOf(space.readers, m._creationTime) } : undefined}
              onTable={tableId === m._id}
              noted={noted.has(m._id)}
              canPin={!duet}
              onMessagePerson={duet ? undefined : (userId) => void a.messagePerson(userId)}
              onReact={(id, emoji) => void a.react(id, emoji)}
              onOpenThread={onOpenThread}
              onPin={(id) => void a.toggleTable(id, tableId === id)}
              onNote={onNote}
              onOpenReceipt={onOpenReceipt}
              onStartEdit={(id) => a.startEdit(id, m.body ?? "")}
              onSaveEdit={(id, text) => void a.saveEdit(id, text)}
              onCancelEdit={a.cancelEdit}
              onDelete={(msg) => void a.remove(msg._id)}
            />
          </Fragment>
        );
      })}
    </>
  );
}
