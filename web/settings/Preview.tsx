import type { CSSProperties } from "react";
import { Avatar } from "@/frame/Avatar";
import { personHue } from "@/frame/hue";
import { pebbleRadius, type Shape } from "@/frame/shapes";

export type LookPreviewProps = { shape: Shape; textSize: number; avatarColor: number };

/** A miniature conversation in the chosen shape and size, seen only by the user. */
export function LookPreview({ shape, textSize, avatarColor }: LookPreviewProps) {
  return (
    <div className="look-preview" aria-label="Preview" role="group">
      <div className="look-label">Preview · only on your screen</div>
      <div className="convo s5 size-preview" data-shape={shape} style={{ "--fs": textSize / 100 } as CSSProperties} aria-hidden="true">
        <div className={`msg ${personHue(2)}`}>
          <Avatar name="Tilde Brask" color={2} />
          <div className="msg-col">
            <div className="msg-meta">
              <b>Tilde Brask</b> <time>09:41</time>
            </div>
            <div className="bubble" style={{ "--pebble": pebbleRadius("preview-a") } as CSSProperties}>
              Can you share Monday&apos;s timetable?
            </div>
          </div>
        </div>
        <div className={`msg mine ${personHue(avatarColor)}`}>
          <div className="msg-col">
            <div className="bubble" style={{ "--pebble": pebbleRadius("preview-b") } as CSSProperties}>
              Sending it over now
            </div>
          </div>
        </div>
      </div>
    </div>
  );
}
