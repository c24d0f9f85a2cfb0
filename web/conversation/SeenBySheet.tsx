"use client";

import { Avatar } from "@/frame/Avatar";
import { readTime } from "@/frame/time";
import { useNow } from "@/frame/useNow";
import { useReadableText } from "@/sealing/useDecryption";
import { useReadBy, type ReadByReport } from "@/data/messages";
import { SheetFrame } from "./SheetFrame";
import "./overlays.css";

export type SeenBySheetProps = { messageId: string; onClose(): void };

type Reader = ReadByReport["read"][number];

const CLOCK_MS = 30_000;
const BEFORE_EXACT = "Read before exact read times were kept — this is the latest it could have been";

/** The title for the report: loading, gone, or how many have read it. */
export function seenByTitle(report: ReadByReport | null | undefined): string {
  if (report === undefined) return "Seen by";
  if (report === null) return "Message gone";
  return report.read.length > 0 ? `Seen by ${report.read.length}` : "Not seen yet";
}

function ReaderRow({ who, pending, time }: { who: Reader; pending?: boolean; time: React.ReactNode }) {
  return (
    <li className={pending ? "reader pending" : "reader"}>
      <Avatar name={who.name} color={who.avatarColor} photo={who.photo} size="34px" fontSize="12px" />
      <span className="min-w-0 flex-1">
        <span className="reader-name block truncate">{who.name}</span>
        {who.dept ? <span className="reader-dept block truncate">{who.dept}</span> : null}
      </span>
      {time}
    </li>
  );
}

/** When one reader read it: the exact time, else the latest it could have been. */
function ReadWhen({ who, now }: { who: Reader; now: number }) {
  if (who.readAt !== undefined) {
    return (
      <time className="reader-time" dateTime={new Date(who.readAt).toISOString()}>
        {readTime(who.readAt, now)}
      </time>
    );
  }
  return (
    <span className="reader-time" title={BEFORE_EXACT}>
      {who.readBy !== undefined ? readTime(who.readBy, now) : "Seen"}
    </span>
  );
}

/** Who has read one of the user's messages and when, and who has not yet. */
export function SeenBySheet({ messageId, onClose }: SeenBySheetProps) {
  const report = useReadBy(messageId);
  const now = useNow(true, CLOCK_MS);
  const quote = useReadableText(report?.spaceId ?? "", report?.enc, report?.excerpt || null);
  return (
    <SheetFrame titleId="readers-title" title={seenByTitle(report)} onClose={onClose}>
      {quote ? <p className="modal-quote">“{quote}”</p> : null}
      <div className="modal-body scroll-thin">
        {report === undefined ? <p className="modal-empty">Loading…</p> : null}
        {report === null ? <p className="modal-empty">That message was deleted.</p> : null}
        {report && report.read.length > 0 ? (
          <section>
            <h4>Seen</h4>
            <ul>
              {report.read.map((r) => (
                <ReaderRow key={r.userId} who={r} time={<ReadWhen who={r} now={now} />} />
              ))}
            </ul>
          </section>
        ) : null}
        {report && report.notYet.length > 0 ? (
          <section>
            <h4>Not seen yet</h4>
            <ul>
              {report.notYet.map((r) => (
                <ReaderRow key={r.userId} who={r} pending time={<span className="reader-time">—</span>} />
              ))}
            </ul>
          </section>
        ) : null}
      </div>
    </SheetFrame>
  );
}
