import { Fragment } from "react";
import { splitLinks } from "@/frame/links";

export type MentionTextProps = { text: string; myHandle?: string };

/** Plain text with @handles as chips; the user's own handle stands out. */
export function MentionText({ text, myHandle }: MentionTextProps) {
  const pieces = text.split(/(@[a-z0-9_]+)/i);
  return (
    <>
      {pieces.map((p, i) =>
        p.startsWith("@") ? (
          <span key={i} className={p.slice(1).toLowerCase() === myHandle?.toLowerCase() ? "mention self" : "mention"}>
            {p}
          </span>
        ) : (
          <Fragment key={i}>{p}</Fragment>
        ),
      )}
    </>
  );
}

export type MessageTextProps = { text: string; myHandle?: string; className?: string };

/** A message's text: links open in a new window, the rest carries mentions. */
export function MessageText({ text, myHandle, className }: MessageTextProps) {
  return (
    <span className={className}>
      {splitLinks(text).map((part, i) =>
        part.href !== undefined ? (
          <a
            key={i}
            className="msg-link"
            href={part.href}
            target="_blank"
            rel="noopener noreferrer"
            // A double click on a link must not start editing the bubble.
            onDoubleClick={(e) => e.stopPropagation()}
          >
            {part.text}
          </a>
        ) : (
          <MentionText key={i} text={part.text} myHandle={myHandle} />
        ),
      )}
    </span>
  );
}
