import Link from "next/link";
import { LinkCards, LinkedText } from "@/frame/LinkCards";
import { linksIn } from "@/frame/links";
import { spaceHref } from "@/frame/routes";
import type { ReadableNote } from "./readableNote";

const GONE: Record<string, string> = {
  deleted: "The original message was deleted.",
  left: "You're no longer in this space, so the message is hidden.",
  gone: "The original message is gone.",
};

/** The noted message: its text, file and link cards, or why it can't be shown. */
export function NoteBody({ note }: { note: ReadableNote }) {
  if (note.status !== "ok") return <p className="note-gone">{GONE[note.status]}</p>;
  const { text, file } = note;
  return (
    <>
      {note.sealed === "pending" ? <p className="note-gone">Decrypting…</p> : null}
      {note.sealed === "locked" ? <p className="note-gone">🔒 This message can&apos;t be decrypted on this browser yet.</p> : null}
      {text ? (
        <p className="note-text">
          <LinkedText text={text} />
        </p>
      ) : null}
      {file ? (
        <p className="note-file">
          {file.meta ? (
            <Link href={spaceHref(note.spaceId, note.messageId, "notes")}>📎 {file.name}</Link>
          ) : (
            <a href={file.url ?? undefined} target="_blank" rel="noopener noreferrer">
              📎 {file.name}
            </a>
          )}
        </p>
      ) : null}
      {text ? <LinkCards links={linksIn(text)} /> : null}
    </>
  );
}
