"use client";

import Link from "next/link";
import { useEffect, useRef, useState } from "react";
import { Avatar } from "@/frame/Avatar";
import { errorText } from "@/frame/errorText";
import { spaceHue } from "@/frame/hue";
import { usePieces } from "@/frame/pieces";
import { spaceHref } from "@/frame/routes";
import { reminderLabel } from "@/frame/time";
import { useCompleteReminder, useSetReminder } from "@/data/notes";
import { reminderGroup } from "./reminderGroups";
import type { ReadableNote } from "./readableNote";
import { ErrorLine } from "./ErrorLine";

export type ReminderCardProps = { note: ReadableNote; now: number; focus: boolean };

function quoteOf(note: ReadableNote): string {
  if (note.status !== "ok") return "The message is no longer available.";
  if (note.sealed === "pending") return "Decrypting…";
  if (note.sealed === "locked") return "🔒 This message can't be decrypted on this device yet.";
  if (note.text) return note.text;
  if (note.file) return `📎 ${note.file.name}`;
  return "A message you noted";
}

/** One reminder: when, from where, the message and remark, and what to do with it. */
export function ReminderCard({ note, now, focus }: ReminderCardProps) {
  const card = useRef<HTMLElement>(null);
  const [picking, setPicking] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const complete = useCompleteReminder();
  const setReminder = useSetReminder();
  const { ReminderPicker } = usePieces();

  useEffect(() => {
    if (focus) card.current?.scrollIntoView?.({ block: "center", behavior: "smooth" });
  }, [focus]);

  const due = reminderGroup(note, now) === "due";
  const where = note.space.kind === "duet" ? "Duet" : note.space.name;
  const remindAt = note.remindAt ?? 0;
  const quiet = (p: Promise<unknown>) => void p.catch(() => undefined);
  const pick = async (t: number | null) => {
    setError(null);
    try {
      await setReminder({ noteId: note._id, remindAt: t });
      setPicking(false);
    } catch (e) {
      setError(errorText(e, "Couldn't set that reminder."));
    }
  };

  const cls = ["rem-card", spaceHue(note.spaceId), due ? "due" : "", focus ? "focus" : ""].filter(Boolean).join(" ");
  return (
    <article ref={card} className={cls}>
      <div className="rem-hd">
        <span className="rem-when">
          {due ? "Due · " : ""}
          {reminderLabel(remindAt, now)}
        </span>
        <span className="rem-where">
          {note.author ? (
            <Avatar name={note.author.name} color={note.author.avatarColor} photo={note.author.photo} size="20px" fontSize="8px" />
          ) : null}
          <span>{note.author ? `${note.author.name} · ${where}` : where}</span>
        </span>
      </div>
      <p className={note.status !== "ok" || note.sealed ? "rem-quote gone" : "rem-quote"}>{quoteOf(note)}</p>
      {note.remark ? (
        <p className="rem-remark">
          <b>Your note</b> {note.remark}
        </p>
      ) : null}
      {picking ? (
        <div className="note-remark-edit">
          <ReminderPicker value={note.remindAt} onChange={(t) => void pick(t)} />
          <ErrorLine error={error} />
          <div className="note-edit-actions">
            <button type="button" className="btn btn-ghost" onClick={() => setPicking(false)}>
              Close
            </button>
          </div>
        </div>
      ) : (
        <div className="rem-actions">
          {note.status === "ok" ? (
            <Link className="rem-open" href={spaceHref(note.spaceId, note.messageId, "reminders")}>
              Open message
            </Link>
          ) : null}
          {due ? (
            <button type="button" onClick={() => quiet(complete({ noteId: note._id }))}>
              Done
            </button>
          ) : null}
          <button type="button" onClick={() => setPicking(true)}>
            {due ? "Remind again" : "Change time"}
          </button>
          <button type="button" className="rem-remove" onClick={() => quiet(setReminder({ noteId: note._id, remindAt: null }))}>
            Remove
          </button>
        </div>
      )}
    </article>
  );
}
