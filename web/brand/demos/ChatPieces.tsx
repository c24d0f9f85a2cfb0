import type { ReactNode } from "react";
import s from "../landing/landing.module.css";
import d from "./demos.module.css";
import { PEOPLE, type Who } from "./people";

export type DemoAvatarProps = { who: Who; size?: number };

/** A sample person's face: initial on their colours. */
export function DemoAvatar({ who, size }: DemoAvatarProps) {
  const p = PEOPLE[who];
  const sized = size ? { width: size, height: size, fontSize: 0.42 * size } : {};
  return (
    <span className={d.av} style={{ ...p.style, ...sized }} aria-hidden="true">
      {p.initial}
    </span>
  );
}

/** Overlapping faces. */
export function Stack({ who, size }: { who: Who[]; size: number }) {
  return (
    <span className={d.stack}>
      {who.map((w) => (
        <DemoAvatar key={w} who={w} size={size} />
      ))}
    </span>
  );
}

export type DemoRowProps = { who: Who; children: ReactNode; reaction?: string; seen?: string };

/** One message: face, name and bubble (own messages on the right, bare). */
export function DemoRow({ who, children, reaction, seen }: DemoRowProps) {
  const mine = who === "you";
  const p = PEOPLE[who];
  return (
    <div className={[d.row, mine ? d.mine : "", s.pop].join(" ")}>
      {!mine && <DemoAvatar who={who} />}
      <div className={d.col}>
        {!mine && (
          <div className={d.who} style={p.style}>
            {p.name}
          </div>
        )}
        <div className={d.bub} style={p.style}>
          {children}
          {reaction && <span className={`${d.reactPill} ${s.pop}`}>{reaction}</span>}
        </div>
        {seen && <div className={`${d.seen} ${s.pop}`}>{seen}</div>}
      </div>
    </div>
  );
}
