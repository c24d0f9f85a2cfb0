import { Avatar, type PersonFace } from "@/frame/Avatar";
import { personHue } from "@/frame/hue";
import { useNow } from "@/frame/useNow";
import { typingLabel, typingNow } from "@/frame/words";

/**
 * Who is typing now, drawn as a row of the first typist with three dots. The row
 * keeps its own clock while anyone types, so the signals running out re-render it
 * alone, not the whole conversation every second.
 */
export function TypingRow({ typing }: { typing: readonly (PersonFace & { until: number })[] }) {
  const now = useNow(typing.length > 0);
  const typists = typingNow(typing, now);
  if (typists.length === 0) return null;
  const first = typists[0];
  return (
    <div className={`msg typing-row ${personHue(first.avatarColor)}`} role="status">
      <div className="msg-av">
        <Avatar name={first.name} color={first.avatarColor} photo={first.photo} />
      </div>
      <div className="msg-col">
        <div className="msg-meta">
          <span className="msg-name">{typingLabel(typists.map((t) => t.name))}</span>
        </div>
        <div className="bubble typing-bubble" aria-hidden="true">
          <span className="typing-dots">
            <i />
            <i />
            <i />
          </span>
        </div>
      </div>
    </div>
  );
}
