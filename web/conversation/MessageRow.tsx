"use client";

import { memo } from "react";
import equal from "fast-deep-equal";
import { Avatar, type PersonFace } from "@/frame/Avatar";
import { personHue } from "@/frame/hue";
import { pebbleRadius } from "@/frame/shapes";
import { hhmm } from "@/frame/time";
import type { Readable } from "@/sealing/useDecryption";
import type { Message } from "@/data/messages";
import { EditField } from "./EditField";
import { reducedMotion } from "./motion";
import { playShatter } from "./shatter";
import { FileAttachment } from "./FileAttachment";
import { ImageAttachment } from "./ImageAttachment";
import { NotedMark } from "./icons";
import { MorphText } from "./MorphText";
import { ReadReceipt } from "./ReadReceipt";
import { RowActions } from "./RowActions";
import { useMorphSource, useSendFlight, useTextChange } from "./useRowMotion";
import { countLabel } from "@/frame/words";

export type Receipt = { duet: boolean; readers: (PersonFace & { userId: string })[] };

export type MessageRowProps = {
  m: Readable<Message>;
  spaceId: string;
  joinPrev: boolean;
  joinNext: boolean;
  fresh: boolean;
  sentNow?: boolean;
  myHandle?: string;
  editing: boolean;
  /** While editing: the text of a save that failed, to edit on from (else the message's text). */
  draft?: string;
  threadNew: boolean;
  receipt?: Receipt;
  onTable: boolean;
  noted: boolean;
  canPin: boolean;
  onMessagePerson?(userId: string): void;
  onReact(id: string, emoji: string): void;
  onOpenThread(id: string): void;
  onPin(id: string): void;
  onNote(id: string): void;
  onOpenReceipt(id: string): void;
  onStartEdit(id: string): void;
  onSaveEdit(id: string, text: string): void;
  onCancelEdit(): void;
  onDelete(m: Readable<Message>): void;
};

const SEALED_TEXT = {
  pending: "Decrypting…",
  locked: "🔒 Waiting for the key to this conversation",
  failed: "🔒 This message couldn't be decrypted",
} as const;

/** What the row can offer on a message. */
export function rowAbilities(m: Readable<Message>) {
  const live = m.deletedAt === undefined && !m.pending;
  return { canDelete: m.mine && live, canEdit: m.mine && live && m.kind === "text" && m.body !== undefined };
}

/** Rows render again only when their own props change; a receipt is compared by what it shows. */
function sameRowProps(a: MessageRowProps, b: MessageRowProps): boolean {
  // Every row is compared on every render of the list: no key arrays made here.
  let count = 0;
  for (const key in a) {
    count++;
    const name = key as keyof MessageRowProps;
    const same = name === "receipt" ? equal(a.receipt, b.receipt) : name in b && Object.is(a[name], b[name]);
    if (!same) return false;
  }
  for (const _ in b) count--;
  return count === 0;
}

export const MessageRow = memo(function MessageRow(p: MessageRowProps) {
  const { m } = p;
  const { row: rowRef, launched } = useSendFlight(p.fresh, m.mine, m.pending === true);
  const { canEdit, canDelete } = rowAbilities(m);
  const deleted = m.deletedAt !== undefined;
  const from = useMorphSource(m.body, p.editing);
  const textBubble = useTextChange(m.body);
  const pebble = { "--pebble": pebbleRadius(m._id) } as React.CSSProperties;
  const classes = ["msg", personHue(m.author.avatarColor), m.mine && "mine", p.joinPrev && "join-prev", p.joinNext && "join-next", p.fresh && "fresh", launched && "launched", m.pending && "pending", p.editing && "is-editing"];

  let bubble: React.ReactNode;
  if (deleted) bubble = <div key="deleted" className="bubble deleted" style={pebble}>{m.mine ? "You deleted this message" : "Message deleted"}</div>;
  else if (p.editing && m.body !== undefined) bubble = <EditField initial={p.draft ?? m.body} onSave={(t) => p.onSaveEdit(m._id, t)} onCancel={p.onCancelEdit} />;
  else if (m.kind === "image" && m.file) bubble = <ImageAttachment spaceId={p.spaceId} file={m.file} style={pebble} />;
  else if (m.kind === "file" && m.file) bubble = <FileAttachment spaceId={p.spaceId} file={m.file} style={pebble} />;
  else if (m.body === undefined) bubble = <div className={`bubble sealed ${m.sealed ?? "pending"}`} style={pebble}>{SEALED_TEXT[m.sealed ?? "pending"]}</div>;
  else
    bubble = (
      <div
        key="text"
        ref={textBubble}
        className={`bubble${m.mentionsMe && !m.mine ? " mention-me" : ""}`}
        style={pebble}
        title={hhmm(m._creationTime)}
        onDoubleClick={canEdit ? () => p.onStartEdit(m._id) : undefined}
      >
        <MorphText key={m.body} text={m.body} from={from} myHandle={p.myHandle} />
      </div>
    );

  return (
    <div ref={rowRef} className={classes.filter(Boolean).join(" ")} data-mid={m._id}>
      {m.mine ? null : (
        <div className="msg-av">{p.joinNext ? null : <Avatar name={m.author.name} color={m.author.avatarColor} photo={m.author.photo} />}</div>
      )}
      <div className="msg-col">
        {!m.mine && !p.joinPrev ? (
          <div className="msg-meta">
            {p.onMessagePerson ? (
              <button type="button" className="msg-name msg-name-btn" title={`Message ${m.author.name} one-to-one`} onClick={() => p.onMessagePerson?.(m.authorId)}>
                {m.author.name}
              </button>
            ) : (
              <span className="msg-name">{m.author.name}</span>
            )}
            {m.author.dept ? <span className="tag">{m.author.dept}</span> : null}
            <span className="msg-time">{hhmm(m._creationTime)}</span>
            {m.editedAt !== undefined && !deleted ? <span className="msg-time">· edited</span> : null}
          </div>
        ) : null}
        {(p.onTable || p.noted) && !deleted && !p.editing ? (
          <div className="msg-tags">
            {p.onTable ? <span className="table-tag">✦ On the table</span> : null}
            {p.noted ? (
              <span className="note-tag">
                <NotedMark /> Noted
              </span>
            ) : null}
          </div>
        ) : null}
        {bubble}
        {!p.editing && m.reactions.length > 0 ? (
          <div className="reactions">
            {m.reactions.map((r) => (
              <button key={r.emoji} type="button" className={r.mine ? "rx mine" : "rx"} onClick={() => p.onReact(m._id, r.emoji)}>
                <span className="e">{r.emoji}</span> {r.count}
              </button>
            ))}
          </div>
        ) : null}
        {!p.editing && m.replyCount > 0 ? (
          <button type="button" className={p.threadNew ? "thread-chip has-new" : "thread-chip"} onClick={() => p.onOpenThread(m._id)}>
            <span className="seen-avs">
              {m.repliers.map((r, i) => (
                <Avatar key={i} name={r.name} color={r.avatarColor} photo={r.photo} size="18px" fontSize="8px" ring />
              ))}
            </span>
            {countLabel(m.replyCount, "reply", "replies")}
            {p.threadNew ? (
              <>
                <span className="new-dot" aria-hidden="true" />
                <span className="sr-only">, new replies</span>
              </>
            ) : null}
          </button>
        ) : null}
        {m.mine && !p.joinNext && !p.editing ? (
          <div className="msg-foot">
            <span className="msg-time">
              <span className={`sent-kivo ${m.pending ? "sending" : "sent"}${p.sentNow ? " fill" : ""}`} aria-hidden="true" />
              {m.pending ? "Sending…" : hhmm(m._creationTime)}
              {m.editedAt !== undefined && !deleted ? " · edited" : null}
            </span>
            {p.receipt && !m.pending ? <ReadReceipt readers={p.receipt.readers} duet={p.receipt.duet} onOpen={() => p.onOpenReceipt(m._id)} /> : null}
          </div>
        ) : null}
        {!m.pending && !deleted && !p.editing ? (
          <RowActions
            canPin={p.canPin}
            onTable={p.onTable}
            noted={p.noted}
            canEdit={canEdit}
            canDelete={canDelete}
            onReact={(e) => p.onReact(m._id, e)}
            onReply={() => p.onOpenThread(m._id)}
            onPin={() => p.onPin(m._id)}
            onNote={() => p.onNote(m._id)}
            onEdit={() => p.onStartEdit(m._id)}
            onDelete={() => {
              playShatter(rowRef.current?.querySelector(".bubble, .bubble-media") ?? null, reducedMotion());
              p.onDelete(m);
            }}
          />
        ) : null}
      </div>
    </div>
  );
}, sameRowProps);
