import { Fragment, memo, useMemo } from "react";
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

/**
 * Whether a row opens a block of its own. Decided by the message's id alone, so a
 * block keeps its rows while the list slides on (one more at the end, one fewer at
 * the start): a new message renders its block, not the whole list. About one row in 16.
 */
export function startsBlock(id: string): boolean {
  let hash = 0x811c9dc5;
  for (let i = Math.max(0, id.length - 8); i < id.length; i++) hash = Math.imul(hash ^ id.charCodeAt(i), 0x01000193);
  // Mixed, so that ids alike in their last characters still spread.
  hash = Math.imul(hash ^ (hash >>> 15), 0x2c1b3c6d);
  return ((hash ^ (hash >>> 12)) & 15) === 0;
}

type Block = { key: string; start: number; end: number };

/**
 * The list cut into blocks: one from each row that starts one, and before the first
 * such row a head block. Hand it each list in turn: the head keeps the key of the
 * block its first row was in, so rows whose block start left the list stay mounted.
 */
export function blockCutter(): (rows: readonly { _id: string }[]) => Block[] {
  let last: { rows: readonly { _id: string }[]; blocks: Block[] } | null = null;
  const headKey = (rows: readonly { _id: string }[]) => {
    const first = rows[0]?._id;
    if (last === null || first === undefined) return "head";
    const at = last.rows.findIndex((m) => m._id === first);
    const key = last.blocks.find((b) => b.start <= at && at < b.end)?.key ?? "head";
    // A list in another order: a key still on a later row would be taken twice.
    return key === first || !rows.some((m) => m._id === key) ? key : "head";
  };
  return (rows) => {
    if (last?.rows === rows) return last.blocks;
    const blocks: Block[] = [];
    let start = 0;
    let key = headKey(rows);
    for (let i = 1; i < rows.length; i++) {
      if (!startsBlock(rows[i]._id)) continue;
      blocks.push({ key, start, end: i });
      start = i;
      key = rows[i]._id;
    }
    if (rows.length > start) blocks.push({ key, start, end: rows.length });
    last = { rows, blocks };
    return blocks;
  };
}

const Rows = memo(function Rows({ rows, from, readers, ...shared }: RowsProps) {
  const cut = useMemo(() => blockCutter(), []);
  const receiptOn = latestMine(rows);
  return (
    <>
      {cut(rows).map(({ key, start, end }) => {
        const slice = rows.slice(start, end);
        const receipt = receiptOn !== undefined && slice.includes(receiptOn) ? receiptOn._id : null;
        return (
          <RowBlock
            key={key}
            {...shared}
            rows={slice}
            before={rows[start - 1]}
            after={rows[end]}
            hidden={Math.min(Math.max(from - start, 0), slice.length)}
            receiptId={receipt}
            readers={receipt === null ? NO_READERS : readers}
          />
        );
      })}
    </>
  );
}, sameRowsProps);

const NO_READERS: SpaceView["readers"] = [];

type BlockProps = Omit<RowsProps, "rows" | "from"> & {
  rows: readonly Readable<Message>[];
  /** The rows either side of the block, for its first and last rows' joins. */
  before: Readable<Message> | undefined;
  after: Readable<Message> | undefined;
  /** How many of its first rows are not shown yet. */
  hidden: number;
  /** The row that carries the receipt, when it is in this block. */
  receiptId: string | null;
};

/** A block renders again when one of its rows, a neighbour or a shared value changes. */
const sameBlockProps = (a: BlockProps, b: BlockProps) => {
  for (const key in a) {
    const name = key as keyof BlockProps;
    const same =
      name === "rows" ? a.rows.length === b.rows.length && a.rows.every((m, i) => m === b.rows[i]) : name === "readers" ? equal(a.readers, b.readers) : Object.is(a[name], b[name]);
    if (!same) return false;
  }
  return true;
};

/** What a block out of view stands in for until it has been laid out once: its rows at a usual height. */
const ROW_PX = 60;

const RowBlock = memo(function RowBlock({ spaceId, rows, before, after, hidden, duet, tableId, readers, receiptId, window, openedAt, dividerId, myHandle, opened, editingId, draft, on, onStartEdit, onCancelEdit, onOpenThread, onOpenReceipt, noted, onNote }: BlockProps) {
  if (hidden >= rows.length) return null;
  // A block out of view is skipped as one (style, layout, paint and the check of whether it shows), not row by row.
  return (
    <div className="msg-block" style={{ containIntrinsicSize: `auto ${(rows.length - hidden) * ROW_PX}px` }}>
      {rows.map((m, i) => {
        if (i < hidden) return null;
        const prev = i > 0 ? rows[i - 1] : before;
        const next = i < rows.length - 1 ? rows[i + 1] : after;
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
              receipt={m._id === receiptId ? { duet, readers: readersOf(readers, m._creationTime) } : undefined}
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
    </div>
  );
}, sameBlockProps);
