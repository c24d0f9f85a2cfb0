"use client";

import { useState } from "react";
import type { Readable } from "@/sealing/useDecryption";
import type { Message } from "./api";
import { FileAttachment } from "./FileAttachment";
import { ImageAttachment } from "./ImageAttachment";
import { personHue } from "@/frame/hue";

export type PlainRowProps = {
  spaceId: string;
  message: Readable<Message>;
  editing: string | null;
  canPin: boolean;
  onTable: boolean;
  onEdit(draft: string): void;
  onSave(text: string): void;
  onCancel(): void;
  onDelete(): void;
  onReact(emoji: string): void;
  onPin(): void;
};

const QUICK = ["👍", "🔥"];

function bodyOf(m: Readable<Message>) {
  if (m.deletedAt !== undefined) return "This message was deleted.";
  if (m.body !== undefined) return m.body;
  return m.sealed === "locked" ? "🔒 Waiting for the key" : m.sealed === "failed" ? "🔒 Couldn't decrypt" : "Decrypting…";
}

/** One message as a plain row: text or file, reactions and the actions on it. */
export function PlainRow({ spaceId, message: m, editing, canPin, onTable, ...on }: PlainRowProps) {
  const [draft, setDraft] = useState(editing ?? "");
  const live = m.deletedAt === undefined && !m.pending;
  return (
    <li className={`${m.mine ? "msg mine" : "msg"} ${personHue(m.author.avatarColor)}`} data-message={m._id} data-pending={m.pending ? "" : undefined}>
      <div className="msg-author">{m.author.name}</div>
      {editing !== null ? (
        <form
          onSubmit={(e) => {
            e.preventDefault();
            on.onSave(draft);
          }}
        >
          <input aria-label="Edit message" value={draft} onChange={(e) => setDraft(e.target.value)} autoFocus />
          <button type="submit">Save</button>
          <button type="button" onClick={on.onCancel}>
            Cancel
          </button>
        </form>
      ) : m.file && m.deletedAt === undefined ? (
        m.kind === "image" ? <ImageAttachment spaceId={spaceId} file={m.file} /> : <FileAttachment spaceId={spaceId} file={m.file} />
      ) : (
        <div className={m.deletedAt !== undefined ? "bubble deleted" : "bubble"}>{bodyOf(m)}</div>
      )}
      <div className="msg-meta">
        {m.pending ? "Sending…" : null}
        {m.editedAt !== undefined && m.deletedAt === undefined ? " · edited" : null}
        {m.mentionsMe ? " · mentions you" : null}
      </div>
      <div className="msg-reactions">
        {m.reactions.map((r) => (
          <button key={r.emoji} type="button" className={r.mine ? "reaction mine" : "reaction"} onClick={() => on.onReact(r.emoji)}>
            {r.emoji} {r.count}
          </button>
        ))}
      </div>
      {live ? (
        <div className="msg-actions">
          {QUICK.map((e) => (
            <button key={e} type="button" aria-label={`React ${e}`} onClick={() => on.onReact(e)}>
              {e}
            </button>
          ))}
          {m.mine && m.kind === "text" && m.body !== undefined ? (
            <button type="button" onClick={() => on.onEdit(m.body ?? "")}>
              Edit
            </button>
          ) : null}
          {m.mine ? (
            <button type="button" onClick={on.onDelete}>
              Delete
            </button>
          ) : null}
          {canPin ? (
            <button type="button" onClick={on.onPin}>
              {onTable ? "Take off the table" : "Put on the table"}
            </button>
          ) : null}
        </div>
      ) : null}
    </li>
  );
}
