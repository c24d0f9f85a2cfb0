import type { CSSProperties } from "react";
import { Avatar } from "@/frame/Avatar";
import { personHue } from "@/frame/hue";
import type { Readable } from "@/sealing/useDecryption";
import type { Message } from "@/data/messages";

export type ThreadRowProps = {
  m: Readable<Message>;
  /** For a new reply: when its glow starts, in ms. */
  glowDelay?: number;
};

const CANNOT_OPEN = "🔒 This message can't be decrypted on this browser yet.";

/** The text a reply shows: the opened text, "…" while it opens, else why it can't be read. */
function replyText(m: Readable<Message>): string {
  if (m.body !== undefined) return m.body;
  return m.sealed === "locked" || m.sealed === "failed" ? CANNOT_OPEN : "…";
}

/** One message of a thread: avatar, name and text; files show only who sent them. */
export function ThreadRow({ m, glowDelay }: ThreadRowProps) {
  const glow = glowDelay !== undefined;
  let bubble = null;
  if (m.deletedAt !== undefined) bubble = <div className="bubble deleted">Message deleted</div>;
  else if (m.kind === "text") {
    bubble = (
      <div className={glow ? "bubble glow" : "bubble"} style={glow ? ({ animationDelay: `${glowDelay}ms` } as CSSProperties) : undefined}>
        {replyText(m)}
      </div>
    );
  }
  return (
    <div className={`thread-row ${personHue(m.author.avatarColor)}`} data-mid={m._id}>
      <Avatar name={m.author.name} color={m.author.avatarColor} photo={m.author.photo} size="28px" fontSize="10.5px" />
      <div className="thread-col">
        <span className="msg-name">{m.author.name}</span>
        {bubble}
      </div>
    </div>
  );
}
