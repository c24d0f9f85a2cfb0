"use client";

import Link from "next/link";
import { useState } from "react";
import { Avatar } from "@/frame/Avatar";
import { useCloseOnEscape } from "@/frame/closeOnEscape";
import { spaceHue } from "@/frame/hue";
import { spaceHref } from "@/frame/routes";
import { whenShort } from "@/frame/time";
import { useWide } from "@/frame/useNow";
import { useRemoveNote } from "@/data/notes";
import { NoteBody } from "./NoteBody";
import { RemarkEditor } from "./RemarkEditor";
import type { ReadableNote } from "./readableNote";

export type NoteCardProps = { note: ReadableNote; now: number };

/** One saved message with its remark, and the actions on it. */
export function NoteCard({ note, now }: NoteCardProps) {
  const wide = useWide();
  const [editing, setEditing] = useState(false);
  const [menu, setMenu] = useState(false);
  useCloseOnEscape(menu, () => setMenu(false));
  const remove = useRemoveNote();
  const onRemove = () => void remove({ noteId: note._id }).catch(() => undefined);
  const href = spaceHref(note.spaceId, note.messageId, "notes");
  const ok = note.status === "ok";
  const showAuthor = note.author !== null && !(note.space.kind === "duet" && note.space.name === note.author.name);
  // A sealed remark that has not opened is never offered for overwriting.
  const remarkLabel = note.remarkLocked ? null : note.remark ? "Edit remark" : "Add remark";
  const noted = `Noted ${whenShort(note.notedAt, now)}`;

  return (
    <article className={["note-card", spaceHue(note.spaceId), wide ? "" : "compact"].filter(Boolean).join(" ")}>
      <div className="note-top">
        <span className="space-tile" style={{ width: 24, height: 24 }}>
          {note.space.mark}
        </span>
        <span className="note-space">{note.space.name}</span>
        {showAuthor && note.author ? (
          <>
            <span className="note-sep">·</span>
            <Avatar name={note.author.name} color={note.author.avatarColor} photo={note.author.photo} size="18px" fontSize="8px" />
            <span>{note.author.name}</span>
          </>
        ) : null}
        {note.sentAt !== null ? <span className="msg-time">{whenShort(note.sentAt, now)}</span> : null}
      </div>
      <NoteBody note={note} />
      {editing ? (
        <RemarkEditor noteId={note._id} remark={note.remark} onClose={() => setEditing(false)} />
      ) : (
        <>
          {note.remark ? (
            <p className="note-remark">
              <span className="note-remark-label">Your remark</span>
              {note.remark}
            </p>
          ) : null}
          {note.remarkLocked ? <p className="note-remark note-remark-locked">🔒 Your remark can&apos;t be opened yet.</p> : null}
          {wide ? (
            <div className="note-actions">
              {remarkLabel ? (
                <button type="button" onClick={() => setEditing(true)}>
                  {remarkLabel}
                </button>
              ) : null}
              {ok ? <Link href={href}>Go to message</Link> : null}
              <button type="button" className="danger-text" onClick={onRemove}>
                Remove
              </button>
              <span className="note-when">{noted}</span>
            </div>
          ) : (
            <div className="note-foot">
              <span className="note-when">{noted}</span>
              {ok ? (
                <Link className="note-go" href={href}>
                  Open
                </Link>
              ) : null}
              <button type="button" className="note-more" aria-label="More actions" aria-expanded={menu} onClick={() => setMenu(!menu)}>
                ⋯
              </button>
              {menu ? (
                <div className="note-menu" role="menu">
                  {remarkLabel ? (
                    <button type="button" role="menuitem" onClick={() => (setMenu(false), setEditing(true))}>
                      {remarkLabel}
                    </button>
                  ) : null}
                  <button type="button" role="menuitem" className="danger-text" onClick={onRemove}>
                    Delete note
                  </button>
                </div>
              ) : null}
            </div>
          )}
        </>
      )}
    </article>
  );
}
