import { Avatar } from "@/frame/Avatar";
import { whenShort } from "@/frame/time";
import { useMemo } from "react";
import { useNow } from "@/frame/useNow";
import { readTextAt, useDecryption } from "@/sealing/useDecryption";
import type { SpaceView } from "@/data/spaces";
import { firstName } from "@/frame/words";

type Table = NonNullable<SpaceView["onTheTable"]>;
export type TableStripProps = { spaceId: string; table: Table; inList: boolean; onGo(): void; onDone(): void };

// The strip tells when the message was put there by the day: a minute's tick keeps that right.
const DAY_TICK_MS = 60_000;

/** The one message the space is working on, with who put it there. */
export function TableStrip({ spaceId, table, inList, onGo, onDone }: TableStripProps) {
  const now = useNow(true, DAY_TICK_MS);
  const items = useMemo(() => (table.enc ? [{ scope: spaceId, box: table.enc }] : []), [spaceId, table.enc]);
  const entry = readTextAt(spaceId, table.enc, useDecryption(items));
  const text = table.enc === null ? table.text : entry === undefined ? "…" : typeof entry === "string" ? entry : "🔒 Encrypted message";
  return (
    <div className="table-strip" role="region" aria-label="On the table">
      <span className="table-tile">✦</span>
      <span className="table-label">On the table</span>
      {inList ? (
        <button type="button" className="table-text" title="Go to the message" onClick={onGo}>
          {text}
        </button>
      ) : (
        <span className="table-text">{text}</span>
      )}
      <span className="table-by hidden md:inline-flex" title={`Put on the table by ${table.setBy.name}`}>
        <Avatar name={table.setBy.name} color={table.setBy.avatarColor} photo={table.setBy.photo} size="18px" fontSize="8px" />
        {table.mine ? "You" : firstName(table.setBy.name)} · {whenShort(table.setAt, now)}
      </span>
      <button type="button" className="table-done" title="Settled — take it off the table" onClick={onDone}>
        Done
      </button>
    </div>
  );
}
